// Remap stage: turns a rectangle's pixels into colour indices, exactly or
// to the nearest palette colour with error diffusion where it helps.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gif/gif_blocks.h"
#include "gif/lzw.h"
#include "gif/palette.h"

namespace framelark {

// Squared distance of two 0x00RRGGBB colours, summed over the channels.
inline int ColorDistance(std::uint32_t a, std::uint32_t b) {
  const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return dr * dr + dg * dg + db * db;
}

// Nearest palette colour search, exact (ties go to the lowest index).
//
// Nearest() searches the palette sorted by green outwards from the query's
// green until no closer colour can follow. Find() is the form for whole
// frames: colours are cut into cells of 8 x 8 x 8, and the first query in a
// cell lists the few palette colours that can be nearest to any point of
// it; later queries in the cell scan only that list.
class NearestColor {
 public:
  NearestColor() = default;
  explicit NearestColor(const ColorTable& palette) { Reset(palette); }
  // Switches to another palette, keeping the cell table's storage.
  void Reset(const ColorTable& palette);

  int Nearest(std::uint32_t color) const {
    return Search(static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>(color & 0xFF));
  }

  // The palette indices that can be nearest to colours of `color`'s cell,
  // nearest to the cell's centre first; `count` of them.
  const std::uint8_t* Candidates(std::uint32_t color, int& count) {
    if (cell_start_.empty()) cell_start_.assign(kCells, kUnbuilt);
    const std::uint32_t cell = CellOf(color);
    std::uint32_t start = cell_start_[cell];
    if (start == kUnbuilt) start = BuildCell(cell);
    count = candidates_[start] == 0 ? 256 : candidates_[start];
    return &candidates_[start + 1];
  }

  // Makes the lists of the cells of colour_at(0) .. colour_at(count - 1)
  // that are not made yet, shared by `threads` (with one thread they are
  // made as they are asked for). The lists are the same either way.
  template <typename ColorAt>
  void ListCells(std::size_t count, ColorAt colour_at, int threads) {
    if (threads <= 1) return;
    if (cell_start_.empty()) cell_start_.assign(kCells, kUnbuilt);
    std::vector<std::uint32_t> wanted;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t cell = CellOf(colour_at(i));
      if (cell_start_[cell] == kUnbuilt) {
        cell_start_[cell] = kWanted;
        wanted.push_back(cell);
      }
    }
    if (!wanted.empty()) ListWanted(wanted, threads);
  }

  // For a list from Candidates: each candidate's squared least distance to
  // any colour of the cell, ascending with the list.
  const std::uint32_t* LeastDistances(const std::uint8_t* list) const {
    return &bounds_[static_cast<std::size_t>(list - candidates_.data())];
  }

  // Nearly the nearest colour: the exact answer for a point near the centre
  // of `color`'s cell of 4 x 4 x 4 colours, so at most 4 * sqrt(3) (about
  // seven levels) farther than the exact one. For error diffusion on colours
  // the palette fits loosely: the difference is carried on anyway.
  int FindNear(std::uint32_t color) {
    if (near_.empty()) near_.assign(kNearCells, kNearUnknown);
    const std::uint32_t cell =
        (color >> 6 & 0x3F000) | (color >> 4 & 0x00FC0) | (color >> 2 & 0x0003F);
    const int known = near_[cell];
    if (known != kNearUnknown) return known;
    const int index = FindInCell((color & 0xFCFCFCu) | 0x020202u);
    // Index 255, which only a palette of 256 colours has, reads as unknown
    // and is looked for each time.
    if (index != kNearUnknown) {
      near_[cell] = static_cast<std::uint8_t>(index);
      near_built_.push_back(cell);
    }
    return index;
  }

  int Find(std::uint32_t color) {
    // Recent answers by exact colour: neighbouring pixels repeat colours.
    const std::uint32_t key = (color & 0xFFFFFFu) | 0x01000000u;
    const std::size_t slot = ((color * 2654435761u) >> 19) & (kCacheSize - 1);
    if (cache_key_[slot] == key) return cache_value_[slot];
    const int index = FindInCell(color);
    cache_key_[slot] = key;
    cache_value_[slot] = static_cast<std::uint8_t>(index);
    return index;
  }

 private:
  int FindInCell(std::uint32_t color) {
    int count = 0;
    const std::uint8_t* list = Candidates(color, count);
    if (count == 1) return list[0];
    const std::uint32_t* bound = LeastDistances(list);
    const int r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    int best = 1 << 30;
    int best_index = 0;
    for (int k = 0; k < count; ++k) {
      if (static_cast<int>(bound[k]) > best) break;
      const Color& e = colors_[list[k]];
      const int d = (e.r - r) * (e.r - r) + (e.g - g) * (e.g - g) + (e.b - b) * (e.b - b);
      if (d < best || (d == best && list[k] < best_index)) {
        best = d;
        best_index = list[k];
      }
    }
    return best_index;
  }

