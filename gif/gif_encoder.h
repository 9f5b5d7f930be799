// The encoder behind GifMaker: takes frames as they are recorded, encodes
// each at once into the frame store and keeps only the previous frame's
// pixels, and writes the whole file on request.
//
// Per frame: bitmap-file input -> frame difference -> palette -> remap ->
// LZW -> blocks -> frame store.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gif/bitmap_file.h"
#include "gif/frame_difference.h"
#include "gif/frame_store.h"
#include "gif/gif_blocks.h"
#include "gif/lzw.h"
#include "gif/palette.h"
#include "gif/remap.h"

namespace framelark {

struct EncoderOptions {
  // Error diffusion on smoothly varying areas of quantised frames.
  bool dither = true;
  // Threads that share a quantised frame's per-pixel work: 0 picks by the
  // frame's size and the machine's cores (see QuantiserThreads). The file
  // is the same whatever the number.
  int threads = 0;
};

// How the last frame was stored; for tests and the bench.
struct FrameReport {
  Rect rect;
  bool exact = false;        // colours stored without loss
  bool transparent = false;  // unchanged pixels left transparent
  bool local_table = false;
  bool reused_palette = false;  // quantised to an earlier frame's palette
  int table_bits = 0;      // the table the frame's indices refer to has 1 << table_bits entries
  std::size_t colors = 0;  // colours its pixels were given: exact ones or a palette's
  std::size_t bytes = 0;
};

// The pixels of a frame's changed rectangle, row after row: the frame's own
// rows when the rectangle spans them whole (no copy), else a copy.
class RectPixels {
 public:
  // `image` must outlive the use of data().
  void Take(const PixelView& image, const Rect& rect);
  // Frees the copy.
  void Release();
  // Forgets the rectangle; the copy's memory stays for the next frame.
  void Clear() {
    data_ = nullptr;
    copy_.clear();
  }
  std::vector<std::uint32_t>& copy() { return copy_; }
  const std::uint32_t* data() const { return data_; }
  std::uint32_t operator[](std::size_t i) const { return data_[i]; }

 private:
  const std::uint32_t* data_ = nullptr;
  std::vector<std::uint32_t> copy_;
};

class GifEncoder {
 public:
  GifEncoder(int width, int height, std::string comment, EncoderOptions options = {});

  // Adds a frame given as bitmap file bytes; false (and nothing changes)
  // when the bytes are refused.
  bool AddBitmapFile(int delay, const std::uint8_t* data, std::size_t size);
  // Adds a frame of pixels, placed at 0, 0 and cut to the picture. Pixels
  // of the picture's size without bits above the colour's are read where
  // they are, until this returns.
  bool AddImage(int delay, const PixelView& image);
  // Drops every frame; the picture's size and comment stay.
  void Reset();
  // Sets how long the last frame added is shown, in hundredths of a second,
  // in place in the stored picture: a recording knows it only when the next
  // frame comes or the recording stops. False when there is no frame or the
  // store could not write it.
  bool SetLastDelay(int delay);
  // Frees the scratch the frames are encoded in, which is kept from one
  // frame to the next while frames come; the next frame makes it again.
  void ReleaseScratch();
  // Leaves the recording file for the next start of the program (see
  // FrameStore::Leave); the encoder holds no frame after.
  void LeaveForNextStart();

  // Writes the complete file.
  bool WriteTo(std::FILE* out);
  // Writes the complete file to a temporary file beside `utf8_path` and
  // renames it over `utf8_path`.
  bool Save(const std::string& utf8_path);

  int width() const { return width_; }
  int height() const { return height_; }
  // Read by the GUI thread while the capture worker adds frames.
  int frame_count() const { return frame_count_.load(std::memory_order_relaxed); }
  std::uint64_t encoded_bytes() const { return store_.size(); }
  const FrameReport& last_frame() const { return report_; }
  const FrameStore& store() const { return store_; }
  // True once a frame could not be stored (a full disk, or no memory left
  // to encode it), until Reset.
  bool store_failed() const { return store_failed_.load(std::memory_order_relaxed); }
  // Notes that a frame could not be stored though nothing of it reached the
  // store: the memory to encode it ran out.
  void MarkStoreFailed() { store_failed_.store(true, std::memory_order_relaxed); }

