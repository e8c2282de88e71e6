/*
 * Parses one JSON text into a flat vector of nodes in document order. A container's node comes
 * before its contents. When the container closes, its span and member count are filled in. A
 * string without escapes points into the input text. A string with escapes is decoded into one
 * block that moves into the document with the nodes. An optional claim may read an array that is
 * an object member's value, and such an array stays in the tree as an empty node. A failure
 * records a fault and a byte position, which read() turns into a line and column.
 */
#include "json/json_reader.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <limits>

#include "json/byte_scan.hpp"
#include "json/exact_decimal.hpp"
#include "text/append_number.hpp"

namespace vorlia {

namespace {

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Returns -1 for a non-hex byte, which hex4 reports as an invalid escape.
int hex_digit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Neither value can be a real length, since real lengths run from 2 to 4.
constexpr int kUtf8Invalid = 0;
constexpr int kUtf8Cut = -1;

// Length of the well-formed UTF-8 sequence starting with a non-ASCII byte
// at p; kUtf8Invalid, or kUtf8Cut when the text ends inside the sequence.
int utf8_length(const char* p, const char* end) noexcept {
  auto b0 = static_cast<uint8_t>(p[0]);
  int length;
  uint8_t low = 0x80, high = 0xBF;
  // Lead bytes 0xC0 and 0xC1, and any from 0xF5 up, fall to the invalid branch. 0xC0 and 0xC1
  // could only start overlong two-byte forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    // After 0xE0, a second byte below 0xA0 would give an overlong three-byte form.
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    // After 0xF0, a second byte below 0x90 would give an overlong four-byte form.
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return kUtf8Invalid;
  }
  // The narrowed bounds apply to the second byte only. The end is checked before each byte is
  // read, so a cut sequence never reads past the text.
  for (int i = 1; i < length; ++i) {
    if (p + i == end) return kUtf8Cut;
    auto b = static_cast<uint8_t>(p[i]);
    if (b < low || b > high) return kUtf8Invalid;
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

// Callers pass hex4 results or combined surrogate pairs, so code is at most 0x10FFFF. Writes 1 to
// 4 bytes and returns the byte after the last one.
char* put_utf8(char* out, uint32_t code) noexcept {
  if (code < 0x80) {
    *out++ = char(code);
  } else if (code < 0x800) {
    *out++ = char(0xC0 | (code >> 6));
    *out++ = char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out++ = char(0xE0 | (code >> 12));
    *out++ = char(0x80 | ((code >> 6) & 0x3F));
    *out++ = char(0x80 | (code & 0x3F));
  } else {
    *out++ = char(0xF0 | (code >> 18));
    *out++ = char(0x80 | ((code >> 12) & 0x3F));
    *out++ = char(0x80 | ((code >> 6) & 0x3F));
    *out++ = char(0x80 | (code & 0x3F));
  }
  return out;
}

// A well-formed literal that the float reader found out of range: does its
// magnitude lie above 1 (overflow) rather than below (underflow)?
bool literal_above_one(const char* p, const char* end) noexcept {
  // Example: for "0.00012e-400" the leading zeros after the point bring position to -3. The sum -3
  // - 400 is negative, so this is an underflow. For "123e400" the sum is 3 + 400, which is
  // positive, so this is an overflow.
  if (*p == '-') ++p;
  int64_t position = 0;  // decimal exponent of the first significant digit, plus one
  bool significant = false;
  for (; p != end && is_digit(*p); ++p) {
    if (*p != '0') significant = true;
    if (significant) ++position;
  }
  if (p != end && *p == '.') {
    for (++p; p != end && is_digit(*p); ++p) {
      if (significant) continue;
      if (*p != '0')
        significant = true;
      else
        --position;
    }
  }
  int64_t exponent = 0;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    for (; p != end && is_digit(*p); ++p)
      if (exponent < 1'000'000) exponent = exponent * 10 + (*p - '0');
    if (negative) exponent = -exponent;
  }
  return position + exponent > 0;
}

class Reader {
 public:
  // String nodes without escapes point into text, so text must stay alive while the returned
  // document is read.
  Reader(std::string_view text, JsonArrayClaim* claim) noexcept
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), claim_(claim) {}