  int Search(int r, int g, int b) const;
  static std::uint32_t CellOf(std::uint32_t color) {
    return (color >> 9 & 0x7C00) | (color >> 6 & 0x03E0) | (color >> 3 & 0x001F);
  }
  std::uint32_t BuildCell(std::uint32_t cell);
  // The cell's list and its least distances; how many.
  int MakeList(std::uint32_t cell, std::uint8_t* indices, std::uint32_t* least) const;
  std::uint32_t Append(std::uint32_t cell, const std::uint8_t* indices, const std::uint32_t* least,
                       int count);
  void ListWanted(const std::vector<std::uint32_t>& wanted, int threads);
  // The palette indices that can be nearest to some colour of the cell
  // whose lowest corner is lo, in no set order; how many.
  int CellCandidatesPlain(const int lo[3], std::uint8_t* list) const;
  int CellCandidatesSse2(const int lo[3], std::uint8_t* list) const;
  struct Color {
    int r, g, b;
  };
  struct Entry {
    int r, g, b, index;
  };
  static constexpr std::size_t kNearCells = 1 << 18;
  // A byte a cell, so that the table (256 KB) stays in the core's cache
  // beside the rest of the remap's.
  static constexpr std::uint8_t kNearUnknown = 0xFF;
  std::vector<std::uint8_t> near_;  // by cell of 4 x 4 x 4, kNearUnknown until asked
  std::vector<std::uint32_t> near_built_;
  static constexpr std::size_t kCells = 1 << 15;
  static constexpr std::size_t kCacheSize = 1 << 13;
  std::vector<std::uint32_t> cache_key_ = std::vector<std::uint32_t>(kCacheSize, 0);
  std::vector<std::uint8_t> cache_value_ = std::vector<std::uint8_t>(kCacheSize, 0);
  static constexpr std::uint32_t kUnbuilt = 0xFFFFFFFFu;
  static constexpr std::uint32_t kWanted = 0xFFFFFFFEu;  // in ListCells only
  std::vector<Color> colors_;                            // by palette index
  std::vector<Entry> sorted_;                            // by green
  // The palette's channels in sorted_'s order, padded to a multiple of
  // eight.
  static constexpr std::int16_t kFarLane = 2000;
  std::vector<std::int16_t> lanes_r_, lanes_g_, lanes_b_;
  bool vector_ = false;  // cells listed by CellCandidatesSse2
  std::vector<std::uint32_t> cell_start_;
  std::vector<std::uint32_t> built_;  // cells with a list, to clear on Reset
  // Per built cell: count, then the candidates' indices by distance from
  // the cell's centre; bounds_ holds, at the same positions, the squared
  // least distance of each candidate to the cell.
  std::vector<std::uint8_t> candidates_;
  std::vector<std::uint32_t> bounds_;
};

// One bit a pixel of a picture: which pixels the decoder shows exactly. A
// byte a pixel would take 8 MB at 3840 x 2160. Each row starts a 64-bit
// word of its own, so threads that share a picture's rows never write the
// same word.
class PixelMarks {
 public:
  // Every pixel of a width x height picture marked `value`.
  void Reset(int width, int height, bool value);
  // A width x height picture whose marks are left as they are: for one
  // that writes every row whole.
  void Resize(int width, int height);
  void Release();
  bool Get(int x, int y) const { return (Word(x, y) >> (x & 63)) & 1u; }
  void Set(int x, int y, bool value) {
    const std::uint64_t bit = std::uint64_t{1} << (x & 63);
    std::uint64_t& word = Word(x, y);
    word = value ? word | bit : word & ~bit;
  }
  // Marks the pixels from x = `from` to `to` - 1 of row y.
  void SetRange(int y, int from, int to);
  // The first marked pixel of row y from x = `from` on and before `to`;
  // `to` when there is none.
  int NextMarked(int y, int from, int to) const;
  // Marks or clears the pixels from x = `from` to `from` + count - 1 of row
  // y as mark(i) says for the i-th of them (1 marks, 0 clears, -1 leaves it
  // as it is), a word at a time.
  template <typename Mark>
  void MarkRow(int y, int from, int count, Mark mark) {
    std::uint64_t* words = RowWords(y);
    for (int i = 0; i < count;) {
      const int x = from + i;
      const int first_bit = x & 63;
      const int n = std::min(64 - first_bit, count - i);
      std::uint64_t touched = 0;
      std::uint64_t marked = 0;
      for (int k = 0; k < n; ++k) {
        const int m = mark(i + k);
        const std::uint64_t bit = std::uint64_t{1} << (first_bit + k);
        touched |= m >= 0 ? bit : 0;
        marked |= m > 0 ? bit : 0;
      }
      std::uint64_t& word = words[static_cast<unsigned>(x) >> 6];
      word = (word & ~touched) | marked;
      i += n;
    }
  }
  // Whether every pixel of row y from x = `from` to `to` - 1 is marked.
  bool AllMarked(int y, int from, int to) const;
  // Row y's words: pixel x is bit x % 64 of word x / 64.
  std::uint64_t* RowWords(int y) { return &words_[static_cast<std::size_t>(y) * words_per_row_]; }
  const std::uint64_t* RowWords(int y) const {
    return &words_[static_cast<std::size_t>(y) * words_per_row_];
  }
  std::size_t words_per_row() const { return words_per_row_; }
  bool operator==(const PixelMarks& other) const {
    return words_per_row_ == other.words_per_row_ && words_ == other.words_;
  }

