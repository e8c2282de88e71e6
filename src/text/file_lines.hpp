#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "text/read_file.hpp"

namespace vorlia {

// A file's text handed out in parts of whole lines, read a block at a time:
// each part is checked as UTF-8, and read by its reader, while it is still
// in cache, and the file is never held whole.
class FileLines {
 public:
  // `start`: bytes already read from `file`, handed out first. Blocks of
  // `block_bytes` (above 0) are read after them.
  FileLines(OpenFile& file, std::string start, size_t block_bytes);

  // The next part: valid UTF-8 that ends with a line feed, or else the rest
  // of the file after its last one. A line longer than a block comes whole.
  // Empty at the end, and from the first failure on. The part stays valid
  // until the next call.
  std::string_view next();

  // Once next() has given an empty part: the failure that ended the parts,
  // if one did. After text that is not UTF-8 the file is read to its end
  // first, so that a failure to read it, or its limit, is reported instead,
  // as read_text_file reports them.
  std::expected<void, IoError> finish();

 private:
  OpenFile& file_;
  std::string buffer_;
  size_t block_bytes_;
  size_t handed_ = 0;  // bytes at the front of buffer_ given by the last part
  bool at_end_ = false;
  bool not_utf8_ = false;
  std::optional<IoError> failure_;
};

}  // namespace vorlia
