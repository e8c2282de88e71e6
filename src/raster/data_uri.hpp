#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlia {

// The bytes a data: address holds, base64 (";base64,") or percent-encoded,
// whatever its media type says: the bytes decide what they are. Nothing for
// any other address, a payload that does not decode, or one that decodes to
// more than kMaxImageFileBytes.
std::optional<std::string> data_uri_bytes(std::string_view address);

// Whether an address has the data: scheme, decodable or not.
bool is_data_address(std::string_view address);

}  // namespace vorlia
