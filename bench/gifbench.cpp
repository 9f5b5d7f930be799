// gifbench DIR OUT.gif
//   Reads DIR/NNNN.bmp in name order and DIR/delays.txt (one delay per line,
//   hundredths of a second), feeds them through the writer as a recording
//   does and saves OUT.gif.
// gifbench --synthetic N [OUT.gif]
//   The same with N generated 1920 x 1080 screen frames (a desktop with a
//   moving window, a typing terminal and a ticking clock).
// gifbench [--threads N] --verbose DIR [OUT.gif]
//   One line per frame: how the encoder stored it (rectangle, exact or
//   quantised, colours, the table its indices refer to and its entries);
//   with OUT.gif, the file too (to compare files made with N threads).
// gifbench --frame-time [WxH] [OUT.gif]
//   Encode time of a frame that changed completely (1920 x 1080 unless a
//   size is given, e.g. 3840x2160), for screen and for photo-like content.
// gifbench --threads N --frame-time ...
//   The same with N threads sharing each frame's per-pixel work (by default
//   the encoder's own choice), for writers that can be told.
// The last line is always:
//   frames=N bytes=B ms_total=T ms_per_frame=F peak_rss_kb=R
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/synthetic_frames.h"
#include "gif/bitmap_file.h"
#include "gif/gif_encoder.h"
#include "gif/gif_writer.h"

namespace fs = std::filesystem;
using framelark::AnimationInfo;
using framelark::Bytes;
using framelark::FrameInfo;
using framelark::PixelImage;
using framelark::frames::InvertedText;
using framelark::frames::Photo;
using framelark::frames::SyntheticScreen;
using framelark::frames::Tiled;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Reads a whole file into `bytes`, reusing its storage: the grabs of a
// recording are all of one size, and growing a buffer byte by byte would
// cost more than the writer itself.
void ReadFileInto(const fs::path& path, Bytes& bytes) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  bytes.resize(error ? 0 : static_cast<std::size_t>(size));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
}

Bytes ReadFile(const fs::path& path) {
  Bytes bytes;
  ReadFileInto(path, bytes);
  return bytes;
}

void PrintSummary(int frames, const std::string& out, double ms_total) {
  std::error_code error;
  const auto bytes = fs::file_size(out, error);
  std::printf("frames=%d bytes=%llu ms_total=%.1f ms_per_frame=%.2f peak_rss_kb=%ld\n", frames,
              static_cast<unsigned long long>(error ? 0 : bytes), ms_total,
              frames > 0 ? ms_total / frames : 0.0, PeakRssKb());
}

// The colours and table size a frame report gives; 0 from the writer of an
// earlier commit whose report lacks them (compare.sh builds that writer with
// this file).
template <typename Report>
auto ReportedColours(const Report& r, int) -> decltype(r.colors) {
  return r.colors;
}
template <typename Report>
std::size_t ReportedColours(const Report&, long) {
  return 0;
}
template <typename Report>
auto ReportedTableEntries(const Report& r, int) -> decltype(r.table_bits) {
  return 1 << r.table_bits;
}
template <typename Report>
int ReportedTableEntries(const Report&, long) {
  return 0;
}

// Sets the encoder's thread count where its options have one (this file
// also drives writers of earlier commits, which have not).
template <typename Options>
auto SetThreads(Options& options, int threads, int) -> decltype(options.threads = threads, void()) {
  options.threads = threads;
}
template <typename Options>
void SetThreads(Options&, int, long) {}

// Per-frame lines from the encoder itself (--verbose): rectangle, path and
// bytes of each frame.
int RunDirectoryVerbose(const fs::path& dir, const std::string& out, int threads) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".bmp") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) return 1;
  const auto first = framelark::ReadBitmapFile(ReadFile(files[0]));
  if (!first) return 1;
  framelark::EncoderOptions options;
  if (threads > 0) SetThreads(options, threads, 0);
  framelark::GifEncoder encoder(first->width, first->height, "", options);
  Bytes bytes;
  for (const auto& file : files) {
    ReadFileInto(file, bytes);
    const auto t = Clock::now();
    encoder.AddBitmapFile(10, bytes.data(), bytes.size());
    const double ms = Ms(Clock::now() - t);
    const auto& r = encoder.last_frame();
    std::printf("%s rect=%d,%d %dx%d %s%s colours=%zu %s-table=%d%s bytes=%zu ms=%.1f\n",
                file.filename().string().c_str(), r.rect.x, r.rect.y, r.rect.width, r.rect.height,
                r.exact ? "exact" : "quantised", r.transparent ? " transparent" : "",
                static_cast<std::size_t>(ReportedColours(r, 0)), r.local_table ? "local" : "global",
                static_cast<int>(ReportedTableEntries(r, 0)),
                r.reused_palette ? " reused-palette" : "", r.bytes, ms);
  }
  if (!out.empty()) encoder.Save(out);
  return 0;
}