  std::expected<JsonDocument, JsonError> read() {
    nodes_ = take_node_buffer();
    // Reserves about one node per eight bytes of text, plus one. The vector still grows when the
    // text is denser.
    nodes_.reserve(size_t(end_ - begin_) / 8 + 1);
    // fail() has set fault_ and fault_at_ before any false return reaches here.
    if (!document()) return std::unexpected(locate());
    return JsonDocument(std::move(nodes_), std::move(decoded_));
  }

 private:
  // node is the index of the container's own node. count is the number of values finished inside
  // it so far.
  struct Frame {
    size_t node;
    uint64_t count;
    bool object;
  };

  // Always returns false, so a call site can write return fail(...).
  bool fail(JsonFault fault, const char* at) noexcept {
    fault_ = fault;
    fault_at_ = at;
    return false;
  }

  // The fault's position: the line and column of the byte it names, or the
  // end of the last line when the text ran out.
  JsonError locate() const noexcept {
    bool at_end = fault_at_ == end_;
    auto offset = size_t(fault_at_ - begin_);
    uint64_t line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < offset; ++i) {
      if (begin_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    return {fault_, line, offset - line_start + (at_end ? 0 : 1)};
  }

  // Most values are followed by no space, or by a line break and an indent.
  void skip_space() noexcept {
    // No byte above the space is JSON white space. Bytes from 0x80 up also pass, because the
    // comparison uses the unsigned value. This test spares the block scan in the common case.
    if (p_ != end_ && static_cast<uint8_t>(*p_) > ' ') return;
    p_ = skip_json_space(p_, end_);
  }

  void open(bool object) {
    // document() checks the depth before each call, so stack_ never overflows. close() fills in
    // span and count later.
    stack_[depth_++] = Frame{nodes_.size(), 0, object};
    JsonNode node;
    node.set_kind(object ? JsonKind::object : JsonKind::array);
    nodes_.push_back(node);
  }

  void close() noexcept {
    const Frame& frame = stack_[--depth_];
    JsonNode& node = nodes_[frame.node];
    // Example: for [1,[2]] the nodes are the outer array, 1, the inner array and 2. The inner span
    // is 2, the outer span is 4, and the outer count is 2.
    node.span = nodes_.size() - frame.node;
    node.set_kind(node.kind(), frame.count);
  }

  // The text is one value, iteratively: the stack of open containers is
  // bounded by the depth limit, so no input can exhaust the call stack.
  bool document() {
    // Each pass starts on a value. A non-empty container that was just opened loops back for its
    // first value or key. Scalars and closed containers go to after_value, and the text is done
    // once the depth is back to 0.
    skip_space();
    for (;;) {
      if (p_ == end_) return fail(JsonFault::eof_in_value, end_);
      char c = *p_;
      // If claimed() declines, the '[' falls through to the ordinary container branch.
      if (c == '[' && claim_ != nullptr && claimed()) {
        // the claim read the array; its empty node stands in for it
      } else if (c == '[' || c == '{') {
        if (depth_ == kJsonMaxDepth) return fail(JsonFault::recursion_limit_exceeded, p_);
        bool object = c == '{';
        open(object);
        ++p_;
        skip_space();
        if (p_ == end_) return fail(object ? JsonFault::eof_in_object : JsonFault::eof_in_list, end_);
        if (*p_ == (object ? '}' : ']')) {
          ++p_;
          close();
        } else if (object) {
          // key() leaves p_ on the member's value, ready for the next pass.
          if (*p_ != '"') return fail(JsonFault::key_must_be_a_string, p_);
          if (!key()) return false;
          continue;
        } else {
          continue;
        }
      } else if (!scalar()) {
        return false;
      }
      if (!after_value()) return false;
      if (depth_ == 0) return true;
    }
  }

  // An array that is a member's value, offered to the claim with its key
  // (the node just before it). A claimed array stays as an empty one.
  bool claimed() {
    // Inside an object the last pushed node is the key that key() just read. A null result means
    // the claim declined. Otherwise the result is where reading resumes.
    if (depth_ == 0 || !stack_[depth_ - 1].object) return false;
    const JsonNode& key = nodes_.back();
    const char* after = claim_->read_array({key.chars, key.size()}, depth_, p_, end_, nodes_.size());
    if (after == nullptr) return false;
    JsonNode node;
    node.set_kind(JsonKind::array);
    // A span of 1 means the node covers only itself, with no elements after it.
    node.span = 1;
    nodes_.push_back(node);
    p_ = after;
    return true;
  }

  // After a complete value: closes the containers that end here, then
  // consumes the separator before the next value (and the next key).
  bool after_value() {
    // Each pass counts the finished value in the innermost container. A closing bracket finishes
    // that container, which is then a finished value of its parent, so the loop repeats. A true
    // return leaves p_ on the next value.
    for (;;) {
      if (depth_ == 0) {
        skip_space();
        // At the top level, only white space may follow the value.
        if (p_ != end_) return fail(JsonFault::trailing_characters, p_);
        return true;
      }
      Frame& top = stack_[depth_ - 1];
      ++top.count;
      skip_space();
      if (p_ == end_) return fail(top.object ? JsonFault::eof_in_object : JsonFault::eof_in_list, end_);
      char c = *p_;
      if (c == ',') {
        ++p_;
        skip_space();
        if (p_ == end_) return fail(JsonFault::eof_in_value, end_);
        if (top.object) {
          // After a comma inside an object, key() reads the next key through its colon.
          if (*p_ == '"') return key();
          return fail(*p_ == '}' ? JsonFault::trailing_comma : JsonFault::key_must_be_a_string, p_);
        }
        if (*p_ == ']') return fail(JsonFault::trailing_comma, p_);
        return true;
      }
      if (c != (top.object ? '}' : ']'))
        return fail(top.object ? JsonFault::expected_object_comma_or_end : JsonFault::expected_list_comma_or_end, p_);
      ++p_;
      close();
    }
  }

  bool key() {
    if (!string()) return false;
    // This path needs a non-space byte after ": ". Anything else takes the general path below,
    // which skips any white space around the colon.
    if (p_ != end_ && *p_ == ':' && p_ + 1 != end_ && p_[1] == ' ' && p_ + 2 != end_ &&
        static_cast<uint8_t>(p_[2]) > ' ') {
      p_ += 2;  // the common `": "` between a key and its value
      return true;
    }
    skip_space();
    if (p_ == end_) return fail(JsonFault::eof_in_object, end_);
    if (*p_ != ':') return fail(JsonFault::expected_colon, p_);
    ++p_;
    skip_space();
    return true;
  }

  bool scalar() {
    JsonNode node;
    switch (*p_) {
      case '"':
        return string();
      case 't':
        node.set_kind(JsonKind::boolean);
        node.boolean = true;
        return literal("true", node);
      case 'f':
        node.set_kind(JsonKind::boolean);
        node.boolean = false;
        return literal("false", node);
      case 'n':
        return literal("null", node);
      default:
        if (*p_ == '-' || is_digit(*p_)) return number();
        return fail(JsonFault::expected_value, p_);
    }
  }

  // Example: "tru" at the end gives eof_in_value, and "trux" gives expected_ident at 'x'.
  bool literal(std::string_view word, JsonNode node) {
    for (char expected : word) {
      if (p_ == end_) return fail(JsonFault::eof_in_value, end_);
      if (*p_ != expected) return fail(JsonFault::expected_ident, p_);
      ++p_;
    }
    nodes_.push_back(node);
    return true;
  }

  bool number() {
    const char* start = p_;
    bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_) return fail(JsonFault::eof_in_value, end_);
    uint64_t magnitude = 0;
    bool wide = false;  // more integer digits than 64 bits hold
    // A lone zero may only be followed by a point, an exponent or the end. "01" fails at the '1'.
    if (*p_ == '0') {
      ++p_;
      if (p_ != end_ && is_digit(*p_)) return fail(JsonFault::invalid_number, p_);
    } else if (is_digit(*p_)) {
      // Nineteen digits always fit in 64 bits; only longer runs are checked.
      const char* digits = p_;
      for (; p_ != end_ && is_digit(*p_) && p_ - digits < 19; ++p_) magnitude = magnitude * 10 + uint64_t(*p_ - '0');
      for (; p_ != end_ && is_digit(*p_); ++p_) {
        auto digit = uint64_t(*p_ - '0');
        // magnitude * 10 + digit fits exactly when magnitude <= (max - digit) / 10.
        // 18446744073709551615 fits; 18446744073709551616 sets wide. Once wide, the digits are
        // consumed but magnitude stays frozen.
        if (wide || magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10)
          wide = true;
        else
          magnitude = magnitude * 10 + digit;
      }
    } else {
      return fail(JsonFault::invalid_number, p_);
    }
    bool real = wide;
    const char* point = nullptr;
    if (p_ != end_ && *p_ == '.') {
      real = true;
      point = p_;
      if (!digits()) return false;
    }
    bool exponent = p_ != end_ && (*p_ == 'e' || *p_ == 'E');
    if (exponent) {
      real = true;
      if (p_ + 1 != end_ && (p_[1] == '+' || p_[1] == '-')) ++p_;
      if (!digits()) return false;
    }
    JsonNode node;
    // Non-negative values up to INT64_MAX become int64, and larger ones become uint64. Negatives
    // down to -2^63 become int64. Anything more negative is read as a float.
    if (!real) {
      constexpr uint64_t kSignedLimit = uint64_t(std::numeric_limits<int64_t>::max());
      if (!negative && magnitude <= kSignedLimit) {
        node.set_kind(JsonKind::int64);
        node.int64 = int64_t(magnitude);
      } else if (!negative) {
        node.set_kind(JsonKind::uint64);
        node.uint64 = magnitude;
      } else if (magnitude <= kSignedLimit + 1) {
        node.set_kind(JsonKind::int64);
        // The unsigned negation wraps to the two's-complement bits. For a magnitude of 2^63 this
        // gives INT64_MIN.
        node.int64 = int64_t(0 - magnitude);
      } else {
        real = true;
      }
    }
    // Example: for "-12.5", magnitude is 12 and the fraction is "5". exact_decimal gives 125 / 10
    // = 12.5, which is then negated.
    if (real && point != nullptr && !wide && !exponent &&
        exact_decimal(magnitude, std::string_view(point + 1, size_t(p_ - (point + 1))), node.float64)) {
      if (negative) node.float64 = -node.float64;
      node.set_kind(JsonKind::float64);
    } else if (real) {
      double value = 0;
      auto [end, error] = std::from_chars(start, p_, value);
      // An overflow is reported at the number's last byte. An underflow becomes a zero with the
      // literal's sign.
      if (error == std::errc::result_out_of_range) {
        if (literal_above_one(start, p_)) return fail(JsonFault::number_out_of_range, p_ - 1);
        value = negative ? -0.0 : 0.0;
      }
      node.set_kind(JsonKind::float64);
      node.float64 = value;
    }
    nodes_.push_back(node);
    return true;
  }

