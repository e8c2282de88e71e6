/*
 * Creates a mkdtemp folder under TMPDIR, or /tmp when that is unset or empty, and writes files
 * into it with exclusive create. When destroyed it unlinks every file it wrote and then removes
 * the folder. If creation failed, path_ stays empty and every write returns false.
 */
#include "raster/image_folder.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "text/file_descriptor.hpp"

namespace vorlia {

ImageFolder::ImageFolder() {
  const char* temporary = std::getenv("TMPDIR");
  std::string pattern = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
  pattern += "/vorlia-raster-XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr) path_ = std::move(pattern);
}

ImageFolder::~ImageFolder() {
  if (!ok()) return;
  for (const std::string& file : files_) ::unlink(file.c_str());
  ::rmdir(path_.c_str());
}

bool ImageFolder::write(const std::string& name, std::string_view bytes) {
  if (!ok()) return false;
  std::string file = path_ + "/" + name;
  FileDescriptor out(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) return false;
  // Recorded as soon as the file exists, so a partly written file is still removed by the
  // destructor.
  files_.push_back(file);
  for (size_t written = 0; written < bytes.size();) {
    ssize_t count = ::write(out.get(), bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    written += size_t(count);
  }
  return true;
}

}  // namespace vorlia
