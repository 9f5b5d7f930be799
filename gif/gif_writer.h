// The GIF writer: five operations on one GifMaker object.
//
// Calling order used by a recording: GifReset, GifRelease, GifBegin once at
// the start; GifAddFrame once per composed frame; GifSave with the chosen
// file name, as often as the user saves; GifRelease when the program closes.
//
// Picture bytes are a bitmap file (BITMAPFILEHEADER + BITMAPINFOHEADER,
// 1, 4, 8, 24 or 32 bits per pixel, rows bottom-up or top-down, padded to 4
// bytes), as a canvas's Picture() or a file gives it; a screen grab is handed
// over as a PixelImage.
//
// gif/ owns the writer, its stages, the decoder, file I/O, and the one reader
// of bitmap, cursor and icon files (bitmap_file.h, cursor_file.h) that both
// platform backends and the picture tool share.
// It is the bottom layer: portable C++ that includes nothing of the program
// but its own headers, and no system header beyond the C and C++ libraries
// and, in file_io.cpp, the system's file calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/bitmap_file.h"
#include "gif/records.h"

namespace framelark {

using Bytes = std::vector<std::uint8_t>;

class GifEncoder;  // the encoder behind the operations

// The writer object. The recorder owns exactly one for the whole run; it
// starts empty.
class GifMaker {
 public:
  GifMaker();
  ~GifMaker();
  GifMaker(const GifMaker&) = delete;
  GifMaker& operator=(const GifMaker&) = delete;

  // True while a picture is begun and not yet dropped.
  bool HasPicture() const;
  // Frames added to the current picture; callable from any thread while
  // another adds frames.
  int FrameCount() const;
  // True once a frame of the current picture could not be stored (the disk
  // is full, or memory ran out while it was encoded): the frames before it
  // stay and can still be saved.
  bool StoreFailed() const;

 private:
  friend void GifBegin(GifMaker&, const AnimationInfo&);
  friend void GifRelease(GifMaker&);
  friend void GifReset(GifMaker&);
  friend void GifLeaveForNextStart(GifMaker&);
  friend void GifSetLastFrameDelay(GifMaker&, int);
  friend void GifReleaseScratch(GifMaker&);
  friend void GifAddFrame(GifMaker&, const FrameInfo&, int, const Bytes&);
  friend void GifAddFrame(GifMaker&, const FrameInfo&, const PixelView&);
  friend bool GifSave(GifMaker&, const std::string&);
  std::unique_ptr<GifEncoder> encoder_;
};

// Starts a new picture of AnimationInfo's width and height with its comment
// and an endless loop. A width or height <= 0 leaves the writer empty.
void GifBegin(GifMaker& maker, const AnimationInfo& info);

// Drops the picture and everything the writer holds; nothing on an empty writer.
void GifRelease(GifMaker& maker);

// Puts the picture's file on the disk and empties the writer without removing
// the file, so that the next start of the program offers the recording (when
// Windows ends the session, say). Nothing on an empty writer.
void GifLeaveForNextStart(GifMaker& maker);

// Drops the frames added so far; nothing on an empty writer.
void GifReset(GifMaker& maker);

// Adds one frame with FrameInfo's delay. `left_out` is the unused third
// argument, always 0. Malformed picture bytes are refused and change nothing.
void GifAddFrame(GifMaker& maker, const FrameInfo& frame, int left_out, const Bytes& picture);

// The same for a frame already in pixels (a grab or a canvas): no file format
// in between, and pixels of the picture's size are read where they are
// until this returns. An image without pixels is refused and changes
// nothing.
void GifAddFrame(GifMaker& maker, const FrameInfo& frame, const PixelView& image);

// Sets how long the last frame added is shown, in hundredths of a second
// (0 to 65535), in place: a frame's delay is the time until the next frame,
// known only when that frame comes or the recording stops. Until then the
// frame keeps the delay it was added with. Nothing on an empty writer.
void GifSetLastFrameDelay(GifMaker& maker, int delay);

// Frees what the writer keeps from one frame to the next to encode the next
// one faster, when no frame is coming for now (the recording stopped); the
// picture stays. Nothing on an empty writer.
void GifReleaseScratch(GifMaker& maker);

// Writes the whole picture to `utf8_path` (through a temporary file that is
// renamed over the target once complete). Returns false when nothing could
// be written; an existing file is then left as it was.
bool GifSave(GifMaker& maker, const std::string& utf8_path);

}  // namespace framelark
