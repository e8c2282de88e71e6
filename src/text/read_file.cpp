#include "text/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "text/append_number.hpp"
#include "text/file_descriptor.hpp"
#include "text/utf8.hpp"

namespace vorlia {

namespace {

IoError os_error(int code) {
  IoError error;
  char buffer[256];
  // The GNU strerror_r may return a static string instead of filling the buffer.
  const char* description = strerror_r(code, buffer, sizeof buffer);
  error.text = description;
  error.text += " (os error ";
  append_int(error.text, code);
  error.text += ')';
  return error;
}

IoError over_limit(size_t max_bytes) {
  IoError error;
  error.text = "file is larger than ";
  append_unsigned(error.text, max_bytes);
  error.text += " bytes";
  error.over_limit = true;
  return error;
}

}  // namespace

std::expected<std::string, IoError> read_text_file(const std::string& path, size_t max_bytes) {
  if (path.find('\0') != std::string::npos) {
    return std::unexpected(IoError{"file name contained an unexpected NUL byte"});
  }
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(os_error(errno));
  struct stat status {};
  std::string content;
  if (::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    if (uint64_t(status.st_size) > max_bytes) return std::unexpected(over_limit(max_bytes));
    content.reserve(size_t(status.st_size));
  }
  char chunk[65536];
  for (;;) {
    // content.size() <= max_bytes here; one byte past the limit is enough to
    // know the file is over it, so an endless source stops there.
    size_t room = max_bytes - content.size();
    size_t wanted = room < sizeof chunk ? room + 1 : sizeof chunk;
    ssize_t count = ::read(file.get(), chunk, wanted);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    if (count == 0) break;
    if (size_t(count) > room) return std::unexpected(over_limit(max_bytes));
    content.append(chunk, size_t(count));
  }
  if (!is_valid_utf8(content)) return std::unexpected(IoError{"stream did not contain valid UTF-8"});
  return content;
}

}  // namespace vorlia
