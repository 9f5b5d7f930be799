#include "gif/remap.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "gif/vector_path.h"

namespace framelark {

void NearestColor::Reset(const ColorTable& palette) {
  for (const std::uint32_t cell : built_) cell_start_[cell] = kUnbuilt;
  for (const std::uint32_t cell : near_built_) near_[cell] = kNearUnknown;
  near_built_.clear();
  std::fill(cache_key_.begin(), cache_key_.end(), 0u);
  built_.clear();
  candidates_.clear();
  bounds_.clear();
  colors_.clear();
  sorted_.clear();
  sorted_.reserve(palette.size());
  for (std::size_t i = 0; i < palette.size() && i < 256; ++i) {
    const std::uint32_t c = palette[i];
    const int r = static_cast<int>((c >> 16) & 0xFF), g = static_cast<int>((c >> 8) & 0xFF);
    const int b = static_cast<int>(c & 0xFF);
    colors_.push_back({r, g, b});
    sorted_.push_back({r, g, b, static_cast<int>(i)});
  }
  if (colors_.empty()) {
    colors_.push_back({0, 0, 0});
    sorted_.push_back({0, 0, 0, 0});
  }
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [](const Entry& a, const Entry& b) { return a.g < b.g; });
  vector_ = VectorPathEnabled();
  // By green as sorted_, eight to a group; the rest of the last group lies
  // far outside the colour cube, where it neither bounds a cell nor is
  // listed.
  const std::size_t lanes = (sorted_.size() + 7) / 8 * 8;
  lanes_r_.assign(lanes, kFarLane);
  lanes_g_.assign(lanes, kFarLane);
  lanes_b_.assign(lanes, kFarLane);
  for (std::size_t i = 0; i < sorted_.size(); ++i) {
    lanes_r_[i] = static_cast<std::int16_t>(sorted_[i].r);
    lanes_g_[i] = static_cast<std::int16_t>(sorted_[i].g);
    lanes_b_[i] = static_cast<std::int16_t>(sorted_[i].b);
  }
}

namespace {
std::atomic<bool> vector_path{true};
}  // namespace

bool VectorPathEnabled() { return FRAMELARK_SSE2 && vector_path.load(std::memory_order_relaxed); }

void EnableVectorPath(bool enabled) { vector_path.store(enabled, std::memory_order_relaxed); }

// The cell is the box lo .. lo + 7 per channel. A palette colour can be
// nearest to some point of it only if its least distance to the box is at
// most the smallest largest distance of any colour to the box. Both forms
// below list the same colours: the plain one walks the palette by green
// outwards from the box and stops where green alone is too far, which
// skips only colours that could neither lower the bound nor be listed.
int NearestColor::CellCandidatesPlain(const int lo[3], std::uint8_t* list) const {
  const auto least = [](int v, int a) {
    const int d = v < a ? a - v : (v > a + 7 ? v - a - 7 : 0);
    return d * d;
  };
  const auto largest = [](int v, int a) {
    const int d = std::max(std::abs(v - a), std::abs(v - a - 7));
    return d * d;
  };
  const int n = static_cast<int>(sorted_.size());
  const int middle =
      static_cast<int>(std::lower_bound(sorted_.begin(), sorted_.end(), lo[1],
                                        [](const Entry& e, int value) { return e.g < value; }) -
                       sorted_.begin());
  int bound = 1 << 30;
  const auto tighten = [&](const Entry& e) {
    bound = std::min(bound, largest(e.r, lo[0]) + largest(e.g, lo[1]) + largest(e.b, lo[2]));
  };
  for (int k = middle; k < n && least(sorted_[k].g, lo[1]) <= bound; ++k) tighten(sorted_[k]);
  for (int k = middle - 1; k >= 0 && least(sorted_[k].g, lo[1]) <= bound; --k) {
    tighten(sorted_[k]);
  }
  int count = 0;
  const auto consider = [&](const Entry& e) {
    if (least(e.r, lo[0]) + least(e.g, lo[1]) + least(e.b, lo[2]) <= bound) {
      list[count++] = static_cast<std::uint8_t>(e.index);
    }
  };
  for (int k = middle; k < n && least(sorted_[k].g, lo[1]) <= bound; ++k) consider(sorted_[k]);
  for (int k = middle - 1; k >= 0 && least(sorted_[k].g, lo[1]) <= bound; --k) {
    consider(sorted_[k]);
  }
  return count;
}

#if FRAMELARK_SSE2
namespace {

// Squared sums of three channels of 16-bit lanes, eight colours: the first
// four in `low`, the other four in `high`, as 32-bit lanes.
inline void SquareSums(__m128i r, __m128i g, __m128i b, __m128i& low, __m128i& high) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i rg_low = _mm_unpacklo_epi16(r, g), rg_high = _mm_unpackhi_epi16(r, g);
  const __m128i b_low = _mm_unpacklo_epi16(b, zero), b_high = _mm_unpackhi_epi16(b, zero);
  low = _mm_add_epi32(_mm_madd_epi16(rg_low, rg_low), _mm_madd_epi16(b_low, b_low));
  high = _mm_add_epi32(_mm_madd_epi16(rg_high, rg_high), _mm_madd_epi16(b_high, b_high));
}

inline __m128i Min32(__m128i a, __m128i b) {
  const __m128i less = _mm_cmplt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(less, a), _mm_andnot_si128(less, b));
}

}  // namespace

