#include "gif/lzw.h"

#include <algorithm>

namespace framelark {
namespace {

constexpr int kMaxCodeBits = 12;
constexpr int kMaxCodes = 1 << kMaxCodeBits;
// Like most writers, the table is cleared when code 4095 would be assigned,
// so that decoders that stop one code early agree with us.
constexpr int kLastAssignedCode = kMaxCodes - 2;

}  // namespace

LzwEncoder::LzwEncoder()
    : entries_(kHashSize, 0), children_(static_cast<std::size_t>(kMaxCodes) * 4, 0) {}

void LzwEncoder::ClearTable() {
  std::fill(entries_.begin(), entries_.end(), 0u);
  for (std::uint32_t code = 0; code < clear_code_; ++code) ForgetChildren(code);
}

void LzwEncoder::Put(std::uint32_t code) {
  bit_buffer_ |= static_cast<std::uint64_t>(code) << bit_count_;
  bit_count_ += bits_;
  // Four bytes go out at once, once they are whole: one append for about
  // three codes.
  if (bit_count_ >= 32) {
    const auto word = static_cast<std::uint32_t>(bit_buffer_);
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
        static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
    out_->insert(out_->end(), bytes, bytes + 4);
    bit_buffer_ >>= 32;
    bit_count_ -= 32;
  }
}

void LzwEncoder::Begin(int min_code_size, std::vector<std::uint8_t>& out) {
  out_ = &out;
  min_code_size_ = std::clamp(min_code_size, 2, 8);
  clear_code_ = 1u << min_code_size_;
  bits_ = min_code_size_ + 1;
  next_code_ = clear_code_ + 2;
  bit_buffer_ = 0;
  bit_count_ = 0;
  current_ = -1;
  position_ = 0;
  cycle_start_ = 0;
  full_ = false;
  // Positions count from 0 again: options of the last image are stale.
  std::fill(option_pixel_.begin(), option_pixel_.end(), std::uint64_t{0});
  ClearTable();
  Put(clear_code_);
}

void LzwEncoder::Add(const std::uint8_t* indices, std::size_t count) {
  Run(const_cast<std::uint8_t*>(indices), count, nullptr);
}

void LzwEncoder::AddApproximate(std::uint8_t* indices, std::size_t count,
                                LzwAlternatives& alternatives) {
  Run(indices, count, &alternatives);
}

const std::uint8_t* LzwEncoder::Options(const std::uint8_t* indices, std::size_t j, int& count) {
  const std::uint64_t position = position_ + j;
  const std::size_t ring = static_cast<std::size_t>(position & (kOptionRing - 1));
  std::uint8_t* slot = &options_[ring * kOptionSlots];
  if (option_pixel_[ring] != position + 1) {
    const std::uint32_t index_mask = clear_code_ - 1;
    const std::uint8_t own = static_cast<std::uint8_t>(indices[j] & index_mask);
    std::uint8_t others[256];
    const int n = search_alternatives_->Get(static_cast<std::size_t>(position), others);
    int kept = 1;
    slot[1] = own;
    for (int k = 0; k < n && kept < kMaxOptions; ++k) {
      const std::uint8_t other = static_cast<std::uint8_t>(others[k] & index_mask);
      if (other != own) slot[1 + kept++] = other;
    }
    slot[0] = static_cast<std::uint8_t>(kept);
    option_pixel_[ring] = position + 1;
  }
  count = slot[0];
  return slot + 1;
}

// Follows `node` through the table from pixel j (at most to `end`), each
// pixel taking any of its options that the table continues; where several
// do, each is tried while the budget lasts, otherwise the first. The
// longest path found is kept in best_path_.
void LzwEncoder::Explore(std::uint32_t node, std::size_t j, std::size_t end) {
  for (;;) {
    if (j < end) {
      int n = 0;
      const std::uint8_t* options = Options(search_indices_, j, n);
      const std::uint64_t* children = &children_[static_cast<std::size_t>(node) * 4];
      std::uint32_t codes[kMaxOptions];
      std::uint8_t picks[kMaxOptions];
      int found = 0;
      for (int k = 0; k < n; ++k) {
        const std::uint32_t option = options[k];
        if ((children[option >> 6] >> (option & 63) & 1u) == 0) continue;
        std::uint32_t slot;
        const std::uint32_t code = Lookup((node << 8 | option) + 1, slot);
        if (code == kNoCode) continue;
        codes[found] = code;
        picks[found++] = static_cast<std::uint8_t>(option);
        if (search_budget_ <= 0) break;
      }
      if (found == 1 || (found > 1 && search_budget_ <= 0)) {
        path_[j - search_base_] = picks[0];
        node = codes[0];
        ++j;
        continue;
      }
      if (found > 1) {
        for (int k = 0; k < found; ++k) {
          --search_budget_;
          path_[j - search_base_] = picks[k];
          Explore(codes[k], j + 1, end);
        }
        return;
      }
    }
    const std::size_t length = j - search_base_;
    if (length > best_length_) {
      best_length_ = length;
      best_node_ = node;
      best_path_.assign(path_.begin(), path_.begin() + static_cast<std::ptrdiff_t>(length));
    }
    return;
  }
}

void LzwEncoder::AddSearching(std::uint8_t* indices, std::size_t count,
                              LzwAlternatives& alternatives) {
  if (count == 0) return;
  if (options_.empty()) {
    options_.assign(kOptionRing * kOptionSlots, 0);
    option_pixel_.assign(kOptionRing, 0);
    path_.assign(kMaxCodes + 1, 0);
  }
  search_indices_ = indices;
  search_alternatives_ = &alternatives;
  const auto commit = [&](std::size_t at) {
    std::copy(best_path_.begin(), best_path_.begin() + static_cast<std::ptrdiff_t>(best_length_),
              indices + at);
  };
  // The longest string that starts with pixel `at`, whichever of its
  // options it starts with.
  const auto search_root = [&](std::size_t at) {
    search_base_ = at;
    best_length_ = 0;
    search_budget_ = kSearchBudget;
    int n = 0;
    const std::uint8_t* options = Options(indices, at, n);
    for (int k = 0; k < n; ++k) {
      path_[0] = options[k];
      Explore(options[k], at + 1, count);
      --search_budget_;
    }
  };
  std::size_t i = 0;
  std::uint32_t current;
  if (current_ < 0) {
    search_root(0);
    commit(0);
    current = best_node_;
    i = best_length_;
  } else {
    current = static_cast<std::uint32_t>(current_);
  }
  while (i < count) {
    search_base_ = i;
    best_length_ = 0;
    best_node_ = current;
    search_budget_ = kSearchBudget;
    Explore(current, i, count);
    commit(i);
    current = best_node_;
    i += best_length_;
    if (i == count) break;
    // Pixel i continues the string in none of its options: the string's
    // code goes out and pixel i starts the next.
    Put(current);
    search_root(i);
    const std::uint32_t first = best_path_[0];
    std::uint32_t slot;
    const std::uint32_t key = (current << 8 | first) + 1;
    Lookup(key, slot);
    if (GrowTable(current, first, key, slot, position_ + i)) {
      // The path was found in the old table: only its first pixel stands.
      best_length_ = 1;
      best_node_ = first;
    }
    commit(i);
    current = best_node_;
    i += best_length_;
  }
  current_ = static_cast<std::int32_t>(current);
  position_ += count;
}

inline std::uint32_t LzwEncoder::Lookup(std::uint32_t key, std::uint32_t& slot) const {
  slot = (key * 2654435761u) >> (32 - kHashBits);
  for (;;) {
    const std::uint32_t entry = entries_[slot];
    if ((entry & kKeyMask) == key) return entry >> kKeyBits;
    if (entry == 0) return kNoCode;
    slot = (slot + 1) & (kHashSize - 1);
  }
}

void LzwEncoder::Run(std::uint8_t* indices, std::size_t count, LzwAlternatives* alternatives) {
  if (count == 0) return;
  const std::uint32_t index_mask = clear_code_ - 1;
  std::size_t i = 0;
  if (current_ < 0) current_ = indices[i++] & index_mask;
  std::uint32_t current = static_cast<std::uint32_t>(current_);
  std::uint8_t options[256];
  for (; i < count; ++i) {
    const std::uint32_t pixel = indices[i] & index_mask;
    const std::uint32_t key = (current << 8 | pixel) + 1;
    std::uint32_t slot;
    std::uint32_t code = Lookup(key, slot);
    const std::uint64_t* children = &children_[static_cast<std::size_t>(current) * 4];
    // A string that no pixel continues (most codes of a full table on a
    // photo) has no alternative to offer.
    if (code == kNoCode && alternatives != nullptr &&
        (children[0] | children[1] | children[2] | children[3]) != 0) {
      const int n = alternatives->GetAllowed(position_ + i, children, options);
      for (int k = 0; k < n; ++k) {
        std::uint32_t ignored;
        const std::uint32_t other = options[k] & index_mask;
        if ((children[other >> 6] >> (other & 63) & 1u) == 0) continue;
        code = Lookup((current << 8 | other) + 1, ignored);
        if (code != kNoCode) {
          indices[i] = static_cast<std::uint8_t>(other);
          break;
        }
      }
    }
    if (code != kNoCode) {
      current = code;
      continue;
    }
    Put(current);
    GrowTable(current, pixel, key, slot, position_ + i);
    current = pixel;
  }
  current_ = static_cast<std::int32_t>(current);
  position_ += count;
}

bool LzwEncoder::GrowTable(std::uint32_t current, std::uint32_t pixel, std::uint32_t key,
                           std::uint32_t slot, std::uint64_t position) {
  if (next_code_ <= static_cast<std::uint32_t>(kLastAssignedCode)) {
    entries_[slot] = next_code_ << kKeyBits | key;
    children_[static_cast<std::size_t>(current) * 4 + (pixel >> 6)] |= std::uint64_t{1}
                                                                       << (pixel & 63);
    ForgetChildren(next_code_);
    ++next_code_;
    if (next_code_ > (1u << bits_) && bits_ < kMaxCodeBits) ++bits_;
    return false;
  }
  if (!StaleTable(position)) return false;
  Put(clear_code_);
  bits_ = min_code_size_ + 1;
  next_code_ = clear_code_ + 2;
  ClearTable();
  return true;
}

// With a full table the encoder goes on with it as long as it serves (a
// screen's strings stay useful far longer than one table's fill), and
// clears once the pixels per code over a window of codes fall well below
// what the table gave so far.
bool LzwEncoder::StaleTable(std::uint64_t position) {
  if (!full_) {
    full_ = true;
    window_start_ = position;
    window_codes_ = 0;
    best_ratio_ = static_cast<double>(position - cycle_start_) / (next_code_ - clear_code_ - 2);
  }
  if (++window_codes_ < kWindowCodes) return false;
  const double ratio = static_cast<double>(position - window_start_) / window_codes_;
  window_start_ = position;
  window_codes_ = 0;
  if (ratio >= best_ratio_ * kStaleRatio) {
    best_ratio_ = std::max(best_ratio_, ratio);
    return false;
  }
  full_ = false;
  cycle_start_ = position;
  return true;
}

void LzwEncoder::Finish() {
  if (current_ >= 0) {
    Put(static_cast<std::uint32_t>(current_));
    // The decoder adds a table entry for this last code too, which may
    // widen the end code.
    if (next_code_ <= static_cast<std::uint32_t>(kLastAssignedCode)) {
      ++next_code_;
      if (next_code_ > (1u << bits_) && bits_ < kMaxCodeBits) ++bits_;
    }
  }
  Put(clear_code_ + 1);
  // The bytes still held, the last one filled up with zero bits.
  for (; bit_count_ > 0; bit_count_ -= 8) {
    out_->push_back(static_cast<std::uint8_t>(bit_buffer_));
    bit_buffer_ >>= 8;
  }
  bit_buffer_ = 0;
  bit_count_ = 0;
  current_ = -1;
}

void LzwEncoder::Encode(const std::uint8_t* indices, std::size_t count, int min_code_size,
                        std::vector<std::uint8_t>& out) {
  Begin(min_code_size, out);
  Add(indices, count);
  Finish();
}

std::size_t LzwDecode(const std::uint8_t* data, std::size_t size, int min_code_size,
                      std::uint8_t* pixels, std::size_t max_pixels) {
  if (min_code_size < 1 || min_code_size > 11 || data == nullptr) return 0;
  const int clear_code = 1 << min_code_size;
  const int end_code = clear_code + 1;
  std::vector<std::uint16_t> prefix(kMaxCodes);
  std::vector<std::uint8_t> suffix(kMaxCodes);
  std::vector<std::uint8_t> first(kMaxCodes);
  std::vector<std::uint16_t> length(kMaxCodes);
  for (int c = 0; c < clear_code && c < kMaxCodes; ++c) {
    suffix[c] = static_cast<std::uint8_t>(c);
    first[c] = static_cast<std::uint8_t>(c);
    length[c] = 1;
  }
  int bits = min_code_size + 1;
  int next_code = end_code + 1;
  int previous = -1;
  std::size_t produced = 0;
  std::uint32_t buffer = 0;
  int filled = 0;
  std::size_t pos = 0;
  while (produced < max_pixels) {
    while (filled < bits && pos < size) {
      buffer |= static_cast<std::uint32_t>(data[pos++]) << filled;
      filled += 8;
    }
    if (filled < bits) break;
    const int code = static_cast<int>(buffer & ((1u << bits) - 1));
    buffer >>= bits;
    filled -= bits;
    if (code == clear_code) {
      bits = min_code_size + 1;
      next_code = end_code + 1;
      previous = -1;
      continue;
    }
    if (code == end_code) break;
    int emit;  // the code whose string goes out now
    if (previous < 0) {
      if (code >= clear_code) break;  // first code after a clear must be a colour
      emit = code;
    } else if (code < next_code) {
      emit = code;
      if (next_code < kMaxCodes) {
        prefix[next_code] = static_cast<std::uint16_t>(previous);
        suffix[next_code] = first[code];
        first[next_code] = first[previous];
        length[next_code] = static_cast<std::uint16_t>(length[previous] + 1);
        ++next_code;
      }
    } else if (code == next_code && next_code < kMaxCodes) {
      prefix[next_code] = static_cast<std::uint16_t>(previous);
      suffix[next_code] = first[previous];
      first[next_code] = first[previous];
      length[next_code] = static_cast<std::uint16_t>(length[previous] + 1);
      emit = next_code;
      ++next_code;
    } else {
      break;  // a code the table does not hold yet
    }
    if (next_code >= (1 << bits) && bits < kMaxCodeBits) ++bits;
    // Write the string backwards, cut to the space left.
    const std::size_t len = length[emit];
    const std::size_t room = max_pixels - produced;
    int c = emit;
    for (std::size_t i = len; i-- > 0;) {
      if (i < room) pixels[produced + i] = suffix[c];
      c = prefix[c];
    }
    produced += std::min(len, room);
    previous = emit;
  }
  return produced;
}

LzwCounter::LzwCounter(int min_code_size, std::uint64_t max_indices)
    : length_(kMaxCodes, 1),
      min_code_size_(min_code_size),
      clear_code_(1 << std::clamp(min_code_size, 1, 11)),
      bits_(min_code_size + 1),
      next_code_(clear_code_ + 2),
      max_(max_indices) {
  stopped_ = min_code_size < 1 || min_code_size > 11 || max_indices == 0;
}

void LzwCounter::Add(const std::uint8_t* data, std::size_t size) {
  for (std::size_t pos = 0; pos < size && !stopped_;) {
    while (filled_ < bits_ && pos < size) {
      buffer_ |= static_cast<std::uint32_t>(data[pos++]) << filled_;
      filled_ += 8;
    }
    while (filled_ >= bits_ && !stopped_) {
      const int code = static_cast<int>(buffer_ & ((1u << bits_) - 1));
      buffer_ >>= bits_;
      filled_ -= bits_;
      Code(code);
    }
  }
}

// The table steps of LzwDecode, keeping only each code's length.
void LzwCounter::Code(int code) {
  if (code == clear_code_) {
    bits_ = min_code_size_ + 1;
    next_code_ = clear_code_ + 2;
    previous_ = -1;
    return;
  }
  int emit;
  if (code == clear_code_ + 1) {
    stopped_ = true;
    return;
  }
  if (previous_ < 0) {
    if (code >= clear_code_) {
      stopped_ = true;
      return;
    }
    emit = code;
  } else if (code < next_code_ || (code == next_code_ && next_code_ < kMaxCodes)) {
    emit = code;
    if (next_code_ < kMaxCodes) {
      length_[static_cast<std::size_t>(next_code_)] =
          static_cast<std::uint16_t>(length_[static_cast<std::size_t>(previous_)] + 1);
      ++next_code_;
    }
  } else {
    stopped_ = true;
    return;
  }
  if (next_code_ >= (1 << bits_) && bits_ < kMaxCodeBits) ++bits_;
  count_ += std::min<std::uint64_t>(length_[static_cast<std::size_t>(emit)], max_ - count_);
  previous_ = emit;
  if (count_ >= max_) stopped_ = true;
}

}  // namespace framelark