  // The digits after a decimal point or an exponent mark (p_ on that mark).
  bool digits() noexcept {
    // At least one digit must follow, so "1." and "1e" fail. For an exponent, number() has already
    // moved p_ onto any sign, so this step skips it.
    ++p_;
    if (p_ == end_) return fail(JsonFault::eof_in_value, end_);
    if (!is_digit(*p_)) return fail(JsonFault::invalid_number, p_);
    while (p_ != end_ && is_digit(*p_)) ++p_;
    return true;
  }

  [[gnu::always_inline]] bool string() {
    // The plain scan stops only at a quote, a backslash, a control byte or a non-ASCII byte. Each
    // non-ASCII sequence is checked as UTF-8 and then skipped.
    const char* start = ++p_;
    const char* q = start;
    for (;;) {
      q = skip_string_plain(q, end_);
      if (q == end_) return fail(JsonFault::eof_in_string, end_);
      auto c = static_cast<uint8_t>(*q);
      if (c == '"') break;
      // The prefix scanned so far is handed over so it can be copied into the decoded block.
      if (c == '\\') return escaped_string(start, q);
      if (c < 0x20) return fail(JsonFault::control_character_in_string, q);
      int length = utf8_length(q, end_);
      if (length == kUtf8Cut) return fail(JsonFault::eof_in_string, end_);
      if (length == kUtf8Invalid) return fail(JsonFault::invalid_unicode_code_point, q);
      q += length;
    }
    push_string(start, size_t(q - start));
    // No white space is skipped here; key() and after_value() do that.
    p_ = q + 1;
    return true;
  }

