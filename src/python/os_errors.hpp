#pragma once

#include <string_view>

#include "chart/open_chart.hpp"

namespace vorlia::python {

// Raises the OSError subclass that the system error `code` maps to
// (FileNotFoundError, PermissionError, IsADirectoryError, ...) with errno,
// strerror and filename set, whose str() is `message` alone. Without a code,
// a plain OSError with the message.
[[noreturn]] void raise_os_error(std::string_view message, int code, std::string_view description,
                                 std::string_view filename);

// A chart file that could not be read: the prefix and the error's text as
// the message, and what the system reported as the OSError's details.
[[noreturn]] void raise_chart_file_error(std::string_view prefix, const ChartError& error, std::string_view path);

}  // namespace vorlia::python
