#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "error/error_kind.hpp"
#include "text/file_descriptor.hpp"

namespace vorlia {

// An input/output failure, carried by its kind and display text: the
// system's description and " (os error N)" (os_error), "file is larger than
// N bytes" (file_too_large), "file name contained an unexpected NUL byte"
// (bad_file_name) or "stream did not contain valid UTF-8" (not_utf8).
struct IoError {
  ErrorKind kind;
  std::string text;
  int os_code = 0;  // the system's error number, for a failure it reported
};

// The failure of a file that is not UTF-8.
IoError not_utf8_error();

// A file open for reading, read no further than `max_bytes`.
struct OpenFile {
  FileDescriptor descriptor;
  size_t max_bytes = 0;
  size_t size = 0;  // a regular file's size when opened; 0 for anything else
  size_t read = 0;
};

// Opens a file for reading; a regular file over `max_bytes` is refused by
// its size, before any read.
std::expected<OpenFile, IoError> open_file(const std::string& path, size_t max_bytes);

// Appends up to `bytes` (above 0) more of the file to `to` and gives how
// many came: 0 at its end. Refused once the file proves longer than its
// limit.
std::expected<size_t, IoError> read_more(OpenFile& file, std::string& to, size_t bytes);

// Appends the rest of the file to `to`.
std::expected<void, IoError> read_rest(OpenFile& file, std::string& to);

// The whole file's bytes, unchecked, as read_text_file reads them.
std::expected<std::string, IoError> read_file_bytes(const std::string& path, size_t max_bytes);

// The whole file as UTF-8 text, refused when it holds more than max_bytes.
// A regular file is refused by its size before any read; anything else (a
// pipe, a device, a /proc file) is read no further than max_bytes + 1 bytes.
std::expected<std::string, IoError> read_text_file(const std::string& path, size_t max_bytes);

}  // namespace vorlia
