// The capture tick: one screen grab of the capture rectangle and, when the
// picture or the mouse moved since the last frame, one composed frame handed
// to the GIF writer. It runs on a worker thread started for each event of the
// capture timer (OnCaptureTimer in recording.cpp).
//
// The frame is encoded on a thread of its own, the frame encoder, while the
// next tick grabs and composes: a tick hands its frame over only once the
// previous frame is in the writer, so at most one frame waits to be encoded
// and frames reach the writer in the order they were captured. A stop ends
// the worker, then the frame encoder, and so keeps every frame handed over.
//
// The worker touches no control but the hidden frame canvas. What belongs to
// the GUI thread is read there before the worker starts (TickSnapshot) or
// handed back with PostToGuiThread: the status line, the re-arming of the
// capture timer after a pause, and the stop when a frame could not be
// stored. The timer runs on while a tick works (it rests only while the
// tick waits in pause), so a capture period does not grow by the time a
// frame takes to compose and encode; a timer event that comes while this
// worker still runs is skipped, and its period is handed to the next tick
// (skippedDelay).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/recorder_state.h"
#include "engine/recorder_window.h"
#include "gif/cursor_file.h"
#include "platform/platform.h"

namespace framelark {

// What a tick needs from the GUI thread, read when the timer fired.
struct TickSnapshot {
  std::uint32_t generation = 0;  // RecordingGeneration() when the tick started
  CaptureMode mode = CaptureMode::FullScreen;
  bool watermark = false;  // the watermark box checked
  std::string watermarkText;
  platform::Size screen;
  std::int32_t frameWidth = 0;  // AnimationInfo width and height
  std::int32_t frameHeight = 0;
  std::int32_t frameDelay = 0;
  std::int32_t tickInterval = 0;
  platform::Canvas* canvas = nullptr;  // the window's frame canvas
  // The arrow, decoded once per recording; nullptr when it could not be.
  const MaskedPicture* cursorArrow = nullptr;
  // Hundredths of a second of timer events skipped while the previous tick
  // still ran: recorded time that goes to the next frame's delay.
  std::int32_t skippedDelay = 0;
};

// Runs one tick, on the capture worker.
void CaptureTick(const TickSnapshot& tick);

// Waits until the frame last handed over is in the writer (or could not be
// stored). On the capture worker before it hands over the next frame; on
// the GUI thread only once the capture worker has ended.
void EndFrameEncoder();

// Every recording gets its own number, and so does the end of one: a tick
// compares the number it started with before it adds a frame or hands
// anything back to the GUI thread, so a stopped recording stays stopped.
std::uint32_t RecordingGeneration();
void NextRecordingGeneration();
bool IsCurrentGeneration(std::uint32_t generation);

// Follow mode: a rectangle of the frame's size centred on the cursor and
// pushed back inside the screen.
Rect FollowModeRect(Point cursor, std::int32_t width, std::int32_t height, platform::Size screen);

// The largest delay one frame can carry (16 bits).
inline constexpr std::int32_t kMaxFrameDelay = 65535;

// A frame is shown for as long as it was on the screen: until the next
// frame was captured, or until the recording stopped. Its delay is known
// only then, and is set in place in the writer's picture; a frame is added
// with one period as its delay. Sets the last frame's delay to `delay`
// hundredths of a second, adding `last_picture` again for what goes beyond
// 16 bits. False when the writer could not store it. On the frame encoder's
// thread during a recording, on the GUI thread once it has ended.
bool EndLastFrame(std::int32_t delay, const PixelView& last_picture);

// At the stop, once the capture worker has ended: the frame on show (the
// last one handed to the writer) stayed on the screen until now, `delay`
// hundredths of a second. Sets its delay as EndLastFrame does, handing its
// picture again for what goes beyond 16 bits: the canvas's, unless a tick
// that the stop kept from adding its frame had drawn over it. Nothing when
// no frame is stored or a store failed.
void EndFrameOnShow(std::int32_t delay, platform::Canvas& canvas);

// Tests observe every frame handed to the writer, with its record, on the
// frame encoder's thread right after GifAddFrame. An empty function removes the sink.
using FrameSink = std::function<void(const FrameInfo& frame, const PixelImage& picture)>;
void SetFrameSinkForTests(FrameSink sink);

// Tests make the writer's store fail, as on a full disk: while set, frames
// handed to the writer are not stored and the tick sees a failed store.
void SetStoreFailsForTests(bool fails);

}  // namespace framelark
