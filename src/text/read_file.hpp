#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vorlia {

// An input/output failure, carried by its display text: the system's
// description and " (os error N)", or "stream did not contain valid UTF-8".
struct IoError {
  std::string text;
};

bool is_valid_utf8(std::string_view bytes) noexcept;

// The whole file as UTF-8 text.
std::expected<std::string, IoError> read_text_file(const std::string& path);

}  // namespace vorlia
