/*
 * Escapes text for XML in three contexts through one template walk. Plain bytes build up as a run
 * and are copied in a single append, while markup characters become entities and anything XML
 * cannot carry becomes the replacement text. Multi-byte UTF-8 is checked sequence by sequence. The
 * same walk also drives a byte counter, so xml_text_bytes measures exactly what append_xml_text
 * writes without building the text.
 */
#include "drawing/escape_xml.hpp"

#include <array>
#include <cstdint>

namespace vorlia {

namespace {

// escaped replaces all four markup characters; text is character data; attribute is a
// double-quoted value.
enum class Context { escaped, text, attribute };

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// ASCII bytes that every context copies unchanged.
constexpr std::array<bool, 128> plain_ascii = [] {
  std::array<bool, 128> table{};
  // 0x7F is included. Bytes below 0x20, except tab, newline and carriage return, stay false and
  // reach the switch's default, which replaces them.
  for (int c = 0x20; c < 0x80; ++c) table[c] = true;
  table['\t'] = table['\n'] = table['\r'] = true;
  // These four are false so that the switch decides each of them per context.
  table['&'] = table['<'] = table['>'] = table['"'] = false;
  return table;
}();

struct Sequence {
  size_t length;  // 0: not UTF-8, one byte is replaced
  bool allowed;   // an XML character
};

// The multi-byte UTF-8 sequence at the front of `text`.
Sequence multi_byte_sequence(std::string_view text) noexcept {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  // Bounds-checked, so a sequence cut off by the end of the text is rejected instead of read past.
  auto continuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
  uint8_t b0 = byte(0);
  // 0xC0 and 0xC1 could only start overlong two-byte forms, so the range starts at 0xC2.
  if (b0 >= 0xC2 && b0 <= 0xDF) return continuation(1) ? Sequence{2, true} : Sequence{0, false};
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!continuation(1) || !continuation(2)) return {0, false};
    char32_t c = char32_t(b0 & 0x0F) << 12 | char32_t(byte(1) & 0x3F) << 6 | char32_t(byte(2) & 0x3F);
    // Below 0x800 is an overlong form; 0xD800 to 0xDFFF are surrogate halves.
    if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return {0, false};
    // U+FFFE and U+FFFF decode but XML rejects them, so all three bytes become one replacement.
    return {3, c != 0xFFFE && c != 0xFFFF};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return {0, false};
    char32_t c = char32_t(b0 & 0x07) << 18 | char32_t(byte(1) & 0x3F) << 12 | char32_t(byte(2) & 0x3F) << 6 |
                 char32_t(byte(3) & 0x3F);
    if (c < 0x10000 || c > 0x10FFFF) return {0, false};
    return {4, true};
  }
  // Continuation bytes and leads from 0xF5 up start no sequence.
  return {0, false};
}

// Counts what a writer would append, for sizing a document before writing it.
struct ByteCount {
  size_t bytes = 0;
  void append(const char*, size_t count) noexcept { bytes += count; }
  void append(std::string_view text) noexcept { bytes += text.size(); }
};

template <Context context, class Out>
void append_in(Out& out, std::string_view text) {
  // run is where the plain bytes not yet appended begin; flush copies run up to i in one append.
  size_t run = 0;
  size_t i = 0;
  auto flush = [&] { out.append(text.data() + run, i - run); };
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80 && plain_ascii[c]) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      Sequence sequence = multi_byte_sequence(text.substr(i));
      if (sequence.allowed) {
        i += sequence.length;
        continue;
      }
      flush();
      out.append(kReplacement);
      // A byte that starts no valid sequence is replaced alone, and reading resumes at the next
      // byte.
      i += sequence.length == 0 ? 1 : sequence.length;
      run = i;
      continue;
    }
    std::string_view replacement;
    switch (c) {
      case '&':
        replacement = "&amp;";
        break;
      case '<':
        replacement = "&lt;";
        break;
      case '>':
        // In character data only "]]>" is forbidden, so ">" is escaped there only after two "]":
        // "a]]>b" gives "a]]&gt;b". Attributes keep it as is.
        if (context == Context::escaped ||
            (context == Context::text && i >= 2 && text[i - 1] == ']' && text[i - 2] == ']'))
          replacement = "&gt;";
        break;
      case '"':
        if (context != Context::text) replacement = "&quot;";
        break;
      default:
        replacement = kReplacement;
        break;
    }
    // An empty replacement means the byte is legal here and stays in the current run.
    if (replacement.empty()) {
      ++i;
      continue;
    }
    flush();
    out.append(replacement);
    run = ++i;
  }
  flush();
}

}  // namespace

void append_escaped_xml(std::string& out, std::string_view text) { append_in<Context::escaped>(out, text); }

std::string escape_xml(std::string_view text) {
  std::string out;
  // Every replacement is at least as long as what it replaces, so the input size is a lower bound.
  out.reserve(text.size());
  append_escaped_xml(out, text);
  return out;
}

void append_xml_text(std::string& out, std::string_view text) { append_in<Context::text>(out, text); }

size_t xml_text_bytes(std::string_view text) noexcept {
  ByteCount count;
  append_in<Context::text>(count, text);
  return count.bytes;
}

void append_xml_attribute(std::string& out, std::string_view text) { append_in<Context::attribute>(out, text); }

}  // namespace vorlia
