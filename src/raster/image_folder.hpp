#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlia {

// A private temporary folder holding one drawing's images while it is
// rasterised; removed with its files when it goes out of scope. The
// rasteriser decodes an image it reads from a file once, and one given in a
// data: address again at every use.
class ImageFolder {
 public:
  ImageFolder();
  ImageFolder(const ImageFolder&) = delete;
  ImageFolder& operator=(const ImageFolder&) = delete;
  ~ImageFolder();

  bool ok() const noexcept { return !path_.empty(); }
  // Writes a new file of that name; false when it cannot.
  bool write(const std::string& name, std::string_view bytes);
  // The document's own address: image names resolve against it.
  std::string base_file() const { return path_ + "/drawing.svg"; }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

}  // namespace vorlia
