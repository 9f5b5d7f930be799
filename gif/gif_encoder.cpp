#include "gif/gif_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <thread>
#include <utility>

#include "gif/file_io.h"
#include "gif/remap.h"

namespace framelark {

namespace {

int MinCodeSize(int table_bits) { return std::max(2, table_bits); }

// Squared colour distance a quantised pixel may move beyond twice its own
// error so that LZW finds a longer string.
constexpr int kLossySlack = 3;
// The same on other pictures of few exact colours (smooth gradients,
// generated animations), which the exact palette fits more closely.
constexpr int kLossySlackFewColors = 4;
// The same on screen content (text, its anti-aliasing, dialogs), whose
// palette holds most pixels' colours exactly: there twice the own error
// leaves no choice at all.
constexpr int kLossySlackScreen = 12;
// Mean squared error per pixel (summed over the channels) of a palette that
// fits its picture closely: about 59 dB.
constexpr double kCloseFitError = 0.25;
// Mean squared error per pixel a palette of few colours may have and get a
// smaller table (about 53 dB): a dialog's few hundred anti-aliased colours
// in 127 entries rather than 255 code into far fewer bytes.
constexpr double kSmallTableError = 1.0;

// Share of the palette error a reused palette may exceed a fresh one by and
// still be kept: steadier colours across frames are worth a little error.
constexpr double kReuseErrorRatio = 1.05;
constexpr double kReuseErrorSlack = 0.25;

// Mean squared distance (summed over the channels) to the global table's
// colours within which an exact frame's changed pixels may take them rather
// than a local table of their own, on a picture already shown inexactly: a
// pointer or a clock hand over a photo or a gradient, redrawn in the
// palette the rest of the picture is shown in.
constexpr int kGlobalNearestError = 32;
// ... tried where the local table is at least 1 / this of the frame's bytes.
constexpr std::size_t kGlobalNearestTableShare = 8;

// Rectangles of at least this many pixels are widened to whole rows when
// they span at least half of them (EncodeCanvas).
constexpr std::size_t kWidenFromPixels = std::size_t{1} << 20;

// Exact rectangles up to this many pixels are coded in each way they can be
// stored (transparency forms, global or local table); the smallest is kept.
constexpr std::size_t kTryBothTablesPixels = 1 << 16;

// Palettes of large rectangles are built from a sample of about this many
// pixels: plenty for 255 colours, and the time stays bounded.
constexpr std::size_t kRefineCellsUpTo = 16384;
// Exact colours up to this many are cut as they are.
constexpr std::size_t kSplitExactUpTo = 4096;

// Lloyd rounds at most on a histogram of exact colours.
constexpr int kExactRefineRounds = 32;
// and fewer on many colours: about this many colours visited in all.
constexpr std::size_t kExactRefineVisits = std::size_t{1} << 19;

constexpr std::size_t kPaletteSamples = std::size_t{1} << 17;

// Every step-th pixel gives about kPaletteSamples of `count`; the step never
// divides the row width, so that the sample does not fall into columns.
std::size_t SampleStep(std::size_t count, int width) {
  std::size_t step = std::max<std::size_t>(1, count / kPaletteSamples);
  while (step > 1 && static_cast<std::size_t>(width) % step == 0) ++step;
  return step;
}

// The file up to its first frame: header, logical screen with the global
// table, endless loop, comment.
void PutHead(std::vector<std::uint8_t>& out, int width, int height, const ColorTable& table,
             int table_bits, const std::string& comment) {
  PutHeader(out);
  PutLogicalScreenDescriptor(out, width, height, table_bits);
  PutColorTable(out, table, table_bits);
  PutNetscapeLoopExtension(out, 0);
  PutCommentExtension(out, comment);
}

}  // namespace

GifEncoder::GifEncoder(int width, int height, std::string comment, EncoderOptions options)
    : width_(width), height_(height), comment_(std::move(comment)), options_(options) {}

bool GifEncoder::AddBitmapFile(int delay, const std::uint8_t* data, std::size_t size) {
  // Decoded straight into the frame buffer; it is scratch until encoded.
  if (!ReadBitmapFileInto(data, size, next_)) return false;
  if (next_.width != width_ || next_.height != height_) {
    std::swap(next_, input_);
    if (frame_count_ == 0) {
      next_ = PixelImage(width_, height_, 0);
    } else {
      shown_.Unpack(next_);
    }
    PlaceFrame(input_, next_);
  }
  return EncodeCanvas(delay, next_);
}

namespace {

// No pixel has bits above the colour's 24.
bool OnlyColourBits(const PixelView& image) {
  std::uint32_t any = 0;
  const std::size_t count = image.Count();
  for (std::size_t i = 0; i < count; ++i) any |= image.pixels[i];
  return (any >> 24) == 0;
}

}  // namespace

bool GifEncoder::AddImage(int delay, const PixelView& image) {
  if (image.Empty()) return false;
  // A grab or a canvas of the picture's size is read where it is.
  if (image.width == width_ && image.height == height_ && OnlyColourBits(image)) {
    return EncodeCanvas(delay, image);
  }
  if (image.width == width_ && image.height == height_) {
    next_ = CopyOfView(image);
  } else {
    if (frame_count_ == 0) {
      next_ = PixelImage(width_, height_, 0);
    } else {
      shown_.Unpack(next_);
    }
    PlaceFrame(image, next_);
  }
  for (auto& p : next_.pixels) p &= 0xFFFFFFu;
  return EncodeCanvas(delay, next_);
}

void GifEncoder::Reset() {
  frame_count_.store(0, std::memory_order_relaxed);
  last_delay_offset_ = 0;
  store_.Clear();
  store_failed_.store(false, std::memory_order_relaxed);
  shown_.Clear();
  next_ = PixelImage();
  input_ = PixelImage();
  exact_.Release();
  global_.clear();
  global_bits_ = 0;
  global_transparent_ = -1;
  global_lookup_.Clear();
  global_quantised_ = false;
  last_quantised_.clear();
  report_ = FrameReport();
}

bool GifEncoder::SetLastDelay(int delay) {
  if (frame_count_ == 0 || store_failed_) return false;
  delay = std::clamp(delay, 0, 65535);
  const std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(delay & 0xFF),
                                        static_cast<std::uint8_t>(delay >> 8)};
  if (!store_.Overwrite(last_delay_offset_, bytes)) {
    MarkStoreFailed();
    return false;
  }
  return true;
}