  void push_string(const char* chars, size_t size) {
    JsonNode node;
    node.set_kind(JsonKind::string, size);
    node.chars = chars;
    nodes_.push_back(node);
  }

  // A string with escapes is decoded into the document's own storage. No
  // string decodes to more bytes than it takes in the text, so one block as
  // long as the rest of the text holds every decoded string that follows.
  bool escaped_string(const char* start, const char* q) {
    if (!decoded_) decoded_ = std::make_unique_for_overwrite<char[]>(size_t(end_ - start));
    char* const first = decoded_.get() + decoded_used_;
    char* out = first;
    std::memcpy(out, start, size_t(q - start));
    out += q - start;
    for (;;) {
      const char* run = q;
      q = skip_string_plain(q, end_);
      std::memcpy(out, run, size_t(q - run));
      out += q - run;
      if (q == end_) return fail(JsonFault::eof_in_string, end_);
      auto c = static_cast<uint8_t>(*q);
      if (c == '"') break;
      if (c == '\\') {
        if (!escape(q, out)) return false;
      } else if (c < 0x20) {
        return fail(JsonFault::control_character_in_string, q);
      } else {
        int length = utf8_length(q, end_);
        if (length == kUtf8Cut) return fail(JsonFault::eof_in_string, end_);
        if (length == kUtf8Invalid) return fail(JsonFault::invalid_unicode_code_point, q);
        std::memcpy(out, q, size_t(length));
        out += length;
        q += length;
      }
    }
    // The node points into decoded_'s buffer. Moving the unique_ptr into the document keeps that
    // buffer where it is.
    push_string(first, size_t(out - first));
    decoded_used_ += size_t(out - first);
    p_ = q + 1;
    return true;
  }

