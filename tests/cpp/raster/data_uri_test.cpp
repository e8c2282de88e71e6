/*
 * Checks data_uri_bytes, which gives a data: address's payload or nothing. A payload is decoded as
 * base64 when the parameters end in base64 and is percent-decoded otherwise, and its decoded size
 * is capped by kMaxImageFileBytes, the limit shared with image loading.
 */
#include "raster/data_uri.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "raster/image_source.hpp"

namespace vorlia {
namespace {

using namespace std::literals;

struct Decodes {
  std::string_view address;
  std::string_view bytes;
};

class DataUriDecodes : public testing::TestWithParam<Decodes> {};

TEST_P(DataUriDecodes, GivesThePayload) {
  const std::optional<std::string> bytes = data_uri_bytes(GetParam().address);
  ASSERT_TRUE(bytes.has_value()) << GetParam().address;
  EXPECT_EQ(*bytes, GetParam().bytes);
}

// Padding is optional, but a lone leftover character is not. Whitespace in the payload is skipped
// and percent escapes are decoded before base64, so "Q%55JD" reads as "QUJD". The scheme and flag
// match in any case, a `#` fragment is dropped, and spaces around the address are trimmed.
INSTANTIATE_TEST_SUITE_P(
    Base64, DataUriDecodes,
    testing::Values(Decodes{"data:image/png;base64,QUJD", "ABC"}, Decodes{"data:;base64,QUI=", "AB"},
                    Decodes{"data:;base64,QQ==", "A"}, Decodes{"data:;base64,QUI", "AB"},
                    Decodes{"data:;base64,QQ", "A"}, Decodes{"data:;base64,", ""},
                    Decodes{"data:;base64,Q U\nJ\tD\r\n", "ABC"}, Decodes{"data:;base64,Q%55JD", "ABC"},
                    Decodes{"data:;base64,+/8=", "\xfb\xff"sv}, Decodes{"DATA:image/png;BASE64,QUJD", "ABC"},
                    Decodes{"data:image/png;base64,QUJD#frag", "ABC"}, Decodes{"  data:;base64,QUJD  ", "ABC"}));

// Without the base64 flag, malformed escapes stay as written ("100%", "%zz%4") and text that looks
// like base64 stays undecoded.
INSTANTIATE_TEST_SUITE_P(Percent, DataUriDecodes,
                         testing::Values(Decodes{"data:,hello", "hello"}, Decodes{"data:,%3Csvg%20%2F%3E", "<svg />"},
                                         Decodes{"data:,%00%ff", "\0\xff"sv}, Decodes{"data:,100%", "100%"},
                                         Decodes{"data:,%zz%4", "%zz%4"}, Decodes{"data:,QUJD", "QUJD"}));

// A parameter of exactly base64, even with a space before the comma, switches decoding on;
// name=base64 and base64x leave the payload as text.
INSTANTIATE_TEST_SUITE_P(MediaTypes, DataUriDecodes,
                         testing::Values(Decodes{"data:image/svg+xml;charset=utf-8,%3Csvg%3E", "<svg>"},
                                         Decodes{"data:image/svg+xml;charset=utf-8;base64,PHN2Zz4=", "<svg>"},
                                         Decodes{"data:text/plain;base64 ,PHN2Zz4=", "<svg>"},
                                         Decodes{"data:image/png;name=base64,QUJD", "QUJD"},
                                         Decodes{"data:image/png;base64x,QUJD", "QUJD"},
                                         Decodes{"data:application/octet-stream,x", "x"}));

// Refused: a final group of one character, padding that is too long, too short or followed by
// data, characters outside the alphabet, and addresses with no comma.
TEST(DataUri, RefusesWhatDoesNotDecode) {
  for (std::string_view address :
       {"data:;base64,Q"sv, "data:;base64,QUJD="sv, "data:;base64,Q==="sv, "data:;base64,QQ=A"sv,
        "data:;base64,QU=JD"sv, "data:;base64,QQ="sv, "data:;base64,QU*D"sv, "data:;base64,QUJD/notes_2.png"sv,
        "data:image/png;base64"sv, "data"sv, "data:"sv})
    EXPECT_FALSE(data_uri_bytes(address).has_value()) << address;
}

TEST(DataUri, RefusesOtherAddresses) {
  for (std::string_view address :
       {"file:///tmp/a.png"sv, "/tmp/data:,x"sv, "http://host/data:,x"sv, "dat:,x"sv, "xdata:,x"sv, ""sv})
    EXPECT_FALSE(data_uri_bytes(address).has_value()) << address;
}

TEST(DataUri, CapsTheDecodedSize) {
  // With the cap 2 more than a multiple of 3, say 3n + 2, cap / 3 × 4 characters decode to 3n
  // bytes, under the cap, and four more characters make 3n + 3, one past it.
  const std::string at_cap_base64 = "data:;base64," + std::string(kMaxImageFileBytes / 3 * 4, 'A');
  ASSERT_EQ(kMaxImageFileBytes % 3, 2u);
  EXPECT_EQ(data_uri_bytes(at_cap_base64).value_or("").size(), kMaxImageFileBytes / 3 * 3);
  EXPECT_FALSE(data_uri_bytes(at_cap_base64 + "AAAA").has_value());
  // Whitespace does not count towards the cap.
  EXPECT_TRUE(data_uri_bytes(at_cap_base64 + "\n\n\n\n").has_value());

  // Text payloads are capped on decoded bytes as well: exactly the cap reads, and one more byte
  // does not, whether plain or escaped.
  const std::string at_cap_percent = "data:," + std::string(kMaxImageFileBytes, 'x');
  EXPECT_EQ(data_uri_bytes(at_cap_percent).value_or("").size(), kMaxImageFileBytes);
  EXPECT_FALSE(data_uri_bytes(at_cap_percent + "x").has_value());
  EXPECT_FALSE(data_uri_bytes("data:," + std::string(kMaxImageFileBytes, 'x') + "%41").has_value());
}

}  // namespace
}  // namespace vorlia
