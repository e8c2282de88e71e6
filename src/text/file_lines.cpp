#include "text/file_lines.hpp"

#include <cstring>
#include <utility>

#include "text/utf8.hpp"

namespace vorlia {

FileLines::FileLines(OpenFile& file, std::string start, size_t block_bytes)
    : file_(file), buffer_(std::move(start)), block_bytes_(block_bytes) {}

std::string_view FileLines::next() {
  // What follows the last part's final line feed moves to the front: at
  // most a line, so the buffer keeps about a block's room.
  buffer_.erase(0, handed_);
  handed_ = 0;
  if (not_utf8_ || failure_) return {};
  size_t searched = 0;
  size_t end = 0;
  for (;;) {
    const void* feed = ::memrchr(buffer_.data() + searched, '\n', buffer_.size() - searched);
    if (feed != nullptr) {
      end = size_t(static_cast<const char*>(feed) - buffer_.data()) + 1;
      break;
    }
    if (at_end_) {
      end = buffer_.size();
      break;
    }
    // A line longer than a block: the rest of a regular file is given the
    // room of its size at once, as a whole read would, instead of doubling.
    if (buffer_.size() >= block_bytes_ && file_.size > file_.read) {
      buffer_.reserve(buffer_.size() + (file_.size - file_.read) + 1);
    }
    searched = buffer_.size();
    auto count = read_more(file_, buffer_, block_bytes_);
    if (!count) {
      failure_ = std::move(count.error());
      return {};
    }
    at_end_ = *count == 0;
  }
  // A part ends at a line feed or at the end of the file, so no character
  // is split between two parts.
  const std::string_view part(buffer_.data(), end);
  if (!is_valid_utf8(part)) {
    not_utf8_ = true;
    return {};
  }
  handed_ = end;
  return part;
}

std::expected<void, IoError> FileLines::finish() {
  while (not_utf8_ && !failure_) {
    buffer_.clear();
    auto count = read_more(file_, buffer_, block_bytes_);
    if (!count) {
      failure_ = std::move(count.error());
    } else if (*count == 0) {
      return std::unexpected(not_utf8_error());
    }
  }
  if (failure_) return std::unexpected(std::move(*failure_));
  return {};
}

}  // namespace vorlia