void GifEncoder::LeaveForNextStart() {
  store_.Leave();
  Reset();
}

void RectPixels::Take(const PixelView& image, const Rect& rect) {
  if (rect.x == 0 && rect.width == image.width) {
    data_ = image.Row(rect.y);
    return;
  }
  CopyRect(image, rect, copy_);
  data_ = copy_.data();
}

void RectPixels::Release() {
  data_ = nullptr;
  std::vector<std::uint32_t>().swap(copy_);
}

void GifEncoder::ReleaseScratch() {
  pixels_.Release();
  coding_nearest_ = NearestColor();
  global_nearest_ = NearestColor();
  for (std::vector<std::uint8_t>* v : ByteScratch()) {
    std::vector<std::uint8_t>().swap(*v);
  }
  dither_.Release();
  std::fill(std::begin(idle_frames_), std::end(idle_frames_), 0);
}

namespace {

// Buffers below this size are kept whatever they serve.
constexpr std::size_t kTrimFloorBytes = std::size_t{1} << 20;

template <typename T>
void TrimIdle(std::vector<T>& buffer, int& idle_frames, int limit) {
  const std::size_t capacity = buffer.capacity() * sizeof(T);
  if (capacity < kTrimFloorBytes || buffer.size() * 2 * sizeof(T) > capacity) {
    idle_frames = 0;
  } else if (++idle_frames >= limit) {
    std::vector<T>().swap(buffer);
    idle_frames = 0;
  }
}

}  // namespace

std::array<std::vector<std::uint8_t>*, 6> GifEncoder::ByteScratch() {
  return {&changed_, &choice_, &indices_, &codes_, &frame_, &best_codes_};
}

void GifEncoder::ClearScratch() {
  pixels_.Clear();
  for (std::vector<std::uint8_t>* v : ByteScratch()) {
    v->clear();
  }
}

void GifEncoder::TrimScratch() {
  TrimIdle(pixels_.copy(), idle_frames_[0], kIdleFrames);
  int k = 1;
  for (std::vector<std::uint8_t>* v : ByteScratch()) {
    TrimIdle(*v, idle_frames_[k++], kIdleFrames);
  }
}

