// What a capture tick costs at a frame size (1920 x 1080 unless told) on the
// fake backend, in a full-screen recording, and what it holds in memory.
// Prints, per tick, in milliseconds:
//   unchanged tick     the whole timer event (grab, comparison, hand-back)
//   grab alone         the fake backend's grab of the same rectangle
//   memcmp             a plain memcmp of two equal grabs
//   changed tick       a tick where only the mouse moved: composes and
//                      encodes a small frame, for scale
//   busy tick          a tick where the whole screen changed: photo-like
//                      (a shifting gradient under per-pixel noise) or text
//                      (dark lines on white, scrolled by one line)
// and, from the process's resident memory (Linux /proc/self/status), the
// bytes per screen pixel that a recording of busy ticks holds between ticks
// and at its peak, over what the process held before the recording started
// (the fake screen itself included there).
//
//   tickbench [WIDTH HEIGHT] [photo|text]     e.g. tickbench 3840 2160 text
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/recorder_state.h"
#include "platform/current.h"
#include "platform/fake/fake_platform.h"
#include "shell/main_window.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(const std::function<void()>& body) {
  const auto start = Clock::now();
  body();
  const std::chrono::duration<double, std::milli> spent = Clock::now() - start;
  return spent.count();
}

// Median and minimum of the runs: the machine may be busy with other work.
struct Figure {
  std::vector<double> runs;
  double Median() {
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
  }
  double Min() { return *std::min_element(runs.begin(), runs.end()); }
};

// A line of /proc/self/status in KB ("VmRSS", "VmHWM"); -1 where there is
// none.
long StatusKb(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(name);
  while (std::getline(status, line)) {
    if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':') {
      return std::atol(line.c_str() + length + 1);
    }
  }
  return -1;
}

// Resets the peak that VmHWM reports to the resident memory of now.
void ResetPeak() {
  std::ofstream clear_refs("/proc/self/clear_refs");
  clear_refs << "5";
}

