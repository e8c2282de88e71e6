/*
 * Writes JSON numbers as text. Integers are written as their decimal digits. Doubles are written
 * as the shortest round-trip digits from std::to_chars, laid out without an exponent. Anything
 * that is not a number writes nothing.
 */
#include "json/json_number_text.hpp"

#include <charconv>
#include <cmath>

#include "text/append_number.hpp"

namespace vorlia {

void append_json_double(std::string& out, double value) {
  // The shortest round-trip digits come from the scientific form; they are
  // then placed without an exponent, padded with zeros.
  char buffer[32];
  // Example: 0.0015 gives "1.5e-03". The mantissa digits are "15", the exponent is -3, and the
  // output is "0." followed by two zeros and "15". Non-finite values skip the layout below and
  // keep the to_chars text.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (!std::isfinite(value)) {
    out.append(buffer, result.ptr);
    return;
  }
  const char* p = buffer;
  if (*p == '-') out += *p++;
  char digits[20];
  int count = 0;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits[count++] = *p;
  // to_chars always writes a sign after the 'e', so p + 2 is the first exponent digit.
  bool negative_exponent = p[1] == '-';
  int exponent = 0;
  for (p += 2; p != result.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  if (negative_exponent) exponent = -exponent;
  if (exponent < 0) {
    out += "0.";
    out.append(size_t(-exponent - 1), '0');
    out.append(digits, size_t(count));
  } else if (exponent >= count - 1) {
    out.append(digits, size_t(count));
    out.append(size_t(exponent - (count - 1)), '0');
  } else {
    out.append(digits, size_t(exponent + 1));
    out += '.';
    out.append(digits + exponent + 1, size_t(count - exponent - 1));
  }
}

void append_json_number(std::string& out, JsonValue number) {
  switch (number.kind()) {
    case JsonKind::int64:
      append_int(out, number.int64());
      break;
    case JsonKind::uint64: {
      char digits[24];
      auto result = std::to_chars(digits, digits + sizeof digits, number.uint64());
      out.append(digits, result.ptr);
      break;
    }
    case JsonKind::float64:
      append_json_double(out, number.float64());
      break;
    default:
      break;
  }
}

}  // namespace vorlia