bool GifEncoder::EncodeCanvas(int delay, const PixelView& next) {
  delay = std::clamp(delay, 0, 65535);
  ClearScratch();
  report_ = FrameReport();
  const bool first = frame_count_ == 0;
  if (first) exact_.Reset(width_, height_, false);
  const Rect changed = first ? Rect{0, 0, width_, height_} : ChangedBounds(shown_, next);
  Rect rect = changed;
  if (changed.Empty()) {
    EncodeEmptyFrame(delay);
  } else {
    // A large rectangle that spans at least half the picture's width is
    // widened to whole rows: its pixels are then read where they lie instead of
    // copied (4 bytes a pixel: 24 MB for most of a 3840 x 2160 screen), and
    // the columns it gains are unchanged, which cost the file little.
    if (rect.width != width_ &&
        rect.height * static_cast<std::size_t>(width_) >= kWidenFromPixels &&
        rect.width * 2 >= width_) {
      rect = Rect{0, rect.y, width_, rect.height};
    }
    bool transparency = false;
    bool exact = false;
    for (;;) {
      const std::size_t n = static_cast<std::size_t>(rect.width) * rect.height;
      pixels_.Take(next, rect);
      transparency = false;
      if (!first) {
        transparency =
            ChangedMask(shown_, next, rect, changed_, QuantiserThreads(n, options_.threads));
      }
      exact_palette_.Clear();
      exact = exact_palette_.Add(pixels_.data(), transparency ? changed_.data() : nullptr, n, 256);
      if (exact && transparency && exact_palette_.size() == 256) {
        // No index left for transparency. A widened rectangle goes back to
        // the changed one, which may have no unchanged pixel to need it.
        if (!(rect == changed)) {
          rect = changed;
          continue;
        }
        // Store the whole rectangle if it still has no more than 256
        // colours.
        exact_palette_.Clear();
        exact = exact_palette_.Add(pixels_.data(), nullptr, n, 256);
        transparency = false;
      }
      break;
    }
    report_.rect = rect;
    report_.transparent = transparency;
    if (exact) {
      EncodeExact(delay, rect, transparency);
    } else {
      EncodeQuantised(delay, rect, transparency);
    }
  }
  report_.bytes = frame_.size() - frame_at_;
  if (!store_.Append(frame_)) {
    MarkStoreFailed();
    ReleaseScratch();  // no frame follows a failed store
    return false;
  }
  // The frame starts with its graphic control extension; its delay follows
  // the introducer, the label, the block size and the packed byte.
  last_delay_offset_ = store_.size() - frame_.size() + frame_at_ + 4;
  if (first) {
    shown_.Assign(next);
  } else if (!rect.Empty()) {
    // Only the changed rectangle differs from what shown_ holds.
    shown_.Store(next, rect);
  }
  TrimScratch();
  frame_count_.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void GifEncoder::EncodeEmptyFrame(int delay) {
  const Rect rect{0, 0, 1, 1};
  if (global_transparent_ >= 0) {
    indices_.assign(1, static_cast<std::uint8_t>(global_transparent_));
    codes_.clear();
    lzw_.Encode(indices_.data(), 1, MinCodeSize(global_bits_), codes_);
    EmitFrame(delay, rect, nullptr, global_bits_, global_transparent_);
  } else {
    const ColorTable local{0, 0};
    indices_.assign(1, 0);
    codes_.clear();
    lzw_.Encode(indices_.data(), 1, MinCodeSize(1), codes_);
    EmitFrame(delay, rect, &local, 1, 0);
    report_.local_table = true;
  }
  report_.rect = rect;
  report_.transparent = true;
  report_.exact = true;
}

// The table is in the file's head, which the store holds from the first
// frame on: it is chosen with the first frame and stays.
void GifEncoder::SetGlobalTable(const ColorTable& colors, bool need_spare, bool quantised) {
  global_ = colors;
  global_quantised_ = quantised;
  const std::size_t entries = colors.size() + (need_spare && colors.size() < 256 ? 1 : 0);
  global_bits_ = ColorTableBits(entries);
  global_transparent_ =
      colors.size() < (std::size_t{1} << global_bits_) ? static_cast<int>(colors.size()) : -1;
  global_lookup_.Clear();
  global_lookup_.Add(global_.data(), nullptr, global_.size(), 256);
}

std::size_t GifEncoder::EncodedSize(const std::vector<std::uint8_t>& indices, int table_bits) {
  codes_.clear();
  lzw_.Encode(indices.data(), indices.size(), MinCodeSize(table_bits), codes_);
  return codes_.size() + codes_.size() / 255 + 1;
}

void GifEncoder::ConsiderExact(std::vector<std::uint8_t>& indices, const ColorTable& colors,
                               int transparent, bool opaque, bool try_global, bool try_local) {
  const std::size_t n = indices.size();
  const int local_bits = ColorTableBits(colors.size() + (transparent >= 0 ? 1 : 0));
  // The global table serves when it holds every colour (and a spare index
  // for transparency); it saves the local table but may need wider codes.
  bool global_ok = try_global && !global_.empty() && (transparent < 0 || global_transparent_ >= 0);
  std::uint8_t to_global[256] = {};
  for (std::size_t i = 0; global_ok && i < colors.size(); ++i) {
    const int g = global_lookup_.IndexOf(colors[i]);
    if (g < 0) global_ok = false;
    to_global[i] = static_cast<std::uint8_t>(g);
  }
  if (global_ok && transparent >= 0) {
    to_global[transparent] = static_cast<std::uint8_t>(global_transparent_);
  }
  if (global_ok) {
    // Coded in the indices' own memory: distinct colours have distinct
    // global indices, so the indices are mapped back after.
    std::uint8_t from_global[256] = {};
    const std::size_t local_count = colors.size() + (transparent >= 0 ? 1 : 0);
    for (std::size_t i = 0; i < local_count; ++i) {
      from_global[to_global[i]] = static_cast<std::uint8_t>(i);
    }
    for (std::size_t i = 0; i < n; ++i) indices[i] = to_global[indices[i]];
    const std::size_t size = EncodedSize(indices, global_bits_);
    for (std::size_t i = 0; i < n; ++i) indices[i] = from_global[indices[i]];
    if (size < best_.cost) {
      const int global_transparent = transparent >= 0 ? global_transparent_ : -1;
      best_ = {size, nullptr, global_bits_, global_transparent, opaque, colors.size()};
      std::swap(best_codes_, codes_);
    }
  }
  if (try_local || !global_ok) {
    const std::size_t size = EncodedSize(indices, local_bits) + (std::size_t{3} << local_bits);
    if (size < best_.cost) {
      best_ = {size, &colors, local_bits, transparent, opaque, colors.size()};
      std::swap(best_codes_, codes_);
    }
  }
}

void GifEncoder::EncodeExact(int delay, const Rect& rect, bool transparency) {
  const std::size_t n = static_cast<std::size_t>(rect.width) * rect.height;
  const ColorTable& colors = exact_palette_.colors();
  const int transparent = transparency ? static_cast<int>(colors.size()) : -1;
  report_.exact = true;
  indices_.resize(n);

  if (frame_count_ == 0) {
    RemapExact(pixels_.data(), nullptr, nullptr, n, exact_palette_, -1, indices_.data());
    SetGlobalTable(colors, true, false);
    report_.colors = colors.size();
    EncodedSize(indices_, global_bits_);
    EmitFrame(delay, rect, nullptr, global_bits_, -1);
    exact_.Reset(width_, height_, true);
    return;
  }

  best_ = Choice();
  const bool small = n <= kTryBothTablesPixels;
  // Unchanged pixels may be transparent or, where the decoder already shows
  // them exactly, their own colour. Small rectangles try several ways.
  const RectMarks shown_exact{&exact_, rect.x, rect.y, rect.width};
  RemapExact(pixels_.data(), transparency ? changed_.data() : nullptr,
             transparency ? &shown_exact : nullptr, n, exact_palette_, transparent,
             indices_.data());
  const int local_bits = ColorTableBits(colors.size() + (transparency ? 1 : 0));
  ConsiderExact(indices_, colors, transparent, !transparency, true,
                small || global_bits_ > local_bits);
  if (transparency && small) {
    // Every unchanged pixel transparent.
    RemapExact(pixels_.data(), changed_.data(), nullptr, n, exact_palette_, transparent,
               indices_.data());
    ConsiderExact(indices_, colors, transparent, false, true, true);
    // No transparency at all, when the whole rectangle has few colours.
    opaque_palette_.Clear();
    if (opaque_palette_.Add(pixels_.data(), nullptr, n, 256)) {
      RemapExact(pixels_.data(), nullptr, nullptr, n, opaque_palette_, -1, indices_.data());
      ConsiderExact(indices_, opaque_palette_.colors(), -1, true, true, true);
    }
  }
  const bool nearest = best_.local != nullptr && ConsiderGlobalNearest(rect, transparency);
  std::swap(codes_, best_codes_);
  EmitFrame(delay, rect, best_.local, best_.bits, best_.transparent);
  report_.local_table = best_.local != nullptr;
  report_.transparent = best_.transparent >= 0;
  report_.colors = best_.colors;
  if (nearest) {
    report_.exact = false;
    report_.reused_palette = true;  // the first frame's
  }
  // What the decoder now shows exactly: every stored pixel, unless it took
  // a global colour other than its own.
  for (int y = 0; y < rect.height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * rect.width;
    exact_.MarkRow(rect.y + y, rect.x, rect.width, [&](int x) {
      if (!best_.opaque && changed_[row + x] == 0) return -1;
      return !nearest || global_[indices_[row + x]] == pixels_[row + x] ? 1 : 0;
    });
  }
}

bool GifEncoder::ShownInexactlyOutside(const Rect& rect) const {
  for (int y = 0; y < height_; ++y) {
    if (y < rect.y || y >= rect.y + rect.height) {
      if (!exact_.AllMarked(y, 0, width_)) return true;
    } else if (!exact_.AllMarked(y, 0, rect.x) ||
               !exact_.AllMarked(y, rect.x + rect.width, width_)) {
      return true;
    }
  }
  return false;
}

bool GifEncoder::ConsiderGlobalNearest(const Rect& rect, bool transparency) {
  if (!global_quantised_ || (transparency && global_transparent_ < 0)) return false;
  // Worth a second coding only where the table is a good part of the frame:
  // a pointer's or a clock's few hundred pixels, not a window's thousands.
  const std::size_t table_bytes = std::size_t{3} << best_.bits;
  if (table_bytes * kGlobalNearestTableShare < best_.cost) return false;
  // Where the decoder shows every other pixel exactly, the frame may be
  // shown exactly too, and is.
  if (!ShownInexactlyOutside(rect)) return false;
  // Its cells are built as the frame's colours ask for them.
  global_nearest_.Reset(global_);
  const std::size_t n = static_cast<std::size_t>(rect.width) * rect.height;
  const std::uint8_t none = static_cast<std::uint8_t>(global_transparent_);
  std::uint64_t error = 0;
  std::size_t drawn = 0;
  std::uint32_t last_color = 0xFFFFFFFFu;  // no pixel's colour
  std::uint8_t last_index = 0;
  int last_distance = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (transparency && changed_[i] == 0) {
      indices_[i] = none;
      continue;
    }
    const std::uint32_t c = pixels_[i];
    if (c != last_color) {
      last_color = c;
      last_index = static_cast<std::uint8_t>(global_nearest_.Nearest(c));
      last_distance = ColorDistance(c, global_[last_index]);
    }
    indices_[i] = last_index;
    error += static_cast<std::uint64_t>(last_distance);
    ++drawn;
  }
  if (error > static_cast<std::uint64_t>(kGlobalNearestError) * drawn) return false;
  const std::size_t size = EncodedSize(indices_, global_bits_);
  if (size >= best_.cost) return false;
  best_ = {size,          nullptr,       global_bits_, transparency ? global_transparent_ : -1,
           !transparency, global_.size()};
  std::swap(best_codes_, codes_);
  return true;
}