int RunDirectory(const fs::path& dir, const std::string& out) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".bmp") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no .bmp files in %s\n", dir.string().c_str());
    return 1;
  }
  std::vector<int> delays;
  std::ifstream delay_file(dir / "delays.txt");
  for (int d; delay_file >> d;) delays.push_back(d);

  const auto first = framelark::ReadBitmapFile(ReadFile(files[0]));
  if (!first) {
    std::fprintf(stderr, "%s is no bitmap file\n", files[0].string().c_str());
    return 1;
  }
  framelark::GifMaker maker;
  AnimationInfo info;
  info.SetWidth(first->width);
  info.SetHeight(first->height);
  info.comment = "gifbench";
  Clock::duration spent{};
  auto t = Clock::now();
  framelark::GifReset(maker);
  framelark::GifRelease(maker);
  framelark::GifBegin(maker, info);
  spent += Clock::now() - t;
  Bytes bytes;
  for (std::size_t i = 0; i < files.size(); ++i) {
    ReadFileInto(files[i], bytes);  // the grab; not part of the writer's time
    FrameInfo frame;
    frame.SetDelay(i < delays.size() ? delays[i] : 10);
    t = Clock::now();
    framelark::GifAddFrame(maker, frame, 0, bytes);
    spent += Clock::now() - t;
  }
  t = Clock::now();
  const bool saved = framelark::GifSave(maker, out);
  framelark::GifRelease(maker);
  spent += Clock::now() - t;
  if (!saved) {
    std::fprintf(stderr, "could not save %s\n", out.c_str());
    return 1;
  }
  PrintSummary(static_cast<int>(files.size()), out, Ms(spent));
  return 0;
}

int RunSynthetic(int count, const std::string& out) {
  const SyntheticScreen screen;
  framelark::GifMaker maker;
  AnimationInfo info;
  info.SetWidth(SyntheticScreen::kWidth);
  info.SetHeight(SyntheticScreen::kHeight);
  framelark::GifBegin(maker, info);
  Clock::duration spent{};
  for (int i = 0; i < count; ++i) {
    const Bytes bytes = framelark::WriteBitmapFile(screen.Frame(i));
    FrameInfo frame;
    frame.SetDelay(30);
    const auto t = Clock::now();
    framelark::GifAddFrame(maker, frame, 0, bytes);
    spent += Clock::now() - t;
  }
  const auto t = Clock::now();
  const bool saved = framelark::GifSave(maker, out);
  spent += Clock::now() - t;
  framelark::GifRelease(maker);
  if (!saved) return 1;
  PrintSummary(count, out, Ms(spent));
  return 0;
}

int RunFrameTime(int w, int h, const std::string& out, int threads) {
  const SyntheticScreen screen;
  struct Content {
    const char* name;
    PixelImage a, b;
  };
  // Screen content: a window covering everything changes all of its text.
  const PixelImage screen_a = Tiled(screen.Frame(1999), w, h), screen_b = InvertedText(screen_a);
  Content contents[] = {{"screen", screen_a, screen_b},
                        {"photo", Photo(w, h, 0.0), Photo(w, h, 0.2)}};
  for (const Content& c : contents) {
    const Bytes a = framelark::WriteBitmapFile(c.a), b = framelark::WriteBitmapFile(c.b);
    framelark::EncoderOptions options;
    if (threads > 0) SetThreads(options, threads, 0);
    framelark::GifEncoder encoder(w, h, "", options);
    encoder.AddBitmapFile(10, a.data(), a.size());
    constexpr int kRounds = 6;
    double best = 1e9, sum = 0;
    for (int i = 0; i < kRounds; ++i) {
      const Bytes& next = i % 2 == 0 ? b : a;
      const auto t = Clock::now();
      encoder.AddBitmapFile(10, next.data(), next.size());
      const double ms = Ms(Clock::now() - t);
      best = std::min(best, ms);
      sum += ms;
    }
    std::printf("changed_%dx%d_%s_frame_ms best=%.1f mean=%.1f bytes_per_frame=%zu\n", w, h, c.name,
                best, sum / kRounds, encoder.last_frame().bytes);
    encoder.Save(out);
  }
  PrintSummary(0, out, 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 0;
  if (argc >= 3 && std::strcmp(argv[1], "--threads") == 0) {
    threads = std::atoi(argv[2]);
    argv += 2;
    argc -= 2;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--synthetic") == 0 && argc >= 3) {
    return RunSynthetic(std::atoi(argv[2]), argc >= 4 ? argv[3] : "/tmp/gifbench-synthetic.gif");
  }
  if (argc >= 2 && std::strcmp(argv[1], "--frame-time") == 0) {
    // --frame-time [WxH] [OUT.gif]
    int w = SyntheticScreen::kWidth, h = SyntheticScreen::kHeight;
    int next = 2;
    if (argc > next && std::sscanf(argv[next], "%dx%d", &w, &h) == 2) {
      if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        std::fprintf(stderr, "bad frame size %s\n", argv[next]);
        return 2;
      }
      ++next;
    }
    return RunFrameTime(w, h, argc > next ? argv[next] : "/tmp/gifbench-frame.gif", threads);
  }
  if (argc >= 3 && std::strcmp(argv[1], "--verbose") == 0) {
    return RunDirectoryVerbose(argv[2], argc >= 4 ? argv[3] : "", threads);
  }
  if (argc >= 3) return RunDirectory(argv[1], argv[2]);
  std::fprintf(
      stderr,
      "usage: gifbench DIR OUT.gif | --synthetic N [OUT.gif] | [--threads N] --frame-time [WxH] "
      "[OUT.gif] | [--threads N] --verbose DIR [OUT.gif]\n");
  return 2;
}