// The palette by green, eight colours at a time in 16-bit lanes: from the
// group that holds the box's green outwards, as far as green alone may be
// near enough (a group reaching past that only adds colours that neither
// lower the bound nor are listed).
int NearestColor::CellCandidatesSse2(const int lo[3], std::uint8_t* list) const {
  const __m128i low_r = _mm_set1_epi16(static_cast<short>(lo[0]));
  const __m128i low_g = _mm_set1_epi16(static_cast<short>(lo[1]));
  const __m128i low_b = _mm_set1_epi16(static_cast<short>(lo[2]));
  const __m128i seven = _mm_set1_epi16(7);
  const __m128i high_r = _mm_add_epi16(low_r, seven), high_g = _mm_add_epi16(low_g, seven);
  const __m128i high_b = _mm_add_epi16(low_b, seven);
  const __m128i zero = _mm_setzero_si128();
  const int n = static_cast<int>(sorted_.size());
  const int groups = static_cast<int>(lanes_g_.size() / 8);
  const int middle =
      static_cast<int>(std::lower_bound(sorted_.begin(), sorted_.end(), lo[1],
                                        [](const Entry& e, int value) { return e.g < value; }) -
                       sorted_.begin());
  const int middle_group = std::min(middle / 8, groups - 1);
  const auto load = [](const std::vector<std::int16_t>& lanes, int group) {
    return _mm_loadu_si128(
        reinterpret_cast<const __m128i*>(&lanes[static_cast<std::size_t>(group) * 8]));
  };
  const auto green_least = [&](int k) {
    const int g = sorted_[static_cast<std::size_t>(k)].g;
    const int d = g < lo[1] ? lo[1] - g : (g > lo[1] + 7 ? g - lo[1] - 7 : 0);
    return d * d;
  };
  // Largest distance per channel: max(v - lo, lo + 7 - v).
  const auto largest = [&](int group) {
    const __m128i r = load(lanes_r_, group), g = load(lanes_g_, group), b = load(lanes_b_, group);
    const __m128i dr = _mm_max_epi16(_mm_sub_epi16(r, low_r), _mm_sub_epi16(high_r, r));
    const __m128i dg = _mm_max_epi16(_mm_sub_epi16(g, low_g), _mm_sub_epi16(high_g, g));
    const __m128i db = _mm_max_epi16(_mm_sub_epi16(b, low_b), _mm_sub_epi16(high_b, b));
    __m128i low, high;
    SquareSums(dr, dg, db, low, high);
    __m128i m = Min32(low, high);
    m = Min32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = Min32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(m);
  };
  int bound = largest(middle_group);
  int up = middle_group + 1;  // first group above the walk
  for (; up < groups && green_least(up * 8) <= bound; ++up) bound = std::min(bound, largest(up));
  int down = middle_group - 1;  // last group below it
  for (; down >= 0 && green_least(down * 8 + 7) <= bound; --down) {
    bound = std::min(bound, largest(down));
  }
  // Least distance per channel: max(0, lo - v, v - lo - 7).
  const __m128i bounds = _mm_set1_epi32(bound);
  int count = 0;
  for (int group = down + 1; group < up; ++group) {
    if (group < middle_group && green_least(group * 8 + 7) > bound) continue;
    if (group > middle_group && green_least(group * 8) > bound) break;
    const __m128i r = load(lanes_r_, group), g = load(lanes_g_, group), b = load(lanes_b_, group);
    const __m128i dr =
        _mm_max_epi16(zero, _mm_max_epi16(_mm_sub_epi16(low_r, r), _mm_sub_epi16(r, high_r)));
    const __m128i dg =
        _mm_max_epi16(zero, _mm_max_epi16(_mm_sub_epi16(low_g, g), _mm_sub_epi16(g, high_g)));
    const __m128i db =
        _mm_max_epi16(zero, _mm_max_epi16(_mm_sub_epi16(low_b, b), _mm_sub_epi16(b, high_b)));
    __m128i low, high;
    SquareSums(dr, dg, db, low, high);
    const __m128i over =
        _mm_packs_epi32(_mm_cmpgt_epi32(low, bounds), _mm_cmpgt_epi32(high, bounds));
    unsigned listed = ~static_cast<unsigned>(_mm_movemask_epi8(over)) & 0xFFFFu;
    while (listed != 0) {
      const int k = group * 8 + __builtin_ctz(listed) / 2;
      listed &= listed - 1;
      listed &= listed - 1;
      if (k < n)
        list[count++] = static_cast<std::uint8_t>(sorted_[static_cast<std::size_t>(k)].index);
    }
  }
  return count;
}
#endif

int NearestColor::MakeList(std::uint32_t cell, std::uint8_t* indices, std::uint32_t* least) const {
  const int lo[3] = {static_cast<int>(cell >> 10) * 8, static_cast<int>((cell >> 5) & 0x1F) * 8,
                     static_cast<int>(cell & 0x1F) * 8};
  std::uint8_t list[256];
#if FRAMELARK_SSE2
  const int count = vector_ ? CellCandidatesSse2(lo, list) : CellCandidatesPlain(lo, list);
#else
  const int count = CellCandidatesPlain(lo, list);
#endif
  // Ordered by distance from the cell's centre, each with a lower bound of
  // its distance to any point of the cell (centre distance less the half
  // diagonal), so that a search can stop once no later one can be closer.
  std::pair<double, std::uint8_t> order[256];
  for (int k = 0; k < count; ++k) {
    const Color& e = colors_[list[k]];
    const double dr = e.r - (lo[0] + 3.5), dg = e.g - (lo[1] + 3.5), db = e.b - (lo[2] + 3.5);
    order[k] = {std::sqrt(dr * dr + dg * dg + db * db), list[k]};
  }
  std::sort(order, order + count);
  const double half_diagonal = 3.5 * std::sqrt(3.0) + 1e-9;
  for (int k = 0; k < count; ++k) {
    indices[k] = order[k].second;
    const double lower = std::floor(std::max(0.0, order[k].first - half_diagonal));
    least[k] = static_cast<std::uint32_t>(lower * lower);
  }
  return count;
}

std::uint32_t NearestColor::Append(std::uint32_t cell, const std::uint8_t* indices,
                                   const std::uint32_t* least, int count) {
  const std::uint32_t start = static_cast<std::uint32_t>(candidates_.size());
  candidates_.push_back(static_cast<std::uint8_t>(count));
  bounds_.push_back(0);
  candidates_.insert(candidates_.end(), indices, indices + count);
  bounds_.insert(bounds_.end(), least, least + count);
  cell_start_[cell] = start;
  built_.push_back(cell);
  return start;
}

std::uint32_t NearestColor::BuildCell(std::uint32_t cell) {
  std::uint8_t indices[256];
  std::uint32_t least[256];
  const int count = MakeList(cell, indices, least);
  return Append(cell, indices, least, count);
}