template <typename Lookup>
bool GifEncoder::OwnIndices(const Rect& rect, std::uint8_t none, Lookup lookup) {
  std::fill(changed_.begin(), changed_.end(), none);
  bool any = false;
  ForOwnColours(
      rect, [&](std::size_t i) { return indices_[i] == none; }, lookup,
      [&](std::size_t i, int own) {
        changed_[i] = static_cast<std::uint8_t>(own);
        any = true;
        return true;
      });
  return any;
}

template <typename Unchanged, typename Lookup, typename Own>
void GifEncoder::ForOwnColours(const Rect& rect, Unchanged unchanged, Lookup lookup,
                               Own own) const {
  std::uint32_t last_color = 0xFFFFFFFFu;  // no pixel's colour
  int last_own = -1;
  for (int y = 0; y < rect.height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * rect.width;
    // Only pixels the decoder shows exactly (marked in exact_) can keep
    // their own colour; large parts of a quantised picture have none.
    const int end = rect.x + rect.width;
    for (int at = rect.x; at < end;) {
      at = exact_.NextMarked(rect.y + y, at, end);
      for (; at < end && exact_.Get(at, rect.y + y); ++at) {
        const std::size_t i = row + static_cast<std::size_t>(at - rect.x);
        if (!unchanged(i)) continue;
        // Neighbours share colours: one lookup per run.
        if (pixels_[i] != last_color) {
          last_color = pixels_[i];
          last_own = lookup(last_color);
        }
        if (last_own >= 0 && !own(i, last_own)) return;
      }
    }
  }
}

