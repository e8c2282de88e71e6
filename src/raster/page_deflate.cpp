/*
 * Writes one zlib stream for a page: the two-byte header, a series of deflate blocks, then the
 * Adler-32 of the rows. append_page_zlib scans the rows once and turns them into tokens: literal
 * bytes, distance-1 copies for zero runs, and copies found through a table holding one place per
 * hash. Once 32768 tokens or 4 MiB of input have gathered, it passes them to write_block together
 * with the bytes they cover. write_block counts symbols, builds length-limited codes with
 * code_lengths and canonical_codes, and packs the code lengths with run_length_coded. It then
 * writes that block or stored blocks, whichever its bit count says is shorter. Every block goes
 * through one BitWriter whose held bits carry from block to block, so blocks must be written in
 * order and aligned once, before the trailer.
 */
#include "raster/page_deflate.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/raster.hpp"

namespace vorlia {

namespace {

// The farthest back a deflate copy may reach; an earlier place further away than this is not
// tried.
constexpr size_t kWindow = 32768;
// Places are kept as 32-bit numbers.
static_assert(kMaxRasterPixels * 4 < int64_t(UINT32_MAX));
// Also the shortest copy kept from the hash search: a shorter match there goes out as a literal
// instead.
constexpr size_t kMinMatch = 4;  // the bytes a place is hashed by
// Deflate's longest copy; symbol 285 codes exactly this length with no extra bits.
constexpr size_t kMaxMatch = 258;
// The table of latest places has 2^16 entries, since hash_of keeps the top 16 bits of its product.
constexpr int kHashBits = 16;
// Matches up to this long have each of their places hashed: the short ones
// are parts of notes and labels, whose next copy may start anywhere in them.
constexpr size_t kHashedMatch = 32;
// A block ends after this many symbols or this much input, whichever comes
// first, so that its codes follow the part of the page it codes.
constexpr size_t kBlockTokens = size_t(1) << 15;
constexpr size_t kBlockInput = size_t(1) << 22;
// The largest LEN a stored block's 16-bit length field holds; longer input is split over several
// stored blocks.
constexpr size_t kMaxStoredBytes = 65535;

constexpr unsigned kEndOfBlock = 256;
// Literal bytes 0-255, end of block 256, lengths 257-285.
constexpr size_t kLiteralLengthSymbols = 286;
constexpr size_t kDistanceSymbols = 30;
constexpr size_t kCodeLengthSymbols = 19;
// Deflate limits literal/length and distance codes to 15 bits; the code-length code's lengths are
// written in 3 bits, hence 7.
constexpr int kMaxCodeBits = 15;
constexpr int kMaxCodeLengthBits = 7;
// Deflate's fixed order for writing the code-length code's lengths; zero entries at the end of
// this order may be left off.
constexpr std::array<uint8_t, kCodeLengthSymbols> kCodeLengthOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                   11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr unsigned kRepeatPrevious = 16;  // 3-6 times, 2 extra bits
constexpr unsigned kRepeatZero = 17;      // 3-10 times, 3 extra bits
constexpr unsigned kRepeatZeroLong = 18;  // 11-138 times, 7 extra bits

// A literal byte (distance 0) or a copy of `value` bytes from `distance` back.
struct Token {
  // The byte itself when distance is 0, otherwise the copy length, 3 to 258.
  uint16_t value = 0;
  // 1 to 32768, which fits in 16 bits.
  uint16_t distance = 0;
};

// A symbol and the extra bits after it.
struct Code {
  unsigned symbol = 0;
  unsigned extra_bits = 0;
  unsigned extra = 0;
};

// Lengths 3-10 are symbols 257-264. Above them, `top` is the highest set bit of length-3: the two
// bits below it pick one of four symbols in that group, and the bits below those are extra. For
// 13, above is 10 (1010b) and top is 3, so (10>>1)&3 = 1 gives symbol 266 with one extra bit of
// value 0. 258 is caught first because the formula would give 284 with 5 extra bits.
Code length_code(unsigned length) {
  const unsigned above = length - 3;
  if (above < 8) return {257 + above, 0, 0};
  if (length == kMaxMatch) return {285, 0, 0};
  const unsigned top = unsigned(std::bit_width(above)) - 1;
  return {257 + 4 * (top - 1) + ((above >> (top - 2)) & 3), top - 2, above & ((1u << (top - 2)) - 1)};
}

// Distances 1-4 are symbols 0-3. Above them, each power of two of distance-1 has two symbols,
// picked by the bit just below the top one, and the lower top-1 bits are extra. For 7, above is 6
// (110b) and top is 2, giving symbol 5 with one extra bit of 0. For 32768 it gives symbol 29 with
// 13 extra bits, all ones.
Code distance_code(unsigned distance) {
  const unsigned above = distance - 1;
  if (above < 4) return {above, 0, 0};
  const unsigned top = unsigned(std::bit_width(above)) - 1;
  return {2 * top + ((above >> (top - 1)) & 1), top - 1, above & ((1u << (top - 1)) - 1)};
}

// The extra-bit count from the symbol alone, matching length_code: 265-268 take 1 bit and each
// later group of four takes one more, up to 5 for 284; used only for the cost estimate.
unsigned length_extra_bits(size_t symbol) { return symbol < 265 || symbol == 285 ? 0 : unsigned(symbol - 261) / 4; }

// Symbols 4-5 take 1 extra bit, and so on up to 13 for symbols 28-29.
unsigned distance_extra_bits(size_t symbol) { return symbol < 4 ? 0 : unsigned(symbol / 2 - 1); }

// Gathers bits least significant first, as deflate packs them, and appends them to the string four
// bytes at a time in little-endian order.
class BitWriter {
 public:
  explicit BitWriter(std::string& out) : out_(out) {}