void NearestColor::ListWanted(const std::vector<std::uint32_t>& wanted, int threads) {
  struct Part {
    std::vector<std::uint8_t> indices;
    std::vector<std::uint32_t> least;
    std::vector<int> counts;
  };
  std::vector<Part> parts(static_cast<std::size_t>(threads));
  try {
    RunOnThreads(threads, [&](int k, int n) {
      Part& part = parts[static_cast<std::size_t>(k)];
      const std::size_t first = wanted.size() * static_cast<std::size_t>(k) / n;
      const std::size_t end = wanted.size() * static_cast<std::size_t>(k + 1) / n;
      std::uint8_t indices[256];
      std::uint32_t least[256];
      for (std::size_t i = first; i < end; ++i) {
        const int count = MakeList(wanted[i], indices, least);
        part.indices.insert(part.indices.end(), indices, indices + count);
        part.least.insert(part.least.end(), least, least + count);
        part.counts.push_back(count);
      }
    });
  } catch (...) {
    for (const std::uint32_t cell : wanted) cell_start_[cell] = kUnbuilt;
    throw;
  }
  // In the order asked, whichever thread made them.
  std::size_t i = 0;
  for (const Part& part : parts) {
    std::size_t at = 0;
    for (const int count : part.counts) {
      Append(wanted[i++], part.indices.data() + at, part.least.data() + at, count);
      at += static_cast<std::size_t>(count);
    }
  }
  // Cells of a part whose thread did not run are made when asked.
  for (; i < wanted.size(); ++i) cell_start_[wanted[i]] = kUnbuilt;
}

int NearestColor::Search(int r, int g, int b) const {
  const int n = static_cast<int>(sorted_.size());
  if (n == 0) return 0;
  int hi =
      static_cast<int>(std::lower_bound(sorted_.begin(), sorted_.end(), g,
                                        [](const Entry& e, int value) { return e.g < value; }) -
                       sorted_.begin());
  int lo = hi - 1;
  int best = INT_MAX;
  int best_index = sorted_[std::min(hi, n - 1)].index;
  while (lo >= 0 || hi < n) {
    if (hi < n) {
      const Entry& e = sorted_[hi];
      const int dg = e.g - g;
      if (dg * dg > best) {
        hi = n;
      } else {
        const int d = (e.r - r) * (e.r - r) + dg * dg + (e.b - b) * (e.b - b);
        if (d < best || (d == best && e.index < best_index)) {
          best = d;
          best_index = e.index;
        }
        ++hi;
      }
    }
    if (lo >= 0) {
      const Entry& e = sorted_[lo];
      const int dg = g - e.g;
      if (dg * dg > best) {
        lo = -1;
      } else {
        const int d = (e.r - r) * (e.r - r) + dg * dg + (e.b - b) * (e.b - b);
        if (d < best || (d == best && e.index < best_index)) {
          best = d;
          best_index = e.index;
        }
        --lo;
      }
    }
  }
  return best_index;
}

void PixelMarks::Reset(int width, int height, bool value) {
  words_per_row_ = (static_cast<std::size_t>(width) + 63) / 64;
  words_.assign(words_per_row_ * static_cast<std::size_t>(height), value ? ~std::uint64_t{0} : 0);
}

void PixelMarks::Resize(int width, int height) {
  words_per_row_ = (static_cast<std::size_t>(width) + 63) / 64;
  words_.resize(words_per_row_ * static_cast<std::size_t>(height));
}

void PixelMarks::Release() {
  words_per_row_ = 0;
  std::vector<std::uint64_t>().swap(words_);
}

void PixelMarks::SetRange(int y, int from, int to) {
  while (from < to && (from & 63) != 0) Set(from++, y, true);
  for (; from + 64 <= to; from += 64) Word(from, y) = ~std::uint64_t{0};
  while (from < to) Set(from++, y, true);
}

bool PixelMarks::AllMarked(int y, int from, int to) const {
  while (from < to) {
    const int bits = std::min(64 - (from & 63), to - from);
    const std::uint64_t want = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    if (((Word(from, y) >> (from & 63)) & want) != want) return false;
    from += bits;
  }
  return true;
}

int PixelMarks::NextMarked(int y, int from, int to) const {
  while (from < to) {
    const std::uint64_t word = Word(from, y) >> (from & 63);
    if (word != 0) {
      int x = from;
      for (std::uint64_t w = word; (w & 1u) == 0; w >>= 1) ++x;
      return std::min(x, to);
    }
    from = (from | 63) + 1;
  }
  return to;
}

void RemapExact(const std::uint32_t* pixels, const std::uint8_t* changed,
                const RectMarks* shown_exact, std::size_t count, const ExactPalette& palette,
                int transparent, std::uint8_t* indices) {
  int previous = -1;
  std::uint32_t last_color = 0;
  int last_index = -1;
  // Where pixel i lies in the marks' picture.
  int mark_x = shown_exact != nullptr ? shown_exact->x : 0;
  int mark_y = shown_exact != nullptr ? shown_exact->y : 0;
  const int mark_end = shown_exact != nullptr ? shown_exact->x + shown_exact->width : 1;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t c = pixels[i];
    int index;
    if (transparent >= 0 && changed != nullptr && changed[i] == 0) {
      index = transparent;
      if (previous != transparent && shown_exact != nullptr &&
          shown_exact->marks->Get(mark_x, mark_y)) {
        const int own = c == last_color && last_index >= 0 ? last_index : palette.IndexOf(c);
        if (own >= 0 && own == previous) index = own;
      }
    } else {
      if (c != last_color || last_index < 0) {
        last_color = c;
        last_index = palette.IndexOf(c);
      }
      index = last_index < 0 ? 0 : last_index;
    }
    indices[i] = static_cast<std::uint8_t>(index);
    previous = index;
    if (shown_exact != nullptr && ++mark_x == mark_end) {
      mark_x = shown_exact->x;
      ++mark_y;
    }
  }
}