void GifEncoder::EncodeQuantised(int delay, const Rect& rect, bool transparency) {
  const std::size_t n = static_cast<std::size_t>(rect.width) * rect.height;
  const std::uint8_t* use = transparency ? changed_.data() : nullptr;
  const std::size_t step = SampleStep(n, rect.width);
  const int threads = QuantiserThreads(n, options_.threads);
  ColorHistogram grid;
  const ColorHistogram histogram =
      BuildHistogram(pixels_.data(), use, n, step, kMaxExactHistogramColors, &grid);
  const int max_colors = 255;
  ColorTable palette;
  const bool few_colors = histogram.exact && histogram.cells.size() <= kSplitExactUpTo;
  int palette_colors = max_colors;
  if (few_colors) {
    // The smallest table (64, 128 or 256 entries, one kept for
    // transparency) whose palette fits within the budget: fewer colours
    // code into fewer bits and give LZW more repeats.
    for (const int smaller : {63, 127}) {
      if (histogram.cells.size() <= static_cast<std::size_t>(smaller)) break;
      ColorTable trial = QuantizeWu(histogram, smaller);
      RefinePalette(histogram, trial, kExactRefineRounds, static_cast<std::size_t>(smaller));
      if (PaletteError(histogram, trial) <= kSmallTableError) {
        palette = std::move(trial);
        palette_colors = smaller;
        break;
      }
    }
    if (palette.empty()) palette = QuantizeWu(histogram, max_colors);
  } else {
    // The first cuts on the grid's cells: on many exact colours they are
    // both faster and better placed than cuts of the colours themselves.
    const ColorHistogram& cells = histogram.exact ? grid : histogram;
    palette = QuantizeWu(cells, max_colors);
    // Lloyd rounds on the histogram's cells are cheap while the cells are
    // few; on many cells the rounds on the pixel sample below do it alone.
    if (cells.cells.size() <= kRefineCellsUpTo) RefinePalette(cells, palette, 2);
  }
  if (histogram.exact) {
    // Not too many distinct colours (anti-aliased text, gradients, a
    // window's worth of a photo): Lloyd rounds on them are rounds on the
    // pixels, and cheap.
    const int rounds = static_cast<int>(std::clamp<std::size_t>(
        kExactRefineVisits / std::max<std::size_t>(histogram.cells.size(), 1), 2,
        kExactRefineRounds));
    RefinePalette(histogram, palette, rounds, static_cast<std::size_t>(palette_colors));
    nearest_.Reset(palette);
  } else {
    // Two Lloyd rounds on the pixels of small rectangles, one on the sample
    // of large ones, where each round costs a full set of cell lists.
    RefinePaletteOnPixels(pixels_.data(), use, n, step, palette, step > 1 ? 1 : 2, nearest_,
                          threads);
  }
  // Screen content (flat areas, text, its anti-aliasing, smooth gradients):
  // few colours, most pixels of which the palette holds exactly, or fits to
  // within a fraction of a level.
  bool screen_content = false;
  if (few_colors) {
    palette_lookup_.Clear();
    palette_lookup_.Add(palette.data(), nullptr, palette.size(), 256);
    std::uint64_t held = 0;
    for (const auto& cell : histogram.cells) {
      if (palette_lookup_.IndexOf(cell.color) >= 0) held += cell.count;
    }
    screen_content =
        held * 2 >= histogram.total || PaletteError(histogram, palette, nearest_) <= kCloseFitError;
  }
  if (!last_quantised_.empty()) {
    // Keep the previous palette while it still fits, so that colours do not
    // jump between frames.
    // last_nearest_ still holds the cell lists the last frame built.
    const double old_error = PaletteError(histogram, last_quantised_, last_nearest_, threads);
    const double new_error = PaletteError(histogram, palette, nearest_, threads);
    if (old_error <= new_error * kReuseErrorRatio + kReuseErrorSlack) {
      palette = last_quantised_;
      report_.reused_palette = true;
    }
  }
  if (!report_.reused_palette) {
    last_quantised_ = palette;
    std::swap(last_nearest_, nearest_);
  }
  report_.colors = palette.size();
  NearestColor& nearest = last_nearest_;
  const int transparent = transparency ? static_cast<int>(palette.size()) : -1;
  const PixelMarks* dither = nullptr;
  if (options_.dither) {
    DitherMask(pixels_.data(), rect.width, rect.height, dither_, threads);
    dither = &dither_;
  }
  // The table the indices refer to: the first frame's palette becomes the
  // global table.
  const ColorTable* local = nullptr;
  int bits;
  int frame_transparent = transparent;
  if (frame_count_ == 0) {
    SetGlobalTable(palette, true, true);
    bits = global_bits_;
    frame_transparent = -1;
  } else if (palette == global_ && (!transparency || global_transparent_ == transparent)) {
    bits = global_bits_;
  } else {
    bits = ColorTableBits(palette.size() + (transparency ? 1 : 0));
    local = &palette;
    report_.local_table = true;
  }
  const int slack = screen_content ? kLossySlackScreen
                    : few_colors   ? kLossySlackFewColors
                                   : kLossySlack;
  indices_.resize(n);
  // The codes go straight into the frame, behind its head: a quantised
  // frame of 3840 x 2160 codes into megabytes.
  EmitFrameHead(delay, rect, local, bits, frame_transparent);
  frame_.push_back(static_cast<std::uint8_t>(MinCodeSize(bits)));
  const std::size_t codes_at = frame_.size();
  lzw_.Begin(MinCodeSize(bits), frame_);
  // Which pixels the decoder will show exactly, once their rows are coded
  // (the lossy coder may give a pixel another index).
  const auto mark_rows = [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * rect.width;
      const std::uint8_t* row_indices = &indices_[row];
      const std::uint32_t* row_pixels = pixels_.data() + row;
      exact_.MarkRow(rect.y + y, rect.x, rect.width, [&](int x) {
        const int index = row_indices[x];
        if (index == transparent) return -1;
        return palette[static_cast<std::size_t>(index)] == row_pixels[x] ? 1 : 0;
      });
    }
  };
  // Unchanged pixels that the decoder shows exactly may keep their colour
  // where the palette has it, which is decided on the whole remapped
  // picture. Where no such pixel is (most of a photo), the remap's rows are
  // final as they are done.
  const auto own_colour = [&]() {
    palette_lookup_.Clear();
    palette_lookup_.Add(palette.data(), nullptr, palette.size(), 256);
    std::array<int, 256> to_palette{};
    int distinct = 0;
    for (std::size_t k = 0; k < palette.size(); ++k) {
      if (palette_lookup_.IndexOf(palette[k]) == distinct)
        to_palette[static_cast<std::size_t>(distinct++)] = static_cast<int>(k);
    }
    return [this, to_palette](std::uint32_t c) {
      const int j = palette_lookup_.IndexOf(c);
      return j < 0 ? -1 : to_palette[static_cast<std::size_t>(j)];
    };
  };
  bool may_keep_own = false;
  if (transparency) {
    ForOwnColours(
        rect, [&](std::size_t i) { return changed_[i] == 0; }, own_colour(),
        [&](std::size_t, int) {
          may_keep_own = true;
          return false;
        });
  }
  bool marked = false;
  // Frames of few colours are coded after the remap, by the searching
  // lossy coder, which needs the whole picture to decide alike whatever the
  // number of threads.
  if (!may_keep_own && threads > 1 && !few_colors) {
    // The rows are coded as the remap finishes them, on a thread of their
    // own with nearest-colour tables of their own.
    // A copy of the remap's tables, with the cells listed so far.
    coding_nearest_ = nearest;
    NearColorAlternatives alternatives(pixels_.data(), indices_.data(), palette, coding_nearest_,
                                       transparent, slack);
    std::atomic<int> rows_done{0};
    std::atomic<bool> remap_failed{false};
    int rows_coded = 0;
    // The coding thread marks the rows it has coded: it keeps up with the
    // remap with time to spare.
    const auto code_rows = [&](int rows) {
      lzw_.AddApproximate(indices_.data() + static_cast<std::size_t>(rows_coded) * rect.width,
                          static_cast<std::size_t>(rows - rows_coded) * rect.width, alternatives);
      mark_rows(rows_coded, rows);
      rows_coded = rows;
    };
    RunOnThreads(2, [&](int part, int parts) {
      if (part == 0) {
        try {
          RemapNearest(pixels_.data(), use, dither, rect.width, rect.height, palette, nearest,
                       transparent, indices_.data(), std::max(1, threads - 1), &rows_done);
        } catch (...) {
          remap_failed.store(true, std::memory_order_relaxed);
          throw;
        }
        if (parts == 1) code_rows(rect.height);
        return;
      }
      for (int spins = 0; rows_coded < rect.height; ++spins) {
        const int done = rows_done.load(std::memory_order_acquire);
        if (done > rows_coded) {
          code_rows(done);
          spins = 0;
        } else if (spins >= 64) {
          if (remap_failed.load(std::memory_order_relaxed)) throw WorkAbandoned();
          std::this_thread::yield();
        }
      }
    });
    marked = true;
  } else {
    RemapNearest(pixels_.data(), use, dither, rect.width, rect.height, palette, nearest,
                 transparent, indices_.data(), threads);
    if (may_keep_own && OwnIndices(rect, static_cast<std::uint8_t>(transparent), own_colour())) {
      ChooseUnchanged(nullptr, changed_.data(), n, transparent, indices_.data(), choice_);
    }
    if (few_colors) {
      // The search finds strings far longer than the greedy choice; on
      // pictures other than screen content it moves a pixel by at most its
      // own error plus the slack, not twice, to hold their PSNR.
      NearColorAlternatives alternatives(pixels_.data(), indices_.data(), palette, nearest,
                                         transparent, slack, screen_content ? 2 : 1);
      lzw_.AddSearching(indices_.data(), indices_.size(), alternatives);
    } else {
      NearColorAlternatives alternatives(pixels_.data(), indices_.data(), palette, nearest,
                                         transparent, slack);
      lzw_.AddApproximate(indices_.data(), indices_.size(), alternatives);
    }
  }
  lzw_.Finish();
  MakeImageDataInPlace(frame_, codes_at);
  if (marked) return;
  RunOnThreads(threads, [&](int part, int parts) {
    mark_rows(PartStart(rect.height, part, parts), PartStart(rect.height, part + 1, parts));
  });
}

