// Palette stage: the colours a frame's pixels are stored with. Either the
// exact set of colours (when few enough) or a quantised palette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "gif/gif_blocks.h"

namespace framelark {

class NearestColor;

// Large scratch kept from one call to the next, on whichever thread: each
// capture tick runs on a thread of its own, so thread-local scratch would be
// made anew for every frame, and the Windows runtime does not free all of a
// thread's thread-local objects when it ends. A call borrows one item (made
// when all are in use) and gives it back when it returns; the threads that
// share a frame's work borrow one each.
template <typename T>
class ScratchPool {
  struct Node {
    T item;
    std::unique_ptr<Node> next;
  };

 public:
  class Lease {
   public:
    explicit Lease(ScratchPool& pool) : pool_(pool), node_(pool.Take()) {}
    ~Lease() { pool_.Give(std::move(node_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    T& operator*() const { return node_->item; }
    T* operator->() const { return &node_->item; }

   private:
    ScratchPool& pool_;
    std::unique_ptr<Node> node_;
  };

 private:
  std::unique_ptr<Node> Take() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (free_) {
        std::unique_ptr<Node> node = std::move(free_);
        free_ = std::move(node->next);
        return node;
      }
    }
    return std::make_unique<Node>();
  }
  void Give(std::unique_ptr<Node> node) {
    const std::lock_guard<std::mutex> lock(mutex_);
    node->next = std::move(free_);
    free_ = std::move(node);
  }

  std::mutex mutex_;
  std::unique_ptr<Node> free_;
};

// The per-pixel passes of a large frame (the dither mask, the nearest
// colours and their error diffusion, the exact colour count) are shared by
// several threads, each working on its own rows; every result is the same
// whatever the number of threads. Frames below this many pixels stay on the
// calling thread: starting threads would cost more than it saves.
constexpr std::size_t kSplitPixels = std::size_t{1} << 20;
constexpr int kMaxQuantiserThreads = 16;
// How many threads share a frame of `pixels` pixels: `requested` when it is
// positive, else one below kSplitPixels and the machine's cores above.
int QuantiserThreads(std::size_t pixels, int requested);
// Runs work(k, n) for k = 0 .. n - 1 at once, work(0, n) on the calling
// thread, and returns when all have: n is `threads`, or fewer when the
// system gives no more threads. The parts may wait for each other. When a
// part throws (std::bad_alloc on a full address space), the others are
// waited for and its exception is thrown on the calling thread.
int RunOnThreads(int threads, const std::function<void(int, int)>& work);
// Where part `part` of `parts` begins in `count` rows (or items) shared
// evenly; the part ends where part + 1 begins.
inline int PartStart(int count, int part, int parts) {
  return static_cast<int>(static_cast<std::int64_t>(count) * part / parts);
}
// Thrown by a part that stops because another part failed; RunOnThreads
// throws the other part's exception instead.
struct WorkAbandoned {};

// The distinct colours of a pixel set, in order of first appearance, with a
// colour-to-index lookup.
class ExactPalette {
 public:
  ExactPalette();
  void Clear();
  // Adds the colours of the pixels whose `use` byte is non-zero (every pixel
  // when `use` is null). Returns false, leaving the palette in an undefined
  // state, as soon as more than `limit` distinct colours are seen.
  bool Add(const std::uint32_t* pixels, const std::uint8_t* use, std::size_t count,
           std::size_t limit);
  // Index of `color`, or -1 when it is not in the palette.
  int IndexOf(std::uint32_t color) const;
  const ColorTable& colors() const { return colors_; }
  std::size_t size() const { return colors_.size(); }

 private:
  bool Insert(std::uint32_t color, std::size_t limit);
  static constexpr std::size_t kSlots = 1024;  // power of two, 4x the largest palette
  std::vector<std::uint32_t> keys_;            // color | 0x01000000, 0 = empty
  std::vector<std::uint16_t> values_;
  ColorTable colors_;
};

// Colour statistics of a pixel set: each distinct colour with its count
// when there are few (`exact`), otherwise cells of a 64 x 64 x 64 grid with
// their count and mean colour (the sum of each channel is kept per cell, so
// the means have full precision).
struct ColorHistogram {
  struct Cell {
    std::uint32_t count;
    std::uint32_t color;  // mean colour, 0x00RRGGBB
  };
  std::vector<Cell> cells;  // non-empty cells only
  std::uint64_t total = 0;
  bool exact = false;  // every cell is one colour
};
// Histograms of at most this many distinct colours can be exact.
constexpr std::size_t kMaxExactHistogramColors = 32768;
// When the pixels have at most `max_exact` (<= kMaxExactHistogramColors)
// distinct colours, the histogram holds them exactly, each pixel counted.
// Otherwise it is the grid's, and with `step` > 1 only every step-th pixel
// is counted. `grid`, when given, receives the grid's histogram (of every
// step-th pixel) when the one returned is exact.
ColorHistogram BuildHistogram(const std::uint32_t* pixels, const std::uint8_t* use,
                              std::size_t count, std::size_t step = 1, std::size_t max_exact = 0,
                              ColorHistogram* grid = nullptr);

// Wu's greedy orthogonal bipartition of the histogram into at most
// `max_colors` boxes, each box's mean as one palette colour.
ColorTable QuantizeWu(const ColorHistogram& histogram, int max_colors);

// Lloyd (k-means) iterations on the histogram's cell means, weighted by their
// counts, starting from `palette`, until no colour moves or `iterations`
// rounds are done. An entry no cell is nearest to (a duplicate, or one the
// others took over) moves to the cell whose pixels the palette fits worst.
// A palette shorter than `max_colors` is first filled up the same way.
// Repeated colours are dropped. The result's error on the histogram is never
// above the starting palette's.
void RefinePalette(const ColorHistogram& histogram, ColorTable& palette, int iterations,
                   std::size_t max_colors = 0);

// Lloyd iterations on the pixels themselves (every `step`-th used pixel),
// for the precision the histogram's cells cannot give.
// `nearest` is working storage; it is left Reset to the final palette.
// `threads` share the making of the nearest-colour lists.
void RefinePaletteOnPixels(const std::uint32_t* pixels, const std::uint8_t* use, std::size_t count,
                           std::size_t step, ColorTable& palette, int iterations,
                           NearestColor& nearest, int threads = 1);

// Mean squared error per pixel (sum over the three channels) of the
// histogram's cell means mapped to their nearest palette colour.
double PaletteError(const ColorHistogram& histogram, const ColorTable& palette);
// The same with `nearest` already Reset to `palette` (its cell lists are
// kept for later searches, made by `threads`).
double PaletteError(const ColorHistogram& histogram, const ColorTable& palette,
                    NearestColor& nearest, int threads = 1);

}  // namespace framelark