namespace {

// The free pixels first .. last - 1 (each may be transparent or its own
// colour) between pixels whose index is fixed: `left` and `right` are those
// indices, or -1 at the ends of the picture.
void ChooseRun(const std::uint8_t* own, std::size_t first, std::size_t last, int left, int right,
               std::uint32_t t, std::uint8_t* indices, std::vector<std::uint8_t>& choice) {
  // Shortest path over two states per pixel, the number of index changes
  // being the length: state 0 transparency, state 1 the own colour.
  // choice[k] bit s tells the state of pixel first + k - 1 on the best path
  // that puts pixel first + k in state s.
  if (choice.size() < last - first) choice.resize(last - first);
  std::uint8_t* const c = choice.data() - first;  // indexed by pixel
  const auto differs = [](std::uint32_t a, int b) {
    return b >= 0 && a != static_cast<std::uint32_t>(b) ? 1u : 0u;
  };
  std::uint32_t value1 = own[first];
  std::uint32_t cost0 = differs(t, left), cost1 = differs(value1, left);
  for (std::size_t i = first + 1; i < last; ++i) {
    const std::uint32_t v1 = own[i];
    // Own colour first on a tie, so that the path stays opaque.
    const std::uint32_t from1 = cost1 + (value1 != t ? 1u : 0u);
    const bool zero_from_one = from1 <= cost0;
    const std::uint32_t stay = cost1 + (value1 != v1 ? 1u : 0u);
    const std::uint32_t cross = cost0 + (t != v1 ? 1u : 0u);
    const bool one_from_one = stay <= cross;
    c[i] = static_cast<std::uint8_t>((zero_from_one ? 1u : 0u) | (one_from_one ? 2u : 0u));
    const std::uint32_t next0 = zero_from_one ? from1 : cost0;
    const std::uint32_t next1 = one_from_one ? stay : cross;
    if (next0 == cost0 && next1 == cost1 && v1 == value1) {
      // A step that changed nothing repeats itself over the rest of a run
      // of one colour (a background): the same choice all along.
      std::size_t end = i + 1;
      while (end < last && own[end] == own[i]) ++end;
      std::memset(c + i + 1, c[i], end - i - 1);
      i = end - 1;
    }
    cost0 = next0;
    cost1 = next1;
    value1 = v1;
  }
  cost0 += differs(t, right);
  cost1 += differs(value1, right);
  int state = cost1 <= cost0 ? 1 : 0;
  for (std::size_t i = last; i-- > first;) {
    indices[i] = static_cast<std::uint8_t>(state == 1 ? own[i] : t);
    if (i > first) state = (c[i] >> state) & 1;
  }
}

}  // namespace

void ChooseUnchanged(const std::uint8_t* changed, const std::uint8_t* own, std::size_t count,
                     int transparent, std::uint8_t* indices, std::vector<std::uint8_t>& choice) {
  if (count == 0 || transparent < 0 || transparent > 255) return;
  const std::uint32_t t = static_cast<std::uint32_t>(transparent);
  // Only the runs of pixels that may keep their own colour are chosen;
  // every other index is fixed already.
  const auto free = [&](std::size_t i) {
    return (changed == nullptr || changed[i] == 0) && own[i] != t;
  };
  const std::uint64_t none = 0x0101010101010101ull * t;
  std::size_t i = 0;
  while (i < count) {
    // Most pixels of a large rectangle usually have no own colour: skip
    // them eight at a time.
    while (i + 8 <= count) {
      std::uint64_t eight;
      std::memcpy(&eight, own + i, sizeof eight);
      if (eight != none) break;
      i += 8;
    }
    if (i == count) break;
    if (!free(i)) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < count && free(end)) ++end;
    ChooseRun(own, i, end, i > 0 ? indices[i - 1] : -1, end < count ? indices[end] : -1, t, indices,
              choice);
    i = end;
  }
}

namespace {

// Whether a 3 x 3 window holds a step between neighbouring pixels, and
// whether one of its steps is sharp: one bit each, so that the window's
// answer is the OR of its pixels'.
constexpr std::uint8_t kStep = 1;
constexpr std::uint8_t kSharpStep = 2;
// A step of more than this many levels in a channel is sharp.
constexpr int kSharpEdge = 40;

// A colour's channels in 16-bit lanes, so that differences of two colours
// are taken for all three at once.
inline std::uint64_t Lanes(std::uint32_t c) {
  return (c & 0xFFu) | (static_cast<std::uint64_t>(c & 0xFF00u) << 8) |
         (static_cast<std::uint64_t>(c & 0xFF0000u) << 16);
}

inline std::uint8_t StepBits(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kLane = 0x000100010001ull;
  constexpr std::uint64_t kTop = 0x8000 * kLane;
  // Each lane 255 + a - b, from 0 to 510: no lane borrows from the next.
  const std::uint64_t d = a + 255 * kLane - b;
  // The top bit of a lane is set once it passes 255 + kSharpEdge, or stays
  // clear while it is below 255 - kSharpEdge.
  const std::uint64_t up = d + (0x8000 - 256 - kSharpEdge) * kLane;
  const std::uint64_t down = d + (0x8000 - 255 + kSharpEdge) * kLane;
  const std::uint8_t sharp = ((up | ~down) & kTop) != 0 ? kSharpStep : 0;
  return static_cast<std::uint8_t>((a != b ? kStep : 0) | sharp);
}

// For one row, given as Lanes: the step bits of each pixel with its right
// and lower neighbours (`below` null on the last row), ORed with those of
// the pixels left and right of it, in `out`. The row below's Lanes go to
// `below_lanes`. `edge` (width + 2) is working storage.
void StepRow(const std::uint64_t* row, const std::uint32_t* below, int width,
             std::uint64_t* below_lanes, std::uint8_t* edge, std::uint8_t* out) {
  const int last = width - 1;
  std::uint8_t* e = edge + 1;  // e[-1] and e[width] stay 0
  if (below != nullptr) {
    for (int x = 0; x < last; ++x) {
      const std::uint64_t b = Lanes(below[x]);
      below_lanes[x] = b;
      e[x] = StepBits(row[x], row[x + 1]) | StepBits(row[x], b);
    }
    below_lanes[last] = Lanes(below[last]);
    e[last] = StepBits(row[last], below_lanes[last]);
  } else {
    for (int x = 0; x < last; ++x) e[x] = StepBits(row[x], row[x + 1]);
    e[last] = 0;
  }
  for (int x = 0; x < width; ++x) out[x] = e[x - 1] | e[x] | e[x + 1];
}

// Mask rows first .. end - 1: 1 where the 3 x 3 window around the pixel
// has a step and no sharp one.
// The walk of a band of rows both forms share: each row's steps are made
// once, by step_row(y, edge, out) into `out` (`edge` is scratch of width + 2
// bytes), and row y's mask words from the steps of rows y - 1, y and y + 1,
// by mark_row(up, middle, down, words) on words cleared beforehand.
template <typename StepRowFn, typename MarkRowFn>
void WalkMaskRows(int width, int height, int first, int end, PixelMarks& mask, StepRowFn step_row,
                  MarkRowFn mark_row) {
  const std::size_t w = static_cast<std::size_t>(width);
  std::vector<std::uint8_t> rows(4 * w + 2, 0);
  std::uint8_t* edge = rows.data();
  std::uint8_t* up = edge + w + 2;  // row y - 1 (nothing above the picture)
  std::uint8_t* middle = up + w;
  std::uint8_t* down = middle + w;
  if (first > 0) step_row(first - 1, edge, up);
  step_row(first, edge, middle);
  for (int y = first; y < end; ++y) {
    if (y + 1 < height) {
      step_row(y + 1, edge, down);
    } else {
      std::fill(down, down + w, std::uint8_t{0});
    }
    std::uint64_t* m = mask.RowWords(y);
    std::fill(m, m + mask.words_per_row(), std::uint64_t{0});
    mark_row(up, middle, down, m);
    std::swap(up, middle);
    std::swap(middle, down);
  }
}

// Marks pixels from..width - 1 of a row whose 3 x 3 window holds steps and
// no sharp one.
void MarkSteps(const std::uint8_t* up, const std::uint8_t* middle, const std::uint8_t* down,
               std::size_t from, std::size_t width, std::uint64_t* m) {
  for (std::size_t x = from; x < width; ++x) {
    if ((up[x] | middle[x] | down[x]) == kStep) m[x >> 6] |= std::uint64_t{1} << (x & 63);
  }
}

void DitherMaskRows(const std::uint32_t* pixels, int width, int height, int first, int end,
                    PixelMarks& mask) {
  const std::size_t w = static_cast<std::size_t>(width);
  std::vector<std::uint64_t> lanes(w), below_lanes(w);
  const int start = first > 0 ? first - 1 : first;
  const std::uint32_t* start_row = pixels + static_cast<std::size_t>(start) * w;
  for (std::size_t x = 0; x < w; ++x) lanes[x] = Lanes(start_row[x]);
  // Rows are stepped in order, each leaving the next one's Lanes.
  WalkMaskRows(
      width, height, first, end, mask,
      [&](int y, std::uint8_t* edge, std::uint8_t* out) {
        const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * w;
        StepRow(lanes.data(), y + 1 < height ? row + w : nullptr, width, below_lanes.data(), edge,
                out);
        lanes.swap(below_lanes);
      },
      [&](const std::uint8_t* up, const std::uint8_t* middle, const std::uint8_t* down,
          std::uint64_t* m) { MarkSteps(up, middle, down, 0, w, m); });
}

#if FRAMELARK_SSE2
// StepBits of four pixels with four others, read as they lie: the bits in
// the low byte of each 32-bit lane.
inline __m128i StepBits4(__m128i a, __m128i b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i d = _mm_and_si128(_mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)),
                                  _mm_set1_epi32(0x00FFFFFF));
  const __m128i same = _mm_cmpeq_epi32(d, zero);
  const __m128i gentle =
      _mm_cmpeq_epi32(_mm_subs_epu8(d, _mm_set1_epi8(static_cast<char>(kSharpEdge))), zero);
  return _mm_or_si128(_mm_andnot_si128(same, _mm_set1_epi32(kStep)),
                      _mm_andnot_si128(gentle, _mm_set1_epi32(kSharpStep)));
}

