#include "line/sus_item.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>
#include <span>
#include <stdexcept>
#include <utility>

#include "line/base36.hpp"
#include "text/unicode_space.hpp"

namespace vorlia {

namespace {

std::optional<int32_t> to_int32(std::optional<int64_t> value) {
  if (!value || *value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(*value);
}

// Optional sign, then base-36 digits only; nothing when it does not fit.
std::optional<int32_t> parse_base36(std::string_view text) {
  bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int64_t magnitude = 0;
  for (char c : text) {
    bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!digit) return std::nullopt;
    magnitude = magnitude * 36 + base36_digit(static_cast<unsigned char>(c));
    if (magnitude > int64_t{1} << 31) return std::nullopt;
  }
  return to_int32(negative ? -magnitude : magnitude);
}

bool is_integer_literal(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// An integer as before (4 when out of range); otherwise a fraction with a
// slash or a decimal; 4 for anything that does not read.
Fraction read_bar_length(std::string_view value) {
  std::string_view text = trim_unicode_space(value);
  constexpr Fraction fallback{4, 1};
  if (is_integer_literal(text)) return parse_int64(text).transform(fraction_from_int).value_or(fallback);
  return parse_fraction(text).value_or(fallback);
}

template <class Item>
void give(SusItemSink& out, Item&& item) {
  SusItem value(std::forward<Item>(item));
  out.take(value);
}

void space_items(const SusLine& line, SusMatcher& matcher, SusItemSink& out) {
  if (line.key == "REQUEST") {
    PatternMatch m;
    if (!line.value.starts_with("\"ticks_per_beat") || !matcher.match(SusPattern::request, line.value, m)) return;
    if (auto ticks = to_int32(parse_int64(m.groups[1]))) give(out, TicksPerBeat{*ticks});
  } else if (line.key == "HISPEED") {
    give(out, HiSpeed{parse_base36(line.value).value_or(0)});
  } else if (line.key == "NOSPEED") {
    give(out, HiSpeed{});
  } else {
    give(out, Header{line.key, unquote_sus_value(line.value)});
  }
}

std::vector<SpeedPoint> speed_points(std::string_view text, SusMatcher& matcher) {
  std::vector<SpeedPoint> points;
  if (text.find('\'') == std::string_view::npos) return points;
  PatternMatch m;
  for (size_t start = 0; start < text.size() && matcher.match(SusPattern::speed_point, text, m, start); start = m.end) {
    points.push_back(SpeedPoint{parse_double(m.groups[3]).value_or(1.0), to_int32(parse_int64(m.groups[1])).value_or(0),
                                to_int32(parse_int64(m.groups[2])).value_or(0)});
  }
  std::ranges::stable_sort(points, [](const SpeedPoint& a, const SpeedPoint& b) {
    return a.measure != b.measure ? a.measure < b.measure : a.tick < b.tick;
  });
  return points;
}

// gcd(i, count) for the pairs of one line. A long line's count is factored
// once; each pair then tests the factors by a multiplication apiece, where
// a gcd loop would take some thirty steps a pair.
class PairGcd {
 public:
  explicit PairGcd(uint64_t count) : count_(count) {
    if (count < kFactorFrom) return;
    twos_ = std::countr_zero(count);
    uint64_t rest = count >> twos_;
    for (uint64_t p = 3; p <= rest / p; p += 2) {
      if (rest % p != 0) continue;
      Factor factor{p, inverse(p), UINT64_MAX / p, 0};
      for (; rest % p == 0; rest /= p) ++factor.power;
      factors_.push_back(factor);
    }
    if (rest > 1) factors_.push_back(Factor{rest, inverse(rest), UINT64_MAX / rest, 1});
  }

  uint64_t operator()(uint64_t i) const noexcept {
    if (count_ < kFactorFrom) return std::gcd(i, count_);
    if (i == 0) return count_;
    uint64_t g = uint64_t{1} << std::min(std::countr_zero(i), twos_);
    for (const Factor& factor : factors_) {
      // An odd p divides x exactly when x times p's inverse modulo 2^64,
      // which is then x / p, is at most (2^64 - 1) / p.
      uint64_t x = i;
      for (int k = 0; k < factor.power; ++k) {
        const uint64_t quotient = x * factor.inverse;
        if (quotient > factor.limit) break;
        x = quotient;
        g *= factor.prime;
      }
    }
    return g;
  }

 private:
  // Shorter lines take the plain gcd of small numbers.
  static constexpr uint64_t kFactorFrom = uint64_t{1} << 16;

  struct Factor {
    uint64_t prime;  // odd
    uint64_t inverse;
    uint64_t limit;
    int power;
  };

  // The inverse of an odd p modulo 2^64: each Newton step doubles the bits
  // that are right, and p itself has the lowest three.
  static uint64_t inverse(uint64_t p) noexcept {
    uint64_t x = p;
    for (int step = 0; step < 5; ++step) x *= 2 - p * x;
    return x;
  }

  uint64_t count_;
  int twos_ = 0;
  std::vector<Factor> factors_;
};

// measure + i / count, reduced, with g = gcd(i, count), which is also
// gcd(measure * count + i, count).
std::optional<Fraction> pair_bar(int64_t measure, size_t i, size_t count, uint64_t g) {
  auto denominator = static_cast<int64_t>(count / g);
  int64_t numerator;
  if (denominator > 0 && !__builtin_mul_overflow(measure, denominator, &numerator) &&
      !__builtin_add_overflow(numerator, static_cast<int64_t>(i / g), &numerator))
    return Fraction{numerator, denominator};
  auto n = static_cast<__int128>(count);
  auto bar = reduce_fraction(measure * n + static_cast<__int128>(i), n);
  return bar ? std::optional<Fraction>(*bar) : std::nullopt;
}

// The characters of a value (`ascii`: it holds ASCII only).
size_t character_count(std::string_view value, bool ascii) {
  if (ascii) return value.size();
  size_t count = 0;
  for (char c : value) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Calls f(i, pair, length of the pair's first character) for each pair of
// characters that is not "00" (`ascii`: the value holds ASCII only; `count`:
// its characters): pair i (counting characters, a last odd one included in
// the count) lies at measure + i / count.
template <class F>
void for_each_pair_at(std::string_view value, bool ascii, size_t count, F&& f) {
  if (ascii) {
    // One byte a character. Data lines are mostly zero pairs: skip four at once.
    const char* data = value.data();
    for (size_t i = 0; i + 1 < count; i += 2) {
      while (i + 8 <= count && std::memcmp(data + i, "00000000", 8) == 0) i += 8;
      if (i + 1 >= count) break;
      if (data[i] == '0' && data[i + 1] == '0') continue;
      f(i, value.substr(i, 2), size_t{1});
    }
    return;
  }
  auto length_at = [&](size_t at) {
    return std::min(utf8_length(static_cast<unsigned char>(value[at])), value.size() - at);
  };
  size_t at = 0;
  for (size_t i = 0; i + 1 < count && at < value.size(); i += 2) {
    size_t first = length_at(at);
    if (at + first >= value.size()) break;
    size_t second = length_at(at + first);
    std::string_view pair = value.substr(at, first + second);
    at += first + second;
    if (pair == "00") continue;
    f(i, pair, first);
  }
}

// Calls f(bar, pair, length of the pair's first character) for each pair
// that is not "00" and whose bar has a 64-bit form.
template <class F>
void for_each_pair(std::string_view value, bool ascii, int64_t measure, F&& f) {
  const size_t count = character_count(value, ascii);
  const PairGcd gcd(count);
  for_each_pair_at(value, ascii, count, [&](size_t i, std::string_view pair, size_t first) {
    if (auto bar = pair_bar(measure, i, count, gcd(i))) f(*bar, pair, first);
  });
}

// A digit is 0..35, so the note's byte always holds it.
uint8_t first_digit_code(std::string_view text) {
  int32_t digit = first_digit(text);
  if (!std::in_range<uint8_t>(digit)) throw std::out_of_range("base-36 digit outside 0..255");
  return static_cast<uint8_t>(digit);
}

// The pairs of a note line in batches, which a small buffer holds.
void pair_items(const SusLine& line, int64_t measure, int32_t lane, SusItemSink& out) {
  const size_t count = character_count(line.value, line.ascii);
  std::array<SusPair, 256> batch;
  size_t used = 0;
  auto flush = [&] {
    give(out, SusPairs{measure, lane, count, std::span<const SusPair>(batch.data(), used)});
    used = 0;
  };
  for_each_pair_at(line.value, line.ascii, count, [&](size_t i, std::string_view pair, size_t) {
    batch[used++] = SusPair{i, first_digit_code(pair)};
    if (used == batch.size()) flush();
  });
  if (used > 0) flush();
}

void note_items(SusPattern pattern, const PatternMatch& m, const SusLine& line, int64_t measure, SusItemSink& out) {
  SusNote note;
  note.lane = first_digit(m.groups[2]);
  if (out.takes_pairs(note.lane)) {
    pair_items(line, measure, note.lane, out);
    return;
  }
  if (pattern == SusPattern::tap) {
    note.kind = SusNoteKind::tap;
  } else if (pattern == SusPattern::directional) {
    note.kind = SusNoteKind::directional;
  } else {
    note.kind = SusNoteKind::slide;
    note.channel = first_digit_code(m.groups[3]);
    note.guide = pattern == SusPattern::guide;
  }
  for_each_pair(line.value, line.ascii, measure, [&](Fraction bar, std::string_view pair, size_t first) {
    note.bar = bar;
    note.type = first_digit_code(pair);
    note.width = first_digit(pair.substr(first));
    give(out, note);
  });
}

constexpr std::array<SusPattern, 6> kMeasurePatterns = {SusPattern::bar_length,  SusPattern::bpm_reference,
                                                        SusPattern::tap,         SusPattern::slide,
                                                        SusPattern::directional, SusPattern::guide};

// The measure patterns a key can match. For an ASCII key its length and
// fourth character leave at most one; other keys try them all in order.
std::span<const SusPattern> measure_candidates(std::string_view key, bool ascii) {
  if (!ascii) return kMeasurePatterns;
  auto only = [](SusPattern p) { return std::span<const SusPattern>(std::ranges::find(kMeasurePatterns, p), 1); };
  if (key.size() == 5) {
    if (key[3] == '0' && key[4] == '2') return only(SusPattern::bar_length);
    if (key[3] == '0' && key[4] == '8') return only(SusPattern::bpm_reference);
    if (key[3] == '1') return only(SusPattern::tap);
    if (key[3] == '5') return only(SusPattern::directional);
  } else if (key.size() == 6) {
    if (key[3] == '3') return only(SusPattern::slide);
    if (key[3] == '9') return only(SusPattern::guide);
  }
  return {};
}

// An ASCII key that measure_candidates gave a pattern for has that pattern's
// length and code already; it matches when it starts with three digits.
bool match_ascii_measure_key(std::string_view key, PatternMatch& m) {
  if (!std::ranges::all_of(key.substr(0, 3), [](char c) { return c >= '0' && c <= '9'; })) return false;
  m.groups = {key, key.substr(0, 3), key.substr(4, 1), key.substr(5, 1)};
  return true;
}

void colon_items(const SusLine& line, SusMatcher& matcher, SusItemSink& out) {
  std::string_view key = line.key;
  PatternMatch m;
  if (key.starts_with("BPM")) {
    if (!matcher.match(SusPattern::bpm_definition, key, m)) return;
    if (auto tempo = parse_fraction(line.value)) give(out, BpmDefinition{base36_pair(m.groups[1]), *tempo});
    return;
  }
  if (key.starts_with("TIL")) {
    if (matcher.match(SusPattern::speed_table, key, m))
      give(out, SpeedTable{base36_pair(m.groups[1]), speed_points(unquote_sus_value(line.value), matcher)});
    return;
  }
  auto lead = static_cast<unsigned char>(key.front());
  if (lead < 0x80 && (lead < '0' || lead > '9')) return;
  for (SusPattern pattern : measure_candidates(key, line.ascii)) {
    if (line.ascii ? !match_ascii_measure_key(key, m) : !matcher.match(pattern, key, m)) continue;
    // A Unicode digit outside ASCII matches \d but does not read.
    int64_t measure = parse_int64(m.groups[1]).value_or(0);
    if (pattern == SusPattern::bar_length) {
      give(out, BarLength{measure, read_bar_length(line.value)});
    } else if (pattern == SusPattern::bpm_reference) {
      // Counted first, so that the reader can make room for the whole line.
      size_t left = 0;
      for_each_pair(line.value, line.ascii, measure, [&](Fraction, std::string_view, size_t) { ++left; });
      for_each_pair(line.value, line.ascii, measure, [&](Fraction bar, std::string_view pair, size_t) {
        give(out, BpmReference{bar, base36_pair(pair), left--});
      });
    } else {
      note_items(pattern, m, line, measure, out);
    }
    return;
  }
}

}  // namespace

std::string_view unquote_sus_value(std::string_view value) noexcept {
  value = trim_unicode_space(value);
  if (value.empty() || (value.front() != '"' && value.front() != '\'') || value.back() != value.front()) return value;
  return value.size() == 1 ? std::string_view{} : value.substr(1, value.size() - 2);
}

size_t sus_pair_count(const SusLine& line) {
  size_t count = 0;
  for_each_pair_at(line.value, line.ascii, character_count(line.value, line.ascii),
                   [&count](size_t, std::string_view, size_t) { ++count; });
  return count;
}

void sus_line_items(const SusLine& line, SusMatcher& matcher, SusItemSink& out) {
  switch (line.form) {
    case SusLineForm::space:
      space_items(line, matcher, out);
      break;
    case SusLineForm::colon:
      colon_items(line, matcher, out);
      break;
    case SusLineForm::comment:
      break;
  }
}

}  // namespace vorlia
