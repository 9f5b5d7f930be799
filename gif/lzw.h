// LZW compression as GIF image data uses it: variable code width from
// min_code_size + 1 up to 12 bits, a clear code at the start and whenever
// the code table is full, an end-of-information code at the end. Codes are
// packed least significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace framelark {

// Other indices a pixel may take instead of its own, for lossy coding.
// Pixels are counted from Begin, across the Add calls.
class LzwAlternatives {
 public:
  virtual ~LzwAlternatives() = default;
  // Writes up to 256 acceptable indices for pixel `i` (not its own), best
  // first, and returns how many.
  virtual int Get(std::size_t i, std::uint8_t* out) = 0;
  // The same limited to the indices whose bit is set in `allowed` (256
  // bits); only the first answer is used.
  virtual int GetAllowed(std::size_t i, const std::uint64_t* allowed, std::uint8_t* out) {
    const int n = Get(i, out);
    int kept = 0;
    for (int k = 0; k < n; ++k) {
      if ((allowed[out[k] >> 6] >> (out[k] & 63) & 1u) != 0) out[kept++] = out[k];
    }
    return kept;
  }
};

// Compresses `count` colour indices (each below 1 << min_code_size) and
// appends the packed code stream to `out`. min_code_size is 2..8. The
// encoder keeps its tables between calls so that frames do not reallocate.
class LzwEncoder {
 public:
  LzwEncoder();
  void Encode(const std::uint8_t* indices, std::size_t count, int min_code_size,
              std::vector<std::uint8_t>& out);

  // The same in pieces: Begin, any number of Add calls, Finish.
  void Begin(int min_code_size, std::vector<std::uint8_t>& out);
  void Add(const std::uint8_t* indices, std::size_t count);
  // Lossy Add: where the table has no entry for the current string followed
  // by a pixel's index, the pixel takes the first alternative that has one,
  // which is written back to `indices`.
  void AddApproximate(std::uint8_t* indices, std::size_t count, LzwAlternatives& alternatives);
  // Lossy Add that looks ahead: at every pixel of a string the indices the
  // pixel may take (its own and every alternative) are followed through
  // the table, and the choices that make the longest string are kept, so
  // that fewer codes are written. Costs an alternatives list per pixel.
  void AddSearching(std::uint8_t* indices, std::size_t count, LzwAlternatives& alternatives);
  void Finish();

 private:
  static constexpr int kHashBits = 14;
  static constexpr std::uint32_t kHashSize = 1u << kHashBits;
  void ClearTable();
  void Put(std::uint32_t code);
  bool StaleTable(std::uint64_t position);
  // Once `current`'s code is out and `pixel` starts the next string: the
  // string current + pixel gets the next code (its `key` goes at `slot`),
  // or, with the table full, a table gone stale at `position` is cleared.
  // True when the table was cleared.
  bool GrowTable(std::uint32_t current, std::uint32_t pixel, std::uint32_t key, std::uint32_t slot,
                 std::uint64_t position);
  void Run(std::uint8_t* indices, std::size_t count, LzwAlternatives* alternatives);
  // For AddSearching: the indices pixel `j` (of the current call) may take,
  // its own first; `count` of them.
  const std::uint8_t* Options(const std::uint8_t* indices, std::size_t j, int& count);
  void Explore(std::uint32_t node, std::size_t j, std::size_t end);
  // Search state: the call's indices, alternatives and position, the first
  // pixel of the string being searched, the path tried and the longest
  // found, with its last code.
  const std::uint8_t* search_indices_ = nullptr;
  LzwAlternatives* search_alternatives_ = nullptr;
  std::size_t search_base_ = 0;
  std::vector<std::uint8_t> path_, best_path_;
  std::size_t best_length_ = 0;
  std::uint32_t best_node_ = 0;
  int search_budget_ = 0;
  // Options by pixel, in a ring: kOptionSlots bytes each, the count first.
  static constexpr int kMaxOptions = 7;
  static constexpr int kSearchBudget = 16;
  static constexpr std::size_t kOptionSlots = 8;
  static constexpr std::size_t kOptionRing = 8192;
  std::vector<std::uint8_t> options_;
  std::vector<std::uint64_t> option_pixel_;  // position + 1 of each slot's pixel, 0 none
  static constexpr std::uint32_t kNoCode = 0xFFFFFFFFu;
  // Code of `key` in the table, or kNoCode with `slot` where it would go.
  std::uint32_t Lookup(std::uint32_t key, std::uint32_t& slot) const;
  static constexpr std::uint32_t kWindowCodes = 256;
  static constexpr double kStaleRatio = 0.95;
  std::uint64_t position_ = 0;     // pixels consumed since Begin
  std::uint64_t cycle_start_ = 0;  // position of the last clear code
  std::uint64_t window_start_ = 0;
  std::uint32_t window_codes_ = 0;
  double best_ratio_ = 0;
  bool full_ = false;
  std::vector<std::uint8_t>* out_ = nullptr;
  std::uint64_t bit_buffer_ = 0;
  int bit_count_ = 0;
  std::uint32_t clear_code_ = 0;
  std::uint32_t next_code_ = 0;
  int min_code_size_ = 2;
  int bits_ = 3;
  std::int32_t current_ = -1;  // code of the string matched so far, -1 none
  // Hash slots, 0 when free: key (prefix << 8 | byte) + 1 in the low 20
  // bits, its code in the high 12, so that a probe is one load (the coder
  // waits on every probe's answer before it can make the next). A prefix
  // is at most 4094, so a key fits its 20 bits.
  static constexpr int kKeyBits = 20;
  static constexpr std::uint32_t kKeyMask = (1u << kKeyBits) - 1;
  std::vector<std::uint32_t> entries_;
  // Per code, one bit per pixel index that continues its string in the
  // current table: lets the lossy search skip hash probes that must miss.
  std::vector<std::uint64_t> children_;
  void ForgetChildren(std::uint32_t code) {
    std::uint64_t* row = &children_[static_cast<std::size_t>(code) * 4];
    row[0] = row[1] = row[2] = row[3] = 0;
  }
};

// Decompresses a packed code stream into at most `max_pixels` indices.
// Returns the number of indices produced; stops at the end-of-information
// code, at the end of the data or at the first invalid code.
std::size_t LzwDecode(const std::uint8_t* data, std::size_t size, int min_code_size,
                      std::uint8_t* pixels, std::size_t max_pixels);

// Counts the indices a packed code stream stands for, as LzwDecode would
// produce them, without producing them: the stream comes in pieces of any
// size and nothing grows with it or with the count, so a frame that claims
// billions of pixels costs only the time of reading its codes.
class LzwCounter {
 public:
  // Counts up to `max_indices`; min_code_size as for LzwDecode.
  LzwCounter(int min_code_size, std::uint64_t max_indices);
  void Add(const std::uint8_t* data, std::size_t size);
  // Indices counted so far, at most max_indices.
  std::uint64_t count() const { return count_; }
  // True once the stream ended (its end code or an invalid code) or
  // max_indices were counted: later data is not looked at.
  bool stopped() const { return stopped_; }

 private:
  void Code(int code);

  std::vector<std::uint16_t> length_;  // indices each code stands for
  int min_code_size_;
  int clear_code_;
  int bits_;
  int next_code_;
  int previous_ = -1;
  std::uint32_t buffer_ = 0;
  int filled_ = 0;
  std::uint64_t count_ = 0;
  std::uint64_t max_;
  bool stopped_ = false;
};

}  // namespace framelark
