#include "text/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "text/append_number.hpp"
#include "text/file_descriptor.hpp"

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

bool is_valid_utf8(std::string_view bytes) noexcept {
  const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto* end = at + bytes.size();
  while (at < end) {
    uint8_t lead = *at;
    if (lead < 0x80) {
      ++at;
      continue;
    }
    size_t length;
    uint32_t minimum;
    uint32_t code;
    if ((lead & 0xE0) == 0xC0) {
      length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
      return false;
    }
    if (size_t(end - at) < length) return false;
    for (size_t i = 1; i < length; ++i) {
      if ((at[i] & 0xC0) != 0x80) return false;
      code = code << 6 | (at[i] & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    at += length;
  }
  return true;
}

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