inline __m128i Load4(const std::uint32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// StepRow on the pixels themselves, sixteen at a time.
void StepRowSse2(const std::uint32_t* row, const std::uint32_t* below, int width,
                 std::uint8_t* edge, std::uint8_t* out) {
  const int last = width - 1;
  std::uint8_t* e = edge + 1;  // e[-1] and e[width] stay 0
  int x = 0;
  for (; x + 16 <= last; x += 16) {
    __m128i bits[4];
    for (int k = 0; k < 4; ++k) {
      const __m128i a = Load4(row + x + 4 * k);
      bits[k] = StepBits4(a, Load4(row + x + 4 * k + 1));
      if (below != nullptr) bits[k] = _mm_or_si128(bits[k], StepBits4(a, Load4(below + x + 4 * k)));
    }
    const __m128i bytes =
        _mm_packus_epi16(_mm_packs_epi32(bits[0], bits[1]), _mm_packs_epi32(bits[2], bits[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(e + x), bytes);
  }
  for (; x < last; ++x) {
    const std::uint64_t a = Lanes(row[x]);
    e[x] = StepBits(a, Lanes(row[x + 1])) | (below != nullptr ? StepBits(a, Lanes(below[x])) : 0);
  }
  e[last] = below != nullptr ? StepBits(Lanes(row[last]), Lanes(below[last])) : 0;
  x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + x - 1));
    const __m128i middle = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + x));
    const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + x + 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_or_si128(left, _mm_or_si128(middle, right)));
  }
  for (; x < width; ++x) out[x] = e[x - 1] | e[x] | e[x + 1];
}

// DitherMaskRows with StepRowSse2, the mask's bits sixteen at a time.
void DitherMaskRowsSse2(const std::uint32_t* pixels, int width, int height, int first, int end,
                        PixelMarks& mask) {
  const std::size_t w = static_cast<std::size_t>(width);
  const __m128i step = _mm_set1_epi8(static_cast<char>(kStep));
  WalkMaskRows(
      width, height, first, end, mask,
      [&](int y, std::uint8_t* edge, std::uint8_t* out) {
        const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * w;
        StepRowSse2(row, y + 1 < height ? row + w : nullptr, width, edge, out);
      },
      [&](const std::uint8_t* up, const std::uint8_t* middle, const std::uint8_t* down,
          std::uint64_t* m) {
        std::size_t x = 0;
        for (; x + 16 <= w; x += 16) {
          const __m128i window = _mm_or_si128(
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + x)),
              _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(middle + x)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(down + x))));
          const std::uint64_t bits =
              static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(window, step)));
          m[x >> 6] |= bits << (x & 63);
        }
        MarkSteps(up, middle, down, x, w, m);
      });
}
#endif

}  // namespace

void DitherMask(const std::uint32_t* pixels, int width, int height, PixelMarks& mask, int threads) {
  const std::size_t n = static_cast<std::size_t>(width) * height;
  // Each row is written whole by its band's thread.
  mask.Resize(width, height);
  if (n == 0) return;
  threads = std::min(threads, height);
  const bool vector = VectorPathEnabled();
  static_cast<void>(vector);
  RunOnThreads(threads, [&](int k, int parts) {
    const int first = PartStart(height, k, parts);
    const int end = PartStart(height, k + 1, parts);
    if (first >= end) return;
#if FRAMELARK_SSE2
    if (vector) {
      DitherMaskRowsSse2(pixels, width, height, first, end, mask);
      return;
    }
#endif
    DitherMaskRows(pixels, width, height, first, end, mask);
  });
}