 private:
  std::uint64_t& Word(int x, int y) {
    return words_[static_cast<std::size_t>(y) * words_per_row_ + (static_cast<unsigned>(x) >> 6)];
  }
  const std::uint64_t& Word(int x, int y) const {
    return words_[static_cast<std::size_t>(y) * words_per_row_ + (static_cast<unsigned>(x) >> 6)];
  }
  std::size_t words_per_row_ = 0;
  std::vector<std::uint64_t> words_;
};

// The marks of a rectangle of a picture, whose pixel i (rows of `width`)
// lies at x + i % width, y + i / width.
struct RectMarks {
  const PixelMarks* marks = nullptr;
  int x = 0;
  int y = 0;
  int width = 1;
};

// Writes the index of each pixel of a width x height rectangle. Pixels whose
// `changed` byte is 0 are unchanged since the previous frame: they become
// `transparent` (when >= 0), except that an unchanged pixel whose colour the
// decoder already shows exactly (marked in `shown_exact`, when given) takes
// its own index when that continues the run of the pixel before it, which
// LZW then codes more cheaply.
void RemapExact(const std::uint32_t* pixels, const std::uint8_t* changed,
                const RectMarks* shown_exact, std::size_t count, const ExactPalette& palette,
                int transparent, std::uint8_t* indices);

// `indices` holds the changed pixels' indices and `transparent` (0..255)
// for every unchanged pixel. Where an unchanged pixel may instead keep its
// own colour (own[i] other than `transparent`: the decoder shows it exactly
// and its colour is in the table; own[i] is `transparent` elsewhere and for
// every changed pixel), chooses between the two so that the indices change
// value as seldom as possible: long runs, which LZW codes cheaply. Ties keep
// the own colour, so that a scrolled or redrawn area reads like the picture
// itself rather than its difference from the last one. `choice` is working
// storage.
// `changed` may be null when own[i] is `transparent` for every changed
// pixel.
void ChooseUnchanged(const std::uint8_t* changed, const std::uint8_t* own, std::size_t count,
                     int transparent, std::uint8_t* indices, std::vector<std::uint8_t>& choice);

// Marks where error diffusion is worth it (smoothly varying areas such as
// gradients and photos), not flat areas and sharp edges such as text and
// window borders: a bit a pixel. Bands of rows are shared by `threads`.
void DitherMask(const std::uint32_t* pixels, int width, int height, PixelMarks& mask,
                int threads = 1);

// Maps the changed pixels to their nearest palette colour; where `dither`
// marks them, with Floyd-Steinberg error diffusion between changed pixels.
// Unchanged pixels become `transparent`.
// `nearest` must have been Reset to `palette`; it serves the calling thread,
// and `threads` - 1 more threads share the rows with tables of their own.
// `rows_done`, when given, counts the rows whose indices are final, for a
// thread that codes them meanwhile.
void RemapNearest(const std::uint32_t* pixels, const std::uint8_t* changed,
                  const PixelMarks* dither, int width, int height, const ColorTable& palette,
                  NearestColor& nearest, int transparent, std::uint8_t* indices, int threads = 1,
                  std::atomic<int>* rows_done = nullptr);

// For lossy LZW on quantised pixels: other palette colours whose squared
// distance to the pixel's colour is at most `own_weight` (1 or 2) times its
// own index's plus `slack`. Transparent pixels keep their index.
class NearColorAlternatives : public LzwAlternatives {
 public:
  NearColorAlternatives(const std::uint32_t* pixels, const std::uint8_t* indices,
                        const ColorTable& palette, NearestColor& nearest, int transparent,
                        int slack, int own_weight = 2)
      : pixels_(pixels),
        indices_(indices),
        palette_(palette),
        nearest_(nearest),
        transparent_(transparent),
        slack_(slack),
        own_weight_(own_weight) {}
  int Get(std::size_t i, std::uint8_t* out) override;
  int GetAllowed(std::size_t i, const std::uint64_t* allowed, std::uint8_t* out) override;

 private:
  const std::uint32_t* pixels_;
  const std::uint8_t* indices_;
  const ColorTable& palette_;
  NearestColor& nearest_;
  int transparent_;
  int slack_;
  int own_weight_;
  int Find(std::uint32_t color, int own, std::uint8_t* out);
  // The last answer of Get, for the colour and own index of `last_key_`.
  std::uint32_t last_key_ = 0;
  int last_count_ = -1;
  std::uint8_t last_[256] = {};
};

}  // namespace framelark