 private:
  // Encodes `next`, a picture of the encoder's size (next_ or the caller's,
  // read until this returns), against shown_, which then becomes it.
  bool EncodeCanvas(int delay, const PixelView& next);
  void EncodeEmptyFrame(int delay);
  void EncodeExact(int delay, const Rect& rect, bool transparency);
  // Codes one way of storing an exact frame with the local table and, when
  // it can serve, the global one; keeps it in best_ if smaller. `indices`
  // are mapped to the global table in place and back.
  void ConsiderExact(std::vector<std::uint8_t>& indices, const ColorTable& colors, int transparent,
                     bool opaque, bool try_global, bool try_local);
  // For an exact frame whose colours take a local table: its changed
  // pixels in their nearest colours of the global table instead, kept in
  // best_ (indices in indices_) if smaller, when the global table is a
  // palette the decoder already shows the picture inexactly in and the
  // colours lie close to it. True when kept.
  bool ConsiderGlobalNearest(const Rect& rect, bool transparency);
  // Whether the decoder shows some pixel outside `rect` inexactly.
  bool ShownInexactlyOutside(const Rect& rect) const;
  void EncodeQuantised(int delay, const Rect& rect, bool transparency);
  // The own indices, written over changed_ once the remap has read it
  // (indices_ tell the unchanged pixels then: `none`, their transparent
  // index): for an unchanged pixel of `rect` that the decoder shows
  // exactly, lookup(colour) (an index, or -1 when the table lacks the
  // colour); `none` for every other pixel and where lookup gives -1. False
  // when no pixel has an own index.
  template <typename Lookup>
  bool OwnIndices(const Rect& rect, std::uint8_t none, Lookup lookup);
  // Calls own(i, index) for each unchanged pixel i of `rect` (unchanged(i)
  // true) that the decoder shows exactly and whose colour lookup finds
  // (index >= 0), in order, for as long as own returns true.
  template <typename Unchanged, typename Lookup, typename Own>
  void ForOwnColours(const Rect& rect, Unchanged unchanged, Lookup lookup, Own own) const;
  // Writes the file's head before the first frame, then GCE, descriptor,
  // optional local table and the image data in codes_ to frame_.
  void EmitFrame(int delay, const Rect& rect, const ColorTable* local, int table_bits,
                 int transparent);
  // The same up to the image data.
  void EmitFrameHead(int delay, const Rect& rect, const ColorTable* local, int table_bits,
                     int transparent);
  // LZW-codes `indices` into codes_; returns the image data's size.
  std::size_t EncodedSize(const std::vector<std::uint8_t>& indices, int table_bits);
  // `quantised`: the colours are a palette the first frame was quantised to.
  void SetGlobalTable(const ColorTable& colors, bool need_spare, bool quantised);

  int width_;
  int height_;
  std::string comment_;
  EncoderOptions options_;
  std::atomic<int> frame_count_{0};

  PackedPicture shown_;  // the previous frame's source pixels
  PixelImage next_;      // a frame being added that needed a copy
  PixelImage input_;     // a decoded frame of another size
  PixelMarks exact_;     // where the decoder shows shown_ exactly

  ColorTable global_;  // the first frame's colours, in the file's global table
  int global_bits_ = 0;
  int global_transparent_ = -1;
  ExactPalette global_lookup_;
  // The global table is a palette the first frame was quantised to.
  bool global_quantised_ = false;
  NearestColor global_nearest_;  // ConsiderGlobalNearest's
  ColorTable last_quantised_;    // palette of the last quantised frame

  // Scratch buffers, kept from one frame to the next until ReleaseScratch:
  // where the system hands out large blocks as fresh pages, making them
  // anew at every frame of a 3840 x 2160 recording costs more time than
  // encoding it. Each starts a frame empty with its memory kept; one that
  // used less than half its memory for kIdleFrames frames in a row gives it
  // back (TrimScratch), so that what content that has gone needed (a first
  // frame of many colours, a window scrolled once) is not held for the rest
  // of the recording.
  std::array<std::vector<std::uint8_t>*, 6> ByteScratch();
  void ClearScratch();
  void TrimScratch();
  static constexpr int kIdleFrames = 4;
  // The rectangle's copy, then ByteScratch's buffers in their order.
  int idle_frames_[7] = {};
  RectPixels pixels_;
  std::vector<std::uint8_t> changed_;
  std::vector<std::uint8_t> choice_;
  std::vector<std::uint8_t> indices_;
  PixelMarks dither_;  // a bit a pixel: 1 MB at 3840 x 2160, a byte would be 8
  std::vector<std::uint8_t> codes_;
  std::vector<std::uint8_t> frame_;
  ExactPalette exact_palette_;
  ExactPalette opaque_palette_;
  ExactPalette palette_lookup_;  // a quantised palette's colours
  struct Choice {
    std::size_t cost = static_cast<std::size_t>(-1);
    const ColorTable* local = nullptr;  // null: the global table
    int bits = 0;
    int transparent = -1;
    bool opaque = false;  // every pixel of the rectangle drawn
    std::size_t colors = 0;
  };
  Choice best_;
  std::vector<std::uint8_t> best_codes_;
  NearestColor nearest_;
  NearestColor last_nearest_;    // Reset to last_quantised_
  NearestColor coding_nearest_;  // the lossy coding's, while the remap runs
  LzwEncoder lzw_;
  FrameStore store_;
  // Where the frame's own bytes start in frame_: after the file's head for
  // the first frame, else at 0.
  std::size_t frame_at_ = 0;
  // Where the last frame's delay lies in the store.
  std::uint64_t last_delay_offset_ = 0;
  std::atomic<bool> store_failed_{false};
  FrameReport report_;
};

}  // namespace framelark