namespace {
constexpr int kDitherMinError = 12;
// Squared distance from the pixel to the near answer below which the exact
// nearest colour of the diffused target is looked up: there the palette
// fits closely and the few levels the near answer may be off would show as
// noise.
constexpr int kExactPickBelow = 72;
}  // namespace

namespace {

// Nearest-colour tables of the threads that help the calling one.
ScratchPool<NearestColor> worker_nearest;

// How far each row of a remap has got, so that the row below, on another
// thread, takes the diffused error of the pixels above it only once they
// are done with it.
class RowProgress {
 public:
  explicit RowProgress(int rows) : done_(new std::atomic<int>[static_cast<std::size_t>(rows)]) {
    for (int y = 0; y < rows; ++y) done_[static_cast<std::size_t>(y)].store(0);
  }
  void Publish(int row, int pixels) {
    done_[static_cast<std::size_t>(row)].store(pixels, std::memory_order_release);
  }
  // Waits until `row` has done at least `pixels` pixels; returns how many.
  // Throws WorkAbandoned once another thread has given up.
  int WaitFor(int row, int pixels) const {
    const std::atomic<int>& done = done_[static_cast<std::size_t>(row)];
    int got = done.load(std::memory_order_acquire);
    for (int spins = 0; got < pixels; ++spins) {
      if (spins >= 64) {
        if (abandoned_.load(std::memory_order_relaxed)) throw WorkAbandoned();
        std::this_thread::yield();
      }
      got = done.load(std::memory_order_acquire);
    }
    return got;
  }
  void Abandon() { abandoned_.store(true, std::memory_order_relaxed); }

