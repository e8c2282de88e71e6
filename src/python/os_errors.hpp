#pragma once

#include <string_view>

namespace vorlia::python {

// Raises the OSError subclass that the system error `code` maps to
// (FileNotFoundError, PermissionError, IsADirectoryError, ...) with errno,
// strerror and filename set, whose str() is `message` alone. Without a code,
// a plain OSError with the message.
[[noreturn]] void raise_os_error(std::string_view message, int code, std::string_view description,
                                 std::string_view filename);

}  // namespace vorlia::python
