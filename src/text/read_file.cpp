#include "text/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "text/append_number.hpp"
#include "text/file_descriptor.hpp"
#include "text/utf8.hpp"

namespace vorlia {

namespace {

IoError os_error(int code) {
  IoError error{ErrorKind::os_error, {}};
  char buffer[256];
  // The GNU strerror_r may return a static string instead of filling the buffer.
  const char* description = strerror_r(code, buffer, sizeof buffer);
  error.text = description;
  error.text += " (os error ";
  append_int(error.text, code);
  error.text += ')';
  error.os_code = code;
  return error;
}

// read(), again when a signal interrupted it before any byte came.
ssize_t read_some(int descriptor, char* to, size_t bytes) noexcept {
  ssize_t count;
  do {
    count = ::read(descriptor, to, bytes);
  } while (count < 0 && errno == EINTR);
  return count;
}

// What an unsized source (a pipe, a device) is first read into.
constexpr size_t kFirstRead = 65536;

IoError over_limit(size_t max_bytes) {
  IoError error{ErrorKind::file_too_large, "file is larger than "};
  append_unsigned(error.text, max_bytes);
  error.text += " bytes";
  return error;
}

}  // namespace

IoError not_utf8_error() { return IoError{ErrorKind::not_utf8, "stream did not contain valid UTF-8"}; }

std::expected<OpenFile, IoError> open_file(const std::string& path, size_t max_bytes) {
  if (path.find('\0') != std::string::npos) {
    return std::unexpected(IoError{ErrorKind::bad_file_name, "file name contained an unexpected NUL byte"});
  }
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::unexpected(os_error(errno));
  OpenFile file{FileDescriptor(descriptor), max_bytes};
  struct stat status{};
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    if (uint64_t(status.st_size) > max_bytes) return std::unexpected(over_limit(max_bytes));
    file.size = size_t(status.st_size);
  }
  return file;
}

std::expected<size_t, IoError> read_more(OpenFile& file, std::string& to, size_t bytes) {
  const size_t room = file.max_bytes - file.read;
  if (room == 0) {
    // One byte past the limit tells a source that is over it, an endless
    // one included, from one that ends there.
    char probe;
    const ssize_t count = read_some(file.descriptor.get(), &probe, 1);
    if (count < 0) return std::unexpected(os_error(errno));
    if (count > 0) return std::unexpected(over_limit(file.max_bytes));
    return 0;
  }
  const size_t wanted = std::min(bytes, room);
  const size_t start = to.size();
  ssize_t count = 0;
  to.resize_and_overwrite(start + wanted, [&](char* data, size_t) {
    count = read_some(file.descriptor.get(), data + start, wanted);
    return start + (count > 0 ? size_t(count) : 0);
  });
  if (count < 0) return std::unexpected(os_error(errno));
  file.read += size_t(count);
  return size_t(count);
}

std::expected<void, IoError> read_rest(OpenFile& file, std::string& to) {
  // Reads go straight into the text's own buffer. A regular file's size
  // sizes it, with one byte more so that the read which finds the end needs
  // no growth.
  if (file.size > file.read) to.reserve(to.size() + (file.size - file.read) + 1);
  for (;;) {
    if (to.size() == to.capacity()) {
      to.reserve(to.size() + std::min(std::max(to.size(), kFirstRead), file.max_bytes - file.read + 1));
    }
    auto count = read_more(file, to, to.capacity() - to.size());
    if (!count) return std::unexpected(std::move(count.error()));
    if (*count == 0) return {};
  }
}

std::expected<std::string, IoError> read_file_bytes(const std::string& path, size_t max_bytes) {
  auto file = open_file(path, max_bytes);
  if (!file) return std::unexpected(std::move(file.error()));
  std::string content;
  if (auto read = read_rest(*file, content); !read) return std::unexpected(std::move(read.error()));
  return content;
}

std::expected<std::string, IoError> read_text_file(const std::string& path, size_t max_bytes) {
  auto content = read_file_bytes(path, max_bytes);
  if (content && !is_valid_utf8(*content)) return std::unexpected(not_utf8_error());
  return content;
}

}  // namespace vorlia