 private:
  std::unique_ptr<std::atomic<int>[]> done_;
  std::atomic<bool> abandoned_{false};
};

// Pixels a row does between two reports of its progress.
constexpr int kProgressPixels = 64;

// Remaps pixels first .. end - 1 of a row (all pointers at the row's
// start), taking diffused error from `current` and the pixel before
// (`carry`) and passing it on to `next` and `carry`; each buffer has a
// guard column on each side.
void RemapSpan(const std::uint32_t* pixels, const std::uint8_t* changed,
               const std::uint64_t* dither, const std::uint32_t* palette,
               const std::uint64_t* /*lanes, for RemapSpanSse2*/, int transparent,
               std::uint8_t* indices, const int* current, int* next, int first, int end,
               NearestColor& nearest, int* carry) {
  int carry_r = carry[0], carry_g = carry[1], carry_b = carry[2];
  // Unchanged pixels are left to the transparent index where there is one.
  const std::uint8_t* kept = transparent >= 0 ? changed : nullptr;
  for (int x = first; x < end;) {
    // The dither marks of the pixels up to the end of x's word, x's lowest.
    const int word_end = std::min(end, (x | 63) + 1);
    std::uint64_t marks = dither != nullptr ? dither[x >> 6] >> (x & 63) : 0;
    for (; x < word_end; ++x, marks >>= 1) {
      if (kept != nullptr && kept[x] == 0) {
        indices[x] = static_cast<std::uint8_t>(transparent);
        carry_r = carry_g = carry_b = 0;
        continue;
      }
      const std::uint32_t c = pixels[x];
      if ((marks & 1u) == 0) {
        indices[x] = static_cast<std::uint8_t>(nearest.Find(c));
        carry_r = carry_g = carry_b = 0;
        continue;
      }
      const int* e = &current[static_cast<std::size_t>(x + 1) * 3];
      // Limit the carried error so that it cannot bleed far.
      const auto diffused = [](int channel, int error) {
        return std::clamp(channel + std::clamp(error / 16, -24, 24), 0, 255);
      };
      const int want_r = diffused(static_cast<int>((c >> 16) & 0xFF), e[0] + carry_r);
      const int want_g = diffused(static_cast<int>((c >> 8) & 0xFF), e[1] + carry_g);
      const int want_b = diffused(static_cast<int>(c & 0xFF), e[2] + carry_b);
      carry_r = carry_g = carry_b = 0;
      const std::uint32_t target = static_cast<std::uint32_t>(want_r << 16 | want_g << 8 | want_b);
      // Where the palette fits loosely the near answer serves; where it may
      // fit within a few levels the exact one decides.
      int index = nearest.FindNear(target);
      int distance = ColorDistance(c, palette[index]);
      if (distance <= kExactPickBelow) {
        index = nearest.Find(target);
        distance = ColorDistance(c, palette[index]);
      }
      indices[x] = static_cast<std::uint8_t>(index);
      // Where the palette fits the pixel itself within about two levels per
      // channel, no band can show: no pattern, and the carried error stops.
      if (distance <= kDitherMinError) continue;
      const std::uint32_t got = palette[index];
      // Three quarters of Floyd-Steinberg's weights: a softer pattern.
      const int v_r = (want_r - static_cast<int>((got >> 16) & 0xFF)) * 3 / 4;
      const int v_g = (want_g - static_cast<int>((got >> 8) & 0xFF)) * 3 / 4;
      const int v_b = (want_b - static_cast<int>(got & 0xFF)) * 3 / 4;
      carry_r = v_r * 7;
      carry_g = v_g * 7;
      carry_b = v_b * 7;
      int* below = &next[static_cast<std::size_t>(x) * 3];  // pixel x - 1
      below[0] += v_r * 3;
      below[1] += v_g * 3;
      below[2] += v_b * 3;
      below[3] += v_r * 5;
      below[4] += v_g * 5;
      below[5] += v_b * 5;
      below[6] += v_r;
      below[7] += v_g;
      below[8] += v_b;
    }
  }
  carry[0] = carry_r;
  carry[1] = carry_g;
  carry[2] = carry_b;
}

#if FRAMELARK_SSE2
// RemapSpan with the diffused error of a pixel's three channels in the
// lanes of one register. The same arithmetic: the error's sixteenths
// rounded toward zero and held within 24 levels, the target within 0 to
// 255, three quarters of the difference rounded toward zero.
void RemapSpanSse2(const std::uint32_t* pixels, const std::uint8_t* changed,
                   const std::uint64_t* dither, const std::uint32_t* /*palette*/,
                   const std::uint64_t* lanes, int transparent, std::uint8_t* indices,
                   const int* current, int* next, int first, int end, NearestColor& nearest,
                   int* carry_out) {
  const __m128i zero = _mm_setzero_si128();
  // Lanes r, g, b, 0 of a colour, 16 bits each.
  const auto channels = [&](std::uint32_t c) {
    const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(c & 0xFFFFFFu));
    return _mm_shufflelo_epi16(_mm_unpacklo_epi8(bytes, zero), _MM_SHUFFLE(3, 0, 1, 2));
  };
  const __m128i limit = _mm_set1_epi16(24);
  const __m128i low_limit = _mm_set1_epi16(-24);
  const __m128i top = _mm_set1_epi16(255);
  // Squared distance of the pixel's colour (`own`) to another's channels.
  const auto distance_to = [](__m128i own, __m128i other) {
    const __m128i difference = _mm_sub_epi16(own, other);
    const __m128i squares = _mm_madd_epi16(difference, difference);  // r² + g², b²
    return _mm_cvtsi128_si32(
        _mm_add_epi32(squares, _mm_shuffle_epi32(squares, _MM_SHUFFLE(1, 1, 1, 1))));
  };
  // A palette colour's lanes, as channels() gives them.
  const auto palette_channels = [&](int index) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&lanes[index]));
  };
  // The error carried to the next pixel, in 16-bit lanes: it is at most 7
  // times three quarters of 255 levels, and with the error from the row
  // above (at most 9 times that) it stays far within 16 bits. Each pixel
  // waits for the one before it through this value alone, so it takes no
  // widening on the way.
  __m128i carry = _mm_setr_epi16(static_cast<std::int16_t>(carry_out[0]),
                                 static_cast<std::int16_t>(carry_out[1]),
                                 static_cast<std::int16_t>(carry_out[2]), 0, 0, 0, 0, 0);
  const std::uint8_t* kept = transparent >= 0 ? changed : nullptr;
  for (int x = first; x < end;) {
    const int word_end = std::min(end, (x | 63) + 1);
    std::uint64_t marks = dither != nullptr ? dither[x >> 6] >> (x & 63) : 0;
    for (; x < word_end; ++x, marks >>= 1) {
      if (kept != nullptr && kept[x] == 0) {
        indices[x] = static_cast<std::uint8_t>(transparent);
        carry = zero;
        continue;
      }
      const std::uint32_t c = pixels[x];
      if ((marks & 1u) == 0) {
        indices[x] = static_cast<std::uint8_t>(nearest.Find(c));
        carry = zero;
        continue;
      }
      // Only the pixel's own three: the next one's may be written meanwhile.
      const int* e = &current[static_cast<std::size_t>(x + 1) * 3];
      const __m128i error = _mm_add_epi16(
          _mm_packs_epi32(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(e)),
                                             _mm_cvtsi32_si128(e[2])),
                          zero),
          carry);
      // Sixteenths, rounded toward zero.
      const __m128i sixteenths = _mm_srai_epi16(
          _mm_add_epi16(error, _mm_and_si128(_mm_srai_epi16(error, 15), _mm_set1_epi16(15))), 4);
      const __m128i bounded = _mm_max_epi16(_mm_min_epi16(sixteenths, limit), low_limit);
      const __m128i own = channels(c);
      const __m128i want = _mm_max_epi16(_mm_min_epi16(_mm_add_epi16(own, bounded), top), zero);
      const std::uint32_t target = static_cast<std::uint32_t>(_mm_cvtsi128_si32(
          _mm_packus_epi16(_mm_shufflelo_epi16(want, _MM_SHUFFLE(3, 0, 1, 2)), zero)));
      carry = zero;
      // Where the palette fits loosely the near answer serves; where it may
      // fit within a few levels the exact one decides.
      int index = nearest.FindNear(target);
      __m128i got = palette_channels(index);
      int distance = distance_to(own, got);
      if (distance <= kExactPickBelow) {
        index = nearest.Find(target);
        got = palette_channels(index);
        distance = distance_to(own, got);
      }
      indices[x] = static_cast<std::uint8_t>(index);
      if (distance <= kDitherMinError) continue;
      const __m128i difference = _mm_sub_epi16(want, got);
      const __m128i thrice = _mm_add_epi16(difference, _mm_add_epi16(difference, difference));
      // Quarters, rounded toward zero.
      const __m128i v16 = _mm_srai_epi16(
          _mm_add_epi16(thrice, _mm_and_si128(_mm_srai_epi16(thrice, 15), _mm_set1_epi16(3))), 2);
      carry = _mm_sub_epi16(_mm_slli_epi16(v16, 3), v16);
      // Widened to 32 bits for the row below.
      const __m128i v = _mm_unpacklo_epi16(v16, _mm_srai_epi16(v16, 15));
      int* below = &next[static_cast<std::size_t>(x) * 3];  // pixel x - 1
      const auto add = [](int* at, __m128i value) {
        __m128i* p = reinterpret_cast<__m128i*>(at);
        _mm_storeu_si128(p, _mm_add_epi32(_mm_loadu_si128(p), value));
      };
      // Lane 3 adds 0 to the next pixel's first channel.
      add(below, _mm_add_epi32(v, _mm_add_epi32(v, v)));
      add(below + 3, _mm_add_epi32(_mm_slli_epi32(v, 2), v));
      add(below + 6, v);
    }
  }
  carry_out[0] = static_cast<std::int16_t>(_mm_extract_epi16(carry, 0));
  carry_out[1] = static_cast<std::int16_t>(_mm_extract_epi16(carry, 1));
  carry_out[2] = static_cast<std::int16_t>(_mm_extract_epi16(carry, 2));
}
#endif

}  // namespace