void GifEncoder::EmitFrame(int delay, const Rect& rect, const ColorTable* local, int table_bits,
                           int transparent) {
  EmitFrameHead(delay, rect, local, table_bits, transparent);
  PutImageData(frame_, MinCodeSize(table_bits), codes_);
}

void GifEncoder::EmitFrameHead(int delay, const Rect& rect, const ColorTable* local, int table_bits,
                               int transparent) {
  report_.table_bits = table_bits;
  // The store holds the file as it will be saved, less its trailer: the
  // head goes in with the first frame, which fixes the global table.
  if (frame_count_ == 0) PutHead(frame_, width_, height_, global_, global_bits_, comment_);
  frame_at_ = frame_.size();
  PutGraphicsControlExtension(frame_, Disposal::kKeep, delay, transparent);
  PutImageDescriptor(frame_, rect.x, rect.y, rect.width, rect.height,
                     local != nullptr ? table_bits : 0);
  if (local != nullptr) PutColorTable(frame_, *local, table_bits);
}

bool GifEncoder::WriteTo(std::FILE* out) {
  if (frame_count_ > 0) {
    if (!store_.CopyTo(out)) return false;
  } else {
    // One black frame of the picture's size, so that every decoder has a
    // picture to show.
    std::vector<std::uint8_t> frame;
    PutHead(frame, width_, height_, ColorTable{0, 0}, 1, comment_);
    PutImageDescriptor(frame, 0, 0, width_, height_, 0);
    std::vector<std::uint8_t> codes;
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(width_), 0);
    lzw_.Begin(MinCodeSize(1), codes);
    for (int y = 0; y < height_; ++y) lzw_.Add(zeros.data(), zeros.size());
    lzw_.Finish();
    PutImageData(frame, MinCodeSize(1), codes);
    if (!WriteBytes(out, frame.data(), frame.size())) return false;
  }
  std::vector<std::uint8_t> tail;
  PutTrailer(tail);
  return WriteBytes(out, tail.data(), tail.size());
}

bool GifEncoder::Save(const std::string& utf8_path) {
  const bool saved = WriteFileAtomically(utf8_path, [this](std::FILE* out) {
    try {
      return WriteTo(out);
    } catch (const std::bad_alloc&) {
      return false;  // the file that was there stays
    }
  });
  if (saved) store_.MarkSaved();
  return saved;
}

}  // namespace framelark