std::uint32_t NextRandom(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// Frame `n` of busy content on the whole screen.
void DrawBusy(framelark::PixelImage& screen, bool text, int n) {
  const int w = screen.width;
  const int h = screen.height;
  if (text) {
    // Dark strokes of "words" on white, 16-pixel lines, scrolled up by one
    // line per frame.
    constexpr int kLine = 16;
    for (int y = 0; y < h; ++y) {
      const int line = y / kLine + n;
      const int row = y % kLine;
      std::uint32_t* out = screen.Row(y);
      std::uint32_t state = static_cast<std::uint32_t>(line) * 2654435761u + 1;
      int x = 0;
      while (x < w) {
        const int word = 3 + static_cast<int>(NextRandom(state) % 9) * 7;
        for (int i = 0; i < word && x < w; ++i, ++x) {
          const bool ink = row >= 3 && row < 13 && ((x * 7 + row * 3 + line) % 5 < 2);
          out[x] = ink ? 0x202020u : 0xFFFFFFu;
        }
        for (int i = 0; i < 7 && x < w; ++i, ++x) out[x] = 0xFFFFFFu;
      }
    }
    return;
  }
  std::uint32_t state = 2463534242u + static_cast<std::uint32_t>(n) * 7919u;
  for (int y = 0; y < h; ++y) {
    std::uint32_t* out = screen.Row(y);
    for (int x = 0; x < w; ++x) {
      const int noise = static_cast<int>(NextRandom(state) >> 27) - 16;
      const int u = (x * 256 / w + n * 7) & 255;
      const int v = (y * 256 / h + n * 3) & 255;
      const int r = std::clamp(((u + v) & 255) + noise, 0, 255);
      const int g = std::clamp(u - noise, 0, 255);
      const int b = std::clamp(((v * 3 + 64) & 255) + noise / 2, 0, 255);
      out[x] = static_cast<std::uint32_t>(r << 16 | g << 8 | b);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace framelark;
  int width = 1920;
  int height = 1080;
  bool text = false;
  if (argc >= 3) {
    width = std::atoi(argv[1]);
    height = std::atoi(argv[2]);
  }
  if (argc >= 4) text = std::strcmp(argv[3], "text") == 0;
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || argc == 2 || argc > 4) {
    std::fprintf(stderr, "usage: tickbench [WIDTH HEIGHT] [photo|text]\n");
    return 2;
  }
  platform::fake::FakePlatform fake;
  platform::SetCurrent(&fake);
  fake.SetScreenSize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) fake.Screen().At(x, y) = static_cast<std::uint32_t>(x * y);
  }
  fake.SetCursorPos(platform::Point{width / 2, height / 2});
  const long before_kb = StatusKb("VmRSS");

  InitRecorderState();
  if (!LoadMainWindow()) return 1;
  Main().fullScreenRadio->SetChecked(true);
  Main().startButton->onClicked();
  RecorderState& r = Recorder();
  fake.AdvanceClock(r.tickInterval);  // the first frame

  // Each round: one unchanged tick, then the same grab and a memcmp of it
  // against the grab the tick compared with, measured apart.
  constexpr int kRounds = 100;
  const platform::Rect screen{0, 0, width, height};
  const int frames_before = r.frameCount;
  Figure tick, grab, compare;
  volatile int sink = 0;
  for (int i = 0; i < kRounds; ++i) {
    tick.runs.push_back(Milliseconds([&] { fake.AdvanceClock(r.tickInterval); }));
    platform::PixelImage fresh;
    grab.runs.push_back(Milliseconds([&] { fresh = fake.GrabScreen(screen); }));
    compare.runs.push_back(Milliseconds([&] {
      sink = sink + std::memcmp(fresh.pixels.data(), r.lastFrame.pixels.data(),
                                fresh.pixels.size() * sizeof(std::uint32_t));
    }));
  }
  if (r.frameCount != frames_before) {
    std::fprintf(stderr, "an unchanged tick added a frame\n");
    return 1;
  }

  Figure changed;
  for (int i = 0; i < 10; ++i) {
    fake.SetCursorPos(platform::Point{width / 2 + 1 + i, height / 2});
    changed.runs.push_back(Milliseconds([&] { fake.AdvanceClock(r.tickInterval); }));
  }

  // Busy ticks: the whole screen changes before each. The first few fill
  // the writer's buffers; the peak is taken over the rest.
  constexpr int kBusyWarmUp = 3;
  constexpr int kBusyTicks = 8;
  Figure busy;
  long peak_kb = 0;
  for (int i = 0; i < kBusyWarmUp + kBusyTicks; ++i) {
    DrawBusy(fake.Screen(), text, i);
    if (i == kBusyWarmUp) ResetPeak();
    const double ms = Milliseconds([&] { fake.AdvanceClock(r.tickInterval); });
    if (i >= kBusyWarmUp) busy.runs.push_back(ms);
  }
  peak_kb = StatusKb("VmHWM");
#if defined(__GLIBC__)
  // What the C library keeps of freed blocks is not held by the recording.
  malloc_trim(0);
#endif
  const long resting_kb = StatusKb("VmRSS");
  const double pixels = static_cast<double>(width) * height;
  const auto per_pixel = [&](long kb) { return (kb - before_kb) * 1024.0 / pixels; };

  std::printf("capture tick at %d x %d, %zu bytes a grab: ms, median (minimum)\n", width, height,
              r.lastFrame.pixels.size() * sizeof(std::uint32_t));
  std::printf("  unchanged tick        %7.3f (%7.3f)\n", tick.Median(), tick.Min());
  std::printf("  grab alone            %7.3f (%7.3f)\n", grab.Median(), grab.Min());
  std::printf("  memcmp of the grabs   %7.3f (%7.3f)\n", compare.Median(), compare.Min());
  std::printf("  tick less grab        %7.3f (%7.3f)  = %.2f x memcmp\n",
              tick.Median() - grab.Median(), tick.Min() - grab.Min(),
              (tick.Median() - grab.Median()) / compare.Median());
  std::printf("  changed tick          %7.3f (%7.3f)  composes and encodes a frame\n",
              changed.Median(), changed.Min());
  std::printf("  busy tick (%s)     %7.3f (%7.3f)  the whole screen changed\n",
              text ? "text " : "photo", busy.Median(), busy.Min());
  std::printf("memory over the %ld KB before the recording, bytes per screen pixel:\n", before_kb);
  std::printf("  between busy ticks    %7.1f\n", per_pixel(resting_kb));
  std::printf("  peak in busy ticks    %7.1f\n", per_pixel(peak_kb));

  Main().form->Destroy();
  fake.RunPending();
  UnloadMainWindow();
  FreeRecorderState();
  platform::SetCurrent(nullptr);
  return 0;
}