  // `bits` below 2^count, count at most 32.
  void put(uint32_t bits, unsigned count) {
    // filled_ is below 32 on entry, so at most 63 bits are held; any set bits of `bits` above
    // `count` would be mixed into the fields that follow.
    buffer_ |= uint64_t(bits) << filled_;
    filled_ += count;
    if (filled_ >= 32) {
      std::array<char, 4> bytes{};
      for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = char(buffer_ >> (8 * k));
      out_.append(bytes.data(), bytes.size());
      buffer_ >>= 32;
      filled_ -= 32;
    }
  }

  // Pads with zero bits to a whole byte and writes out what is held.
  void align() {
    // Writes the 1-31 held bits a byte at a time; the unused high bits of the last byte are the
    // zeros already in the buffer.
    while (filled_ > 0) {
      out_ += char(buffer_);
      buffer_ >>= 8;
      filled_ = filled_ > 8 ? filled_ - 8 : 0;
    }
    buffer_ = 0;
  }

  // Appending to this string directly is only in order right after align, since held bits would
  // otherwise come out after the appended bytes.
  std::string& out() { return out_; }

 private:
  std::string& out_;
  uint64_t buffer_ = 0;
  unsigned filled_ = 0;
};

// Code lengths of a prefix code for `frequencies`, none longer than
// `max_bits`, 0 for symbols never used. Where the best code is too long, the
// counts are halved until it is not.
void code_lengths(std::span<const uint64_t> frequencies, int max_bits, std::span<uint8_t> lengths) {
  // A copy, so that halving never touches the caller's counts.
  std::vector<uint64_t> weights(frequencies.begin(), frequencies.end());
  std::vector<size_t> used;
  for (size_t k = 0; k < weights.size(); ++k)
    if (weights[k] != 0) used.push_back(k);
  std::ranges::fill(lengths, uint8_t(0));
  if (used.empty()) return;
  // A tree of one leaf would give depth 0, which is no code, so the single symbol gets length 1.
  if (used.size() == 1) {
    lengths[used[0]] = 1;
    return;
  }
  const size_t leaves = used.size();
  // Leaves take indices 0 to leaves-1 in weight order and joined nodes follow; n leaves need n-1
  // joined nodes.
  std::vector<uint64_t> node_weight(2 * leaves - 1);
  std::vector<size_t> parent(2 * leaves - 1);
  std::vector<int> depth(2 * leaves - 1);
  for (;;) {
    // A stable sort keeps equal weights in symbol order, so the same counts always give the same
    // lengths.
    std::ranges::stable_sort(used, [&](size_t a, size_t b) { return weights[a] < weights[b]; });
    for (size_t k = 0; k < leaves; ++k) node_weight[k] = weights[used[k]];
    // Leaves in order of weight, and the joined nodes, made in order of weight.
    size_t next_leaf = 0;
    size_t next_joined = leaves;
    size_t made = leaves;
    // Joined nodes are made in nondecreasing weight, so the lightest remaining node heads one of
    // the two queues. next_joined == made means no joined node is waiting, and ties go to a leaf.
    const auto lightest = [&] {
      if (next_leaf < leaves && (next_joined == made || node_weight[next_leaf] <= node_weight[next_joined]))
        return next_leaf++;
      return next_joined++;
    };
    while (made < node_weight.size()) {
      const size_t a = lightest();
      const size_t b = lightest();
      node_weight[made] = node_weight[a] + node_weight[b];
      parent[a] = made;
      parent[b] = made;
      ++made;
    }
    // The root is the last node made, and every parent has a higher index than its children, so
    // walking the indices downward sets a parent's depth before its children's.
    depth[made - 1] = 0;
    int deepest = 0;
    for (size_t node = made - 1; node-- > 0;) {
      depth[node] = depth[parent[node]] + 1;
      deepest = std::max(deepest, depth[node]);
    }
    if (deepest <= max_bits) break;
    // Halving, with a floor of 1 so that no used symbol drops out, evens the weights and makes the
    // tree shallower; this repeats until the deepest leaf fits.
    for (size_t symbol : used) weights[symbol] = std::max<uint64_t>(1, weights[symbol] / 2);
  }
  for (size_t k = 0; k < leaves; ++k) lengths[used[k]] = uint8_t(depth[k]);
}

// Canonical codes for the lengths, bit-reversed, as deflate writes them.
void canonical_codes(std::span<const uint8_t> lengths, std::span<uint16_t> codes) {
  std::array<unsigned, kMaxCodeBits + 2> count{};
  for (uint8_t length : lengths) ++count[length];
  // Unused symbols (length 0) must not push the codes of the others.
  count[0] = 0;
  std::array<unsigned, kMaxCodeBits + 2> next{};
  unsigned code = 0;
  for (size_t bits = 1; bits <= kMaxCodeBits; ++bits) {
    // The first code of each length follows all shorter codes, doubled; symbols of equal length
    // then get consecutive codes in symbol order.
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    const unsigned length = lengths[symbol];
    if (length == 0) continue;
    const unsigned value = next[length]++;
    unsigned reversed = 0;
    // Deflate sends a code's most significant bit first while BitWriter writes least significant
    // first; e.g. the 3-bit code 110 is stored as 011.
    for (unsigned bit = 0; bit < length; ++bit) reversed |= ((value >> bit) & 1) << (length - 1 - bit);
    codes[symbol] = uint16_t(reversed);
  }
}

// Every code gets at least two symbols, so that each is a complete code that
// any reader takes.
void use_two_symbols_at_least(std::span<uint64_t> frequencies) {
  auto used = std::ranges::count_if(frequencies, [](uint64_t f) { return f != 0; });
  // Weight 1 goes to the lowest-numbered unused symbols; a block with no copies gets distance
  // symbols 0 and 1, each with length 1.
  for (size_t k = 0; k < frequencies.size() && used < 2; ++k) {
    if (frequencies[k] == 0) {
      frequencies[k] = 1;
      ++used;
    }
  }
}

// The code lengths of both codes, one after the other, with runs shortened
// by the repeat symbols.
std::vector<Code> run_length_coded(std::span<const uint8_t> lengths) {
  std::vector<Code> out;
  for (size_t at = 0; at < lengths.size();) {
    const uint8_t length = lengths[at];
    size_t run = 1;
    while (at + run < lengths.size() && lengths[at + run] == length) ++run;
    at += run;
    if (length == 0) {
      // Zero runs of 11-138 take symbol 18, a rest of 3-10 takes 17, and 1-2 zeros stay literal;
      // 140 zeros give 18 for 138, then two zeros.
      while (run >= 11) {
        const size_t take = std::min<size_t>(run, 138);
        out.push_back({kRepeatZeroLong, 7, unsigned(take - 11)});
        run -= take;
      }
      if (run >= 3) {
        out.push_back({kRepeatZero, 3, unsigned(run - 3)});
        run = 0;
      }
    } else {
      // A nonzero length is written once, then symbol 16 repeats it 3-6 times; eight 5s give 5, 16
      // with extra 3 (six more), then 5. Runs may cross from the literal lengths into the distance
      // lengths.
      out.push_back({length, 0, 0});
      --run;
      while (run >= 3) {
        const size_t take = std::min<size_t>(run, 6);
        out.push_back({kRepeatPrevious, 2, unsigned(take - 3)});
        run -= take;
      }
    }
    for (; run > 0; --run) out.push_back({length, 0, 0});
  }
  return out;
}

void write_stored(BitWriter& bits, std::span<const unsigned char> input, bool final) {
  // As a do-while, empty input still writes one stored block of length 0, so a final call always
  // ends the stream.
  do {
    const size_t take = std::min(input.size(), kMaxStoredBytes);
    const bool last = final && take == input.size();
    bits.put(last ? 1 : 0, 3);  // BFINAL, then type 00
    bits.align();
    // LEN, then its ones' complement NLEN, each 16 bits little-endian.
    const std::array<char, 4> sizes{char(take), char(take >> 8), char(~take), char(~take >> 8)};
    bits.out().append(sizes.data(), sizes.size());
    bits.out().append(reinterpret_cast<const char*>(input.data()), take);
    input = input.subspan(take);
  } while (!input.empty());
}

// Room for `more` bytes, growing by half at least, so that a page does not
// hold twice its stream in capacity.
void make_room(std::string& out, size_t more) {
  const size_t needed = out.size() + more;
  if (out.capacity() < needed) out.reserve(std::max(needed, out.capacity() + out.capacity() / 2));
}

// One block: Huffman codes made for its symbols, or stored when that is shorter.
void write_block(BitWriter& bits, std::span<const Token> tokens, std::span<const unsigned char> input, bool final) {
  std::array<uint64_t, kLiteralLengthSymbols> literal_frequencies{};
  std::array<uint64_t, kDistanceSymbols> distance_frequencies{};
  for (const Token& token : tokens) {
    if (token.distance == 0) {
      ++literal_frequencies[token.value];
    } else {
      ++literal_frequencies[length_code(token.value).symbol];
      ++distance_frequencies[distance_code(token.distance).symbol];
    }
  }
  // End of block appears once per block and is counted so that it gets a code.
  literal_frequencies[kEndOfBlock] = 1;
  use_two_symbols_at_least(literal_frequencies);
  use_two_symbols_at_least(distance_frequencies);

  std::array<uint8_t, kLiteralLengthSymbols + kDistanceSymbols> lengths{};
  const std::span<uint8_t> literal_lengths(lengths.data(), kLiteralLengthSymbols);
  const std::span<uint8_t> distance_lengths(lengths.data() + kLiteralLengthSymbols, kDistanceSymbols);
  code_lengths(literal_frequencies, kMaxCodeBits, literal_lengths);
  code_lengths(distance_frequencies, kMaxCodeBits, distance_lengths);
  // Deflate needs at least 257 literal/length lengths and 1 distance length; zero lengths beyond
  // the last used symbol are not written.
  size_t literal_count = kLiteralLengthSymbols;
  while (literal_count > 257 && literal_lengths[literal_count - 1] == 0) --literal_count;
  size_t distance_count = kDistanceSymbols;
  while (distance_count > 1 && distance_lengths[distance_count - 1] == 0) --distance_count;
  // The lengths as written: the distance lengths follow the literal ones.
  std::array<uint8_t, kLiteralLengthSymbols + kDistanceSymbols> written{};
  std::copy_n(literal_lengths.begin(), literal_count, written.begin());
  std::copy_n(distance_lengths.begin(), distance_count, written.begin() + ptrdiff_t(literal_count));
  const std::vector<Code> header = run_length_coded(std::span(written.data(), literal_count + distance_count));

  std::array<uint64_t, kCodeLengthSymbols> header_frequencies{};
  for (const Code& code : header) ++header_frequencies[code.symbol];
  use_two_symbols_at_least(header_frequencies);
  std::array<uint8_t, kCodeLengthSymbols> header_lengths{};
  code_lengths(header_frequencies, kMaxCodeLengthBits, header_lengths);
  size_t header_count = kCodeLengthSymbols;
  while (header_count > 4 && header_lengths[kCodeLengthOrder[header_count - 1]] == 0) --header_count;

  // 3 bits of block header, 14 for HLIT, HDIST and HCLEN, and 3 per code-length length, then every
  // coded length and symbol with its extra bits; end of block is counted through
  // literal_frequencies.
  uint64_t cost = 3 + 14 + 3 * header_count;
  for (const Code& code : header) cost += header_lengths[code.symbol] + code.extra_bits;
  for (size_t symbol = 0; symbol < kLiteralLengthSymbols; ++symbol)
    cost += literal_frequencies[symbol] * (literal_lengths[symbol] + length_extra_bits(symbol));
  for (size_t symbol = 0; symbol < kDistanceSymbols; ++symbol)
    cost += distance_frequencies[symbol] * (distance_lengths[symbol] + distance_extra_bits(symbol));
  // Each stored piece of up to 65535 bytes costs 5 bytes beyond its data (a header byte after
  // rounding, plus LEN and NLEN), with 8 bits more for padding. 100000 bytes make 2 pieces: 8 *
  // (100000 + 10) + 8 = 800088 bits.
  const uint64_t stored_cost = 8 * (input.size() + 5 * (input.size() / kMaxStoredBytes + 1)) + 8;
  if (stored_cost <= cost) {
    make_room(bits.out(), size_t(stored_cost / 8) + 8);
    write_stored(bits, input, final);
    return;
  }
  make_room(bits.out(), size_t(cost / 8) + 16);

  std::array<uint16_t, kLiteralLengthSymbols + kDistanceSymbols> codes{};
  const std::span<uint16_t> literal_codes(codes.data(), kLiteralLengthSymbols);
  const std::span<uint16_t> distance_codes(codes.data() + kLiteralLengthSymbols, kDistanceSymbols);
  canonical_codes(literal_lengths, literal_codes);
  canonical_codes(distance_lengths, distance_codes);
  std::array<uint16_t, kCodeLengthSymbols> header_codes{};
  canonical_codes(header_lengths, header_codes);

  // BFINAL, then block type 2 (binary 10).
  bits.put(final ? 1 : 0, 1);
  bits.put(2, 2);  // dynamic codes
  // HLIT, HDIST and HCLEN are written as counts less their minimums of 257, 1 and 4.
  bits.put(unsigned(literal_count - 257), 5);
  bits.put(unsigned(distance_count - 1), 5);
  bits.put(unsigned(header_count - 4), 4);
  for (size_t k = 0; k < header_count; ++k) bits.put(header_lengths[kCodeLengthOrder[k]], 3);
  for (const Code& code : header) {
    bits.put(header_codes[code.symbol], header_lengths[code.symbol]);
    if (code.extra_bits != 0) bits.put(code.extra, code.extra_bits);
  }
  for (const Token& token : tokens) {
    if (token.distance == 0) {
      bits.put(literal_codes[token.value], literal_lengths[token.value]);
      continue;
    }
    const Code length = length_code(token.value);
    bits.put(literal_codes[length.symbol], literal_lengths[length.symbol]);
    if (length.extra_bits != 0) bits.put(length.extra, length.extra_bits);
    const Code distance = distance_code(token.distance);
    bits.put(distance_codes[distance.symbol], distance_lengths[distance.symbol]);
    if (distance.extra_bits != 0) bits.put(distance.extra, distance.extra_bits);
  }
  bits.put(literal_codes[kEndOfBlock], literal_lengths[kEndOfBlock]);
}

// Reads 4 bytes unaligned; the caller makes sure that 4 remain. The product's top 16 bits index
// the table.
uint32_t hash_of(const unsigned char* at) {
  uint32_t word = 0;
  std::memcpy(&word, at, sizeof(word));
  return (word * 2654435761u) >> (32 - kHashBits);
}

// Counts zero bytes from `at`, at most `most`, eight at a time. countr_zero of the first nonzero
// word, divided by 8, is how many of its bytes are zero before the first nonzero one when the
// first byte sits in the low bits, as on a little-endian machine.
size_t zero_run(const unsigned char* at, size_t most) {
  size_t run = 0;
  for (uint64_t word = 0; run + sizeof(word) <= most; run += sizeof(word)) {
    std::memcpy(&word, at + run, sizeof(word));
    if (word != 0) return run + size_t(std::countr_zero(word)) / 8;
  }
  while (run < most && at[run] == 0) ++run;
  return run;
}

// The same word-at-a-time scan: XOR leaves zero bits only where the bytes agree.
size_t match_length(const unsigned char* earlier, const unsigned char* here, size_t most) {
  size_t length = 0;
  for (uint64_t a = 0, b = 0; length + sizeof(a) <= most; length += sizeof(a)) {
    std::memcpy(&a, earlier + length, sizeof(a));
    std::memcpy(&b, here + length, sizeof(b));
    if (a != b) return length + size_t(std::countr_zero(a ^ b)) / 8;
  }
  while (length < most && earlier[length] == here[length]) ++length;
  return length;
}

}  // namespace

void append_page_zlib(std::string& out, std::span<const unsigned char> rows) {
  // A first guess of 1/16 of the rows plus room for headers; make_room grows it block by block.
  make_room(out, rows.size() / 16 + 1024);
  out += "\x78\x5e";  // deflate with a 32 KiB window
  BitWriter bits(out);
  const unsigned char* data = rows.data();
  const size_t size = rows.size();
  // Each hash's latest place, plus one (0: none yet).
  std::vector<uint32_t> latest(size_t(1) << kHashBits, 0);
  std::vector<Token> tokens;
  tokens.reserve(kBlockTokens + kMaxMatch);
  size_t block_start = 0;
  size_t at = 0;
  while (at < size) {
    // Tested before each step, so a block can run over its limits by the tokens of one step.
    if (tokens.size() >= kBlockTokens || at - block_start >= kBlockInput) {
      write_block(bits, tokens, rows.subspan(block_start, at - block_start), false);
      tokens.clear();
      block_start = at;
    }
    // When this byte and the one before it are zero, the run is coded as copies at distance 1,
    // which repeat the zero before; that zero may belong to an earlier block. Places in runs are
    // never hashed. 600 zeros give copies of 258, 258 and 84; 260 give 258 and two literal zeros,
    // since copies are at least 3.
    if (at > 0 && data[at] == 0 && data[at - 1] == 0) {
      size_t run = zero_run(data + at, size - at);
      at += run;
      for (; run >= kMaxMatch; run -= kMaxMatch) tokens.push_back({uint16_t(kMaxMatch), 1});
      if (run >= 3)
        tokens.push_back({uint16_t(run), 1});
      else
        for (; run > 0; --run) tokens.push_back({0, 0});
      continue;
    }
    if (size - at >= kMinMatch) {
      // Only the latest place with this hash is tried, and the slot takes the current place
      // whether or not that place matches.
      uint32_t& slot = latest[hash_of(data + at)];
      const size_t earlier = slot;  // its place plus one
      slot = uint32_t(at + 1);
      // at+1-earlier is the distance to the earlier place.
      if (earlier != 0 && at + 1 - earlier <= kWindow) {
        const size_t from = earlier - 1;
        const size_t length = match_length(data + from, data + at, std::min(kMaxMatch, size - at));
        // A hash collision can give a shorter match or none at all.
        if (length >= kMinMatch) {
          tokens.push_back({uint16_t(length), uint16_t(at - from)});
          // The bound keeps the four bytes that hash_of reads inside the rows.
          if (length <= kHashedMatch)
            for (size_t k = 1; k < length && at + k + kMinMatch <= size; ++k)
              latest[hash_of(data + at + k)] = uint32_t(at + k + 1);
          at += length;
          continue;
        }
      }
    }
    tokens.push_back({data[at], 0});
    ++at;
  }
  // Written even with no tokens (empty rows), so the stream always has a final block.
  write_block(bits, tokens, rows.subspan(block_start), true);
  bits.align();
  // The zlib trailer: Adler-32 of the rows as given, started from 1, most significant byte first,
  // after the padding.
  const uint32_t adler = libdeflate_adler32(1, data, size);
  const std::array<char, 4> check{char(adler >> 24), char(adler >> 16), char(adler >> 8), char(adler)};
  out.append(check.data(), check.size());
}

}  // namespace vorlia
