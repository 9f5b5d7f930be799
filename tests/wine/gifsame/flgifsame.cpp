// flgifsame [THREADS...]
//   Feeds fixed generated frame sets through the GIF writer and saves one
//   file per set and thread count in the current folder, named
//   SET-tTHREADS.gif (threads 1 and 2 unless given). Every build of the
//   program (i686 and x86_64 Windows, native) must write the same bytes:
//   tests/wine/test_gif_same_bytes.sh compares them. One line per file:
//     set=SET threads=N frames=F size=WxH colours=C input=HASH file=NAME bytes=B
//   where colours counts the first frame's colours and input is a hash of
//   every pixel fed in, so that a difference in the generated frames is told
//   apart from one in the writer. Exit code 0 when every file was written.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/synthetic_frames.h"
#include "gif/bitmap_file.h"
#include "gif/gif_encoder.h"

namespace {

using framelark::PixelImage;
namespace frames = framelark::frames;

struct FrameSet {
  std::string name;
  std::vector<PixelImage> frames;
};

// The bench's synthetic desktop, a view of 1024 x 768 of it: the terminal
// types, the moving dialog's left edge comes into view, and the wallpaper's
// gradient gives the first frame more than 256 colours.
FrameSet Synthetic() {
  const frames::SyntheticScreen screen;
  FrameSet set{"synthetic", {}};
  for (int n = 0; n < 7; n += 2) set.frames.push_back(frames::Tiled(screen.Frame(n), 1024, 768));
  return set;
}

// A screen full of text on the gradient wallpaper (more than 256 colours),
// then the same screen with all its text redrawn, and back.
FrameSet Screen() {
  const frames::SyntheticScreen screen;
  FrameSet set{"screen", {}};
  const PixelImage a = frames::Tiled(screen.Frame(1999), 640, 480);
  const PixelImage b = frames::InvertedText(a);
  set.frames = {a, b, a};
  return set;
}

// Photo-like content moving: every frame quantised.
FrameSet Photo() {
  FrameSet set{"photo", {}};
  for (int i = 0; i < 3; ++i) set.frames.push_back(frames::Photo(640, 480, 0.2 * i));
  return set;
}

// FNV-1a over every pixel of the set, 64 bits.
std::uint64_t InputHash(const FrameSet& set) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const PixelImage& image : set.frames) {
    for (const std::uint32_t p : image.pixels) {
      for (int shift = 0; shift < 32; shift += 8) {
        hash ^= (p >> shift) & 0xFF;
        hash *= 1099511628211ull;
      }
    }
  }
  return hash;
}

std::size_t Colours(const PixelImage& image) {
  std::vector<std::uint32_t> pixels = image.pixels;
  std::sort(pixels.begin(), pixels.end());
  return static_cast<std::size_t>(std::unique(pixels.begin(), pixels.end()) - pixels.begin());
}

long FileSize(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) return -1;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fclose(file);
  return size;
}

bool Write(const FrameSet& set, int threads) {
  const PixelImage& first = set.frames.front();
  framelark::EncoderOptions options;
  options.threads = threads;
  framelark::GifEncoder encoder(first.width, first.height, "", options);
  for (const PixelImage& image : set.frames) {
    if (!encoder.AddImage(10, image)) {
      std::fprintf(stderr, "%s: the writer refused a frame\n", set.name.c_str());
      return false;
    }
  }
  const std::string name = set.name + "-t" + std::to_string(threads) + ".gif";
  if (!encoder.Save(name)) {
    std::fprintf(stderr, "%s: could not save %s\n", set.name.c_str(), name.c_str());
    return false;
  }
  std::printf(
      "set=%s threads=%d frames=%zu size=%dx%d colours=%zu input=%016llx file=%s bytes=%ld\n",
      set.name.c_str(), threads, set.frames.size(), first.width, first.height, Colours(first),
      static_cast<unsigned long long>(InputHash(set)), name.c_str(), FileSize(name));
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> threads;
  for (int i = 1; i < argc; ++i) {
    const int n = std::atoi(argv[i]);
    if (n < 1) {
      std::fprintf(stderr, "usage: flgifsame [THREADS...] (each 1 or more)\n");
      return 2;
    }
    threads.push_back(n);
  }
  if (threads.empty()) threads = {1, 2};
  bool ok = true;
  for (const FrameSet& set : {Synthetic(), Screen(), Photo()}) {
    for (const int n : threads) ok = Write(set, n) && ok;
  }
  return ok ? 0 : 1;
}