void RemapNearest(const std::uint32_t* pixels, const std::uint8_t* changed,
                  const PixelMarks* dither, int width, int height, const ColorTable& palette,
                  NearestColor& nearest, int transparent, std::uint8_t* indices, int threads,
                  std::atomic<int>* rows_done) {
  if (width <= 0 || height <= 0) return;
  threads = std::clamp(threads, 1, height);
  // Rows go round to the threads. Each row diffuses error into the row
  // below, which another thread remaps at the same time, a few pixels
  // behind: pixel x of a row is remapped once the row above is done with
  // x + 1, the last pixel to add to the error x receives. Each row in
  // flight has its buffer of diffused error, in 1/16 units, with a guard
  // column on each side; the error a pixel passes to its right stays in the
  // thread.
  // Four more, so that RemapSpanSse2 may add four channels at a time.
  const std::size_t stride = static_cast<std::size_t>(width + 2) * 3 + 4;
  const std::size_t buffers = static_cast<std::size_t>(threads) + 1;
  std::vector<int> error(stride * buffers, 0);
  RowProgress progress(height);
  // Each palette colour's channels in 16-bit lanes r, g, b, 0.
  std::vector<std::uint64_t> lanes(palette.size());
  for (std::size_t k = 0; k < palette.size(); ++k) {
    const std::uint64_t c = palette[k];
    lanes[k] = (c >> 16 & 0xFF) | (c >> 8 & 0xFF) << 16 | (c & 0xFF) << 32;
  }
#if FRAMELARK_SSE2
  const auto span = VectorPathEnabled() ? RemapSpanSse2 : RemapSpan;
#else
  const auto span = RemapSpan;
#endif
  // The other threads start from copies of the calling thread's tables,
  // with the cells it has listed so far (while the palette was chosen,
  // most of the frame's): a copy costs far less than listing them again.
  std::vector<std::unique_ptr<ScratchPool<NearestColor>::Lease>> leases;
  for (int part = 1; part < threads; ++part) {
    leases.push_back(std::make_unique<ScratchPool<NearestColor>::Lease>(worker_nearest));
    **leases.back() = nearest;
  }
  const auto remap_rows = [&](int part, int parts) {
    NearestColor* own = part > 0 ? &**leases[static_cast<std::size_t>(part - 1)] : &nearest;
    const std::size_t ring = static_cast<std::size_t>(parts) + 1;
    for (int y = part; y < height; y += parts) {
      const int* current = &error[static_cast<std::size_t>(y) % ring * stride];
      int* next = &error[static_cast<std::size_t>(y + 1) % ring * stride];
      // The buffer last served the rows `parts` and `parts` + 1 above, done
      // by now.
      std::fill(next, next + stride, 0);
      int ready = y == 0 ? width + 1 : 0;  // pixels of the row above done
      int carry[3] = {0, 0, 0};
      const std::size_t row = static_cast<std::size_t>(y) * width;
      for (int x = 0; x < width; x += kProgressPixels) {
        const int end = std::min(x + kProgressPixels, width);
        if (x > 0) progress.Publish(y, x);
        // The span's pixels take error from the row above up to `end`.
        if (ready < std::min(end + 1, width)) {
          ready = progress.WaitFor(y - 1, std::min(end + 1, width));
        }
        span(pixels + row, changed != nullptr ? changed + row : nullptr,
             dither != nullptr ? dither->RowWords(y) : nullptr, palette.data(), lanes.data(),
             transparent, indices + row, current, next, x, end, *own, carry);
      }
      // A row may pass the row above where its last pixels need no error
      // from it, but it ends after it: the buffers this thread clears next
      // are then free, and every row above is done once this one is.
      if (y > 0 && ready <= width) progress.WaitFor(y - 1, width + 1);
      // Counted before the row below can see this one done: the count only
      // grows.
      if (rows_done != nullptr) rows_done->store(y + 1, std::memory_order_release);
      progress.Publish(y, width + 1);
    }
    // Another thread's tables grow with the frame's colours (megabytes on a large
    // photo-like one): freed, so that the pool holds little between frames.
    if (part > 0) *own = NearestColor();
  };
  const auto release_copies = [&] {
    for (auto& lease : leases) **lease = NearestColor();
  };
  RunOnThreads(threads, [&](int part, int parts) {
    try {
      remap_rows(part, parts);
    } catch (...) {
      // The rows below this thread's would wait for it for ever.
      progress.Abandon();
      throw;
    }
  });
  // Copies a thread that did not run still holds.
  release_copies();
}

int NearColorAlternatives::Get(std::size_t i, std::uint8_t* out) {
  const int own = indices_[i];
  if (own == transparent_) return 0;
  const std::uint32_t c = pixels_[i];
  // Neighbouring pixels repeat colours: the last answer serves again.
  const std::uint32_t key = (c & 0xFFFFFFu) | static_cast<std::uint32_t>(own) << 24;
  if (last_count_ >= 0 && key == last_key_) {
    std::memcpy(out, last_, static_cast<std::size_t>(last_count_));
    return last_count_;
  }
  const int n = Find(c, own, out);
  last_key_ = key;
  last_count_ = n;
  std::memcpy(last_, out, static_cast<std::size_t>(n));
  return n;
}

int NearColorAlternatives::Find(std::uint32_t c, int own, std::uint8_t* out) {
  // Up to (twice) the pixel's own error plus a little: where the palette fits
  // closely (smooth gradients) almost nothing moves, on noisy photo areas
  // the codes find longer strings.
  const int own_distance = ColorDistance(c, palette_[static_cast<std::size_t>(own)]);
  const int limit = own_weight_ * own_distance + slack_;
  int count = 0;
  const std::uint8_t* list = nearest_.Candidates(c, count);
  const std::uint32_t* least = nearest_.LeastDistances(list);
  int distance[256];
  int n = 0;
  for (int k = 0; k < count && static_cast<int>(least[k]) <= limit; ++k) {
    if (list[k] == own) continue;
    const int d = ColorDistance(c, palette_[list[k]]);
    if (d > limit) continue;
    // Insertion by distance: lists are short.
    int at = n++;
    while (at > 0 && distance[at - 1] > d) {
      distance[at] = distance[at - 1];
      out[at] = out[at - 1];
      --at;
    }
    distance[at] = d;
    out[at] = list[k];
  }
  return n;
}

int NearColorAlternatives::GetAllowed(std::size_t i, const std::uint64_t* allowed,
                                      std::uint8_t* out) {
  const int own = indices_[i];
  if (own == transparent_) return 0;
  const std::uint32_t c = pixels_[i];
  const int own_distance = ColorDistance(c, palette_[static_cast<std::size_t>(own)]);
  const int limit = own_weight_ * own_distance + slack_;
  int count = 0;
  const std::uint8_t* list = nearest_.Candidates(c, count);
  const std::uint32_t* least = nearest_.LeastDistances(list);
  // The nearest allowed one, the earliest in the list on a tie, as Get's
  // first answer among the allowed.
  int best = limit + 1;
  int found = -1;
  for (int k = 0; k < count && static_cast<int>(least[k]) <= limit; ++k) {
    const int index = list[k];
    if (index == own || (allowed[index >> 6] >> (index & 63) & 1u) == 0) continue;
    if (static_cast<int>(least[k]) >= best) break;
    const int d = ColorDistance(c, palette_[static_cast<std::size_t>(index)]);
    if (d < best) {
      best = d;
      found = index;
    }
  }
  if (found < 0) return 0;
  out[0] = static_cast<std::uint8_t>(found);
  return 1;
}

}  // namespace framelark