  // q on the backslash; leaves q after the escape.
  bool escape(const char*& q, char*& out) noexcept {
    ++q;
    if (q == end_) return fail(JsonFault::eof_in_string, end_);
    char c = *q++;
    switch (c) {
      case '"':
        *out++ = '"';
        return true;
      case '\\':
        *out++ = '\\';
        return true;
      case '/':
        *out++ = '/';
        return true;
      case 'b':
        *out++ = '\b';
        return true;
      case 'f':
        *out++ = '\f';
        return true;
      case 'n':
        *out++ = '\n';
        return true;
      case 'r':
        *out++ = '\r';
        return true;
      case 't':
        *out++ = '\t';
        return true;
      case 'u':
        break;
      default:
        return fail(JsonFault::invalid_escape, q - 1);
    }
    uint32_t code = 0;
    if (!hex4(q, code)) return false;
    // A trailing-half code that has no leading half before it is rejected.
    if (code >= 0xDC00 && code <= 0xDFFF) return fail(JsonFault::lone_leading_surrogate, q - 1);
    if (code >= 0xD800 && code <= 0xDBFF) {
      for (char expected : {'\\', 'u'}) {
        if (q == end_) return fail(JsonFault::eof_in_string, end_);
        // A leading surrogate needs a trailing one right after it.
        if (*q != expected) return fail(JsonFault::lone_leading_surrogate, q);
        ++q;
      }
      uint32_t low = 0;
      if (!hex4(q, low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail(JsonFault::lone_leading_surrogate, q - 1);
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    out = put_utf8(out, code);
    return true;
  }

  bool hex4(const char*& q, uint32_t& code) noexcept {
    if (end_ - q < 4) return fail(JsonFault::eof_in_string, end_);
    for (int i = 0; i < 4; ++i) {
      int digit = hex_digit(q[i]);
      if (digit < 0) return fail(JsonFault::invalid_escape, q + i);
      // The value builds on the caller's initial code, and every caller passes 0.
      code = code * 16 + uint32_t(digit);
    }
    q += 4;
    return true;
  }

  const char* const begin_;
  const char* p_;
  const char* const end_;
  std::vector<JsonNode> nodes_;
  // Null until the first escaped string, so texts without escapes allocate nothing for decoding.
  std::unique_ptr<char[]> decoded_;
  size_t decoded_used_ = 0;
  std::array<Frame, kJsonMaxDepth> stack_;
  int depth_ = 0;
  JsonFault fault_ = JsonFault::eof_in_value;
  const char* fault_at_ = nullptr;
  // Null when read_json was called without a claim, so every array is parsed normally.
  JsonArrayClaim* const claim_;
};

}  // namespace

const char* json_fault_text(JsonFault fault) noexcept {
  switch (fault) {
    case JsonFault::eof_in_list:
      return "EOF while parsing a list";
    case JsonFault::eof_in_object:
      return "EOF while parsing an object";
    case JsonFault::eof_in_string:
      return "EOF while parsing a string";
    case JsonFault::eof_in_value:
      return "EOF while parsing a value";
    case JsonFault::expected_colon:
      return "expected `:`";
    case JsonFault::expected_list_comma_or_end:
      return "expected `,` or `]`";
    case JsonFault::expected_object_comma_or_end:
      return "expected `,` or `}`";
    case JsonFault::expected_ident:
      return "expected ident";
    case JsonFault::expected_value:
      return "expected value";
    case JsonFault::invalid_escape:
      return "invalid escape";
    case JsonFault::invalid_number:
      return "invalid number";
    case JsonFault::number_out_of_range:
      return "number out of range";
    case JsonFault::invalid_unicode_code_point:
      return "invalid unicode code point";
    case JsonFault::control_character_in_string:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case JsonFault::key_must_be_a_string:
      return "key must be a string";
    case JsonFault::lone_leading_surrogate:
      return "lone leading surrogate in hex escape";
    case JsonFault::trailing_comma:
      return "trailing comma";
    case JsonFault::trailing_characters:
      return "trailing characters";
    case JsonFault::recursion_limit_exceeded:
      return "recursion limit exceeded";
  }
  // This is reached only for a value outside the enumerators listed above.
  return "invalid JSON";
}

// Produces "<fault text> at line L column C".
void append_json_error(std::string& out, const JsonError& error) {
  out += json_fault_text(error.fault);
  out += " at line ";
  append_int(out, int64_t(error.line));
  out += " column ";
  append_int(out, int64_t(error.column));
}

std::string json_error_text(const JsonError& error) {
  std::string out;
  append_json_error(out, error);
  return out;
}

std::expected<JsonDocument, JsonError> read_json(std::string_view text) { return Reader(text, nullptr).read(); }

std::expected<JsonDocument, JsonError> read_json(std::string_view text, JsonArrayClaim& claim) {
  return Reader(text, &claim).read();
}

}  // namespace vorlia
