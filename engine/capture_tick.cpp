#include "engine/capture_tick.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>

#include "engine/recorder_texts.h"
#include "engine/recorder_window.h"
#include "engine/recording.h"
#include "platform/current.h"

namespace framelark {

namespace {

std::atomic<std::uint32_t> g_recording_generation{0};
FrameSink g_frame_sink;
std::atomic<bool> g_store_fails{false};

// The watermark's random places and colours; only the worker draws from it.
std::mt19937 g_random;
std::uint32_t g_reseeds = 0;

// Truncation toward zero of a double-precision value.
std::int32_t Truncate(double value) { return static_cast<std::int32_t>(value); }

// Both bounds inclusive; a bound below 0 counts as 0, reversed bounds are
// swapped.
std::int32_t RandomBetween(std::int32_t low, std::int32_t high) {
  low = std::max(low, 0);
  high = std::max(high, 0);
  if (low > high) std::swap(low, high);
  return std::uniform_int_distribution<std::int32_t>(low, high)(g_random);
}

// A fresh seed from the clock at every new watermark place. The count keeps
// two places drawn within one tick of a coarse clock apart.
void ReseedFromClock() {
  const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  std::seed_seq seed{static_cast<std::uint32_t>(now), static_cast<std::uint32_t>(now >> 32),
                     ++g_reseeds};
  g_random.seed(seed);
}

// The watermark moves and takes a new colour on the 1st, 8th, 15th, ...
// watermarked frame and stays put on the six frames between.
void AdvanceWatermarkCycle(const TickSnapshot& tick) {
  RecorderState& r = Recorder();
  if (r.watermarkCycle >= 6) {
    r.watermarkCycle = 0;
  } else if (r.watermarkCycle == 0) {
    ReseedFromClock();
    r.watermarkPos.x = RandomBetween(1, tick.frameWidth);
    r.watermarkPos.y = RandomBetween(1, tick.frameHeight);
    const std::int32_t red = RandomBetween(0, 255);
    const std::int32_t green = RandomBetween(0, 255);
    const std::int32_t blue = RandomBetween(0, 255);
    tick.canvas->SetTextColour(static_cast<Colour>(red | green << 8 | blue << 16));
    r.watermarkCycle = 1;
  } else {
    ++r.watermarkCycle;
  }
}

Colour RingColour(std::uint8_t click_code) {
  switch (click_code) {
    case 1:
      return 0x0000FF;  // left press: red
    case 2:
      return 0x00FFFF;  // right press: yellow
    case 3:
      return 0xFFFFFF;  // a press while the other button is held: white
    case 4:
      return 0x00FF00;  // left double click: green
    case 5:
      return 0xFF0000;  // right double click: blue
    default:
      return kFrameCanvasPenColour;
  }
}

// Two rings around the arrow's tip at (dx, dy) in canvas coordinates, inner
// first.
void DrawClickRings(platform::Canvas& canvas, std::int32_t dx, std::int32_t dy) {
  canvas.DrawEllipse(dx - 9, dy - 8, dx + 11, dy + 12);
  canvas.DrawEllipse(dx - 19, dy - 18, dx + 21, dy + 22);
}

Rect Ordered(const Rect& rect) {
  return Rect{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
              std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
}

// On the GUI thread: the window a tick of recording `generation` may still
// report to, or nullptr once that recording has ended or no window is
// attached.
RecorderWindow* WindowOfGeneration(std::uint32_t generation) {
  return IsCurrentGeneration(generation) ? AttachedRecorderWindow() : nullptr;
}

// Hands the next timer event back to the GUI thread; a recording that ended
// meanwhile keeps its timer off.
void RearmCaptureTimer(const TickSnapshot& tick) {
  const std::uint32_t generation = tick.generation;
  const std::int32_t interval = tick.tickInterval;
  platform::Current().PostToGuiThread([generation, interval] {
    RecorderWindow* window = WindowOfGeneration(generation);
    if (window == nullptr) return;
    RunCaptureTimer(*window, interval);
  });
}

void ShowFrameCount(std::uint32_t generation, std::int32_t frames) {
  platform::Current().PostToGuiThread([generation, frames] {
    RecorderWindow* window = WindowOfGeneration(generation);
    if (window == nullptr) return;
    // F3 may have come while the frame was composed: the line then tells
    // the pause, never the recording.
    window->ShowStatus(Recorder().paused.Get() != 0 ? PausedStatus(frames)
                                                    : RecordingStatus(frames));
  });
}

void StopOnFullDisk(std::uint32_t generation) {
  platform::Current().PostToGuiThread([generation] {
    if (!IsCurrentGeneration(generation)) return;
    StopRecordingOnFullDisk();
  });
}

// False when the writer could not store the frame (the disk is full).
bool AddFrame(const FrameInfo& frame, const PixelView& picture) {
  if (g_store_fails.load()) return false;
  GifMaker& writer = Recorder().writer;
  const int before = writer.FrameCount();
  GifAddFrame(writer, frame, picture);
  if (g_frame_sink) g_frame_sink(frame, CopyOfView(picture));
  // Only a frame that is in the file counts.
  return !writer.StoreFailed() && writer.FrameCount() == before + 1;
}

}  // namespace

bool EndLastFrame(std::int32_t delay, const PixelView& last_picture) {
  RecorderState& r = Recorder();
  bool stored = true;
  // More than one frame's 16-bit delay can carry: the last picture is
  // handed again with the longest delay until the rest fits, so no
  // recorded time is lost.
  while (stored && delay > kMaxFrameDelay) {
    GifSetLastFrameDelay(r.writer, kMaxFrameDelay);
    r.frame.SetDelay(kMaxFrameDelay);
    stored = AddFrame(r.frame, last_picture);
    delay -= kMaxFrameDelay;
  }
  if (stored) GifSetLastFrameDelay(r.writer, delay);
  return stored && !r.writer.StoreFailed();
}

namespace {

// The frame on show: the last one handed to the writer in a recording. The
// capture worker writes it; the GUI thread reads it at the stop, once the
// worker has ended.
struct FrameOnShow {
  std::uint32_t generation = 0;  // its recording's; 0 before the first frame
  // The canvas no longer holds it: a tick has drawn over it and has not
  // (yet) handed its own frame over.
  bool drawnOver = false;
  // Its picture, kept by that tick before it drew when the frame's time
  // might need it again (EndLastFrame).
  PixelImage kept;
};
FrameOnShow g_on_show;

// Half of what one frame's delay can hold: once the frame on show has
// stayed this long, a tick keeps its picture before drawing the next frame
// over it. A stop that comes while the tick draws adds that tick's period
// and the timer events skipped until then, so the frame's time can pass 16
// bits only after the tick started; half leaves it minutes.
constexpr std::int32_t kKeepFrameOnShowAfter = kMaxFrameDelay / 2;

// A click this tick took for a frame that will not be added shows on the next
// frame instead, of this recording or the next one; a click that came since
// is newer and stays.
void GiveBackClick(std::uint8_t click_code) {
  if (click_code == 0) return;
  std::uint8_t none = 0;
  Recorder().clickCode.compare_exchange_strong(none, click_code);
}

// A composed frame on its way to the writer, with what the tick knew when
// it handed it over.
struct HandedFrame {
  std::uint32_t generation = 0;
  bool first = false;              // the recording's first frame
  std::int32_t previousDelay = 0;  // how long the previous frame stayed
  std::int32_t frameDelay = 0;     // one period: the new frame's delay until the next
  std::uint8_t clickCode = 0;      // the click its rings show
  // The frame, read on the canvas where it was composed: nothing draws
  // there until the frame encoder has ended.
  PixelView frame;
  // The previous frame, when its time needs it again (EndLastFrame).
  PixelImage previous;
};

// The thread that encodes the last frame handed over. The capture worker
// starts it and ends the one before; the GUI thread ends it only once no
// capture worker runs. So one thread at a time uses it.
std::unique_ptr<platform::Thread> g_frame_encoder;

// On the frame encoder's thread: the frame goes into the writer, whether
// or not its recording has been stopped meanwhile (a stop waits for it and
// saves every frame that was captured).
void EncodeHandedFrame(HandedFrame handed) {
  RecorderState& r = Recorder();
  // A store that failed before: its stop is on its way.
  if (r.writer.StoreFailed()) {
    GiveBackClick(handed.clickCode);
    return;
  }
  const PixelView& frame = handed.frame;
  bool stored = handed.first ||
                EndLastFrame(handed.previousDelay,
                             handed.previous.pixels.empty() ? frame : PixelView(handed.previous));
  handed.previous = PixelImage();
  if (stored) {
    r.frame.SetDelay(handed.frameDelay);
    stored = AddFrame(r.frame, frame);
  }
  if (!stored) {
    // The frames stored before stay in the writer for the save button.
    GiveBackClick(handed.clickCode);
    StopOnFullDisk(handed.generation);
    return;
  }
  const std::int32_t frames = ++r.frameCount;
  ShowFrameCount(handed.generation, frames);
}

// Stopped meanwhile, or a store that failed and whose stop is on its way:
// the frame is not added. A stop that came while the screen was grabbed
// ends the last frame's time after this period: it was recorded.
bool FrameDropped(const TickSnapshot& tick, std::uint8_t click_code) {
  RecorderState& r = Recorder();
  const bool stopped = !IsCurrentGeneration(tick.generation);
  if (!stopped && !r.writer.StoreFailed()) return false;
  if (stopped) r.pendingDelay += tick.frameDelay;
  GiveBackClick(click_code);
  return true;
}

// Steps (a) to (j) of a changed tick: compose the frame on the canvas and
// hand it to the writer, unless the recording ended meanwhile.
void ComposeAndAddFrame(const TickSnapshot& tick, const Rect& rect, Point cursor,
                        std::uint8_t click_code) {
  RecorderState& r = Recorder();
  platform::Canvas& canvas = *tick.canvas;

  // The previous frame's encoder ends first: it reads the canvas, and at
  // most one frame is in its hands, so memory stays bounded and frames
  // reach the writer in order.
  EndFrameEncoder();
  if (FrameDropped(tick, click_code)) return;

  // More waiting than one frame's 16-bit delay can carry, now or at a stop
  // that comes while this frame is drawn: the previous frame, still on the
  // canvas, is handed again (EndLastFrame). A rare copy: it takes over five
  // minutes without a change.
  if (r.pendingDelay > kKeepFrameOnShowAfter) g_on_show.kept = CopyOfView(canvas.PixelsInPlace());
  g_on_show.drawnOver = true;

  // A rectangle cut at the desktop's left or top edge is drawn where the cut
  // part belongs, so the arrow and the rings land on what they point at.
  const Rect desktop = platform::Current().DesktopRect();
  const auto cut_left =
      static_cast<std::int32_t>(std::max<std::int64_t>(0, std::int64_t{desktop.left} - rect.left));
  const auto cut_top =
      static_cast<std::int32_t>(std::max<std::int64_t>(0, std::int64_t{desktop.top} - rect.top));
  canvas.DrawImage(cut_left, cut_top, r.lastFrame);
  r.lastCursorPos = cursor;

  if (tick.watermark) {
    AdvanceWatermarkCycle(tick);
    canvas.WriteText(r.watermarkPos.x, r.watermarkPos.y, tick.watermarkText);
  }

  const std::int32_t dx = cursor.x - rect.left;
  const std::int32_t dy = cursor.y - rect.top;
  if (click_code != 0) {
    canvas.SetPenColour(RingColour(click_code));
    DrawClickRings(canvas, dx, dy);
  }

  if (const MaskedPicture* arrow = tick.cursorArrow) {
    if (arrow->opaque.empty()) {
      canvas.DrawImage(dx - 2, dy - 4, arrow->image);
    } else {
      canvas.DrawMaskedImage(dx - 2, dy - 4, arrow->image, arrow->opaque);
    }
  }

  // The stop keeps this frame out; it hands the frame on show again itself.
  if (FrameDropped(tick, click_code)) return;
  // The previous frame was on the screen until now: it gets the time since
  // it was captured, and the new one the period it starts, until the next
  // frame or the stop tells how long it stayed.
  HandedFrame handed;
  handed.generation = tick.generation;
  handed.first = r.frameCount == 0;
  handed.previousDelay = r.pendingDelay;
  handed.frameDelay = tick.frameDelay;
  handed.clickCode = click_code;
  // Read on this thread, which drew the frame and so flushes the drawing.
  handed.frame = canvas.PixelsInPlace();
  handed.previous = std::move(g_on_show.kept);
  g_on_show = FrameOnShow{};
  g_on_show.generation = tick.generation;
  r.pendingDelay = tick.frameDelay;
  // With no thread to be had, the frame is encoded here, before the next tick.
  g_frame_encoder = platform::StartThreadOrRunHere(
      platform::Current(),
      [handed = std::move(handed)]() mutable { EncodeHandedFrame(std::move(handed)); });
}

}  // namespace

void EndFrameOnShow(std::int32_t delay, platform::Canvas& canvas) {
  RecorderState& r = Recorder();
  const FrameOnShow on_show = std::exchange(g_on_show, FrameOnShow{});
  if (r.frameCount == 0 || r.writer.StoreFailed()) return;
  if (delay <= kMaxFrameDelay) {
    EndLastFrame(delay, PixelView());
  } else if (!on_show.drawnOver) {
    EndLastFrame(delay, canvas.PixelsInPlace());
  } else if (!on_show.kept.pixels.empty()) {
    EndLastFrame(delay, on_show.kept);
  } else {
    // Drawn over without being kept: the tick took minutes to draw. The
    // frame keeps the longest delay it can carry rather than lend its time
    // to a picture that was never a frame.
    EndLastFrame(kMaxFrameDelay, PixelView());
  }
}

void EndFrameEncoder() {
  if (!g_frame_encoder) return;
  g_frame_encoder->Join();
  g_frame_encoder.reset();
}

std::uint32_t RecordingGeneration() { return g_recording_generation.load(); }
void NextRecordingGeneration() { g_recording_generation.fetch_add(1); }
bool IsCurrentGeneration(std::uint32_t generation) {
  return g_recording_generation.load() == generation;
}

void SetFrameSinkForTests(FrameSink sink) { g_frame_sink = std::move(sink); }
void SetStoreFailsForTests(bool fails) { g_store_fails.store(fails); }

Rect FollowModeRect(Point cursor, std::int32_t width, std::int32_t height, platform::Size screen) {
  const double half_width = width / 2.0;
  const double half_height = height / 2.0;
  Rect rect{Truncate(cursor.x - half_width), Truncate(cursor.y - half_height),
            Truncate(cursor.x + half_width), Truncate(cursor.y + half_height)};
  if (rect.left < 0) {
    rect.left = 0;
    rect.right = width;
  }
  if (rect.left + width > screen.width) {
    rect.left = screen.width - width;
    rect.right = screen.width;
  }
  if (rect.top < 0) {
    rect.top = 0;
    rect.bottom = height;
  }
  if (rect.top + height > screen.height) {
    rect.top = screen.height - height;
    rect.bottom = screen.height;
  }
  return rect;
}

void CaptureTick(const TickSnapshot& tick) {
  RecorderState& r = Recorder();
  platform::Platform& p = platform::Current();

  // Held here while paused; a stop or the program's end releases the wait
  // too, and then the tick leaves without touching anything.
  r.paused.WaitWhilePaused([&] { return !IsCurrentGeneration(tick.generation); });
  if (!IsCurrentGeneration(tick.generation)) return;

  // The periods skipped while the previous tick ran were recorded time.
  r.pendingDelay += tick.skippedDelay;

  // A tick that waited in pause starts the timer again now rather than after
  // the frame is composed and encoded, so that every period lasts
  // tickInterval and the delays add up to the time recorded (a running timer
  // goes on as it is). A timer event that comes before this worker ends
  // starts no other (OnCaptureTimer), so ticks still never overlap.
  RearmCaptureTimer(tick);

  Rect rect = r.captureRect.Get();
  const NativeHandle window = r.pickedWindow.load();
  if (tick.mode == CaptureMode::Window && window > 0) {
    // A window that is gone leaves the rectangle where it was.
    if (p.WindowRect(window, &rect)) r.captureRect.Set(rect);
  }

  // The click is taken before the mouse is read, so its rings go where the
  // mouse was at or after the press: a click that lands while the screen is
  // grabbed would otherwise ring the place the mouse had left. Read and
  // cleared in one step; a click that lands later stays for the next frame.
  const std::uint8_t click_code = r.clickCode.exchange(0);
  const Point cursor = p.CursorPos();

  if (tick.mode == CaptureMode::Follow) {
    rect = FollowModeRect(cursor, tick.frameWidth, tick.frameHeight, tick.screen);
    r.captureRect.Set(rect);
  }

  // A region the user re-drags up or to the left while recording is still
  // the region.
  rect = Ordered(rect);
  // The grab goes over the last one: the pixels of every tick are the last
  // frame's grab from then on, whether or not a frame is added.
  const platform::Platform::Grab grabbed = p.GrabScreenOver(rect, r.lastFrame);
  if (grabbed == platform::Platform::Grab::Failed) {
    // A window minimised or gone off the screen: the frame on show stays
    // on show for this period too.
    if (g_on_show.generation == tick.generation) r.pendingDelay += tick.frameDelay;
    GiveBackClick(click_code);
    return;
  }

  // The picture first, then the mouse.
  const bool changed = grabbed == platform::Platform::Grab::Changed || cursor != r.lastCursorPos;
  if (changed) {
    ComposeAndAddFrame(tick, rect, cursor, click_code);
  } else {
    // Nothing to draw the rings on yet: they wait for the next frame.
    GiveBackClick(click_code);
    r.pendingDelay += tick.frameDelay;
  }
}

}  // namespace framelark
