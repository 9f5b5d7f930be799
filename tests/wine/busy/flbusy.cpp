// flbusy: a window over the whole primary screen whose every pixel may
// change each period (100 ms unless told), for long recordings of busy
// content:
//   photo  a diagonal colour gradient under per-pixel noise; gradient and
//          noise shift at each period, so every pixel changes and no palette
//          of 256 colours holds a frame
//   text   black lines of words on white, typed at the bottom; everything
//          moves up by one line at each period, as a fast scrolling log
//
// flbusy [--mode photo|text] [--period MS] [--lifetime MS] [--title TITLE]
//   --mode      what is shown (default photo)
//   --period    ms per change (default 100)
//   --lifetime  closes itself after this many ms (default 3600000)
//   --title     window title (default "Framelark Busy")
// Exit code 0 when closed.

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT_PTR kLifetimeTimer = 2;

enum class Mode { kPhoto, kText };

struct Options {
  Mode mode = Mode::kPhoto;
  UINT period_ms = 100;
  UINT lifetime_ms = 3600000;
  std::wstring title = L"Framelark Busy";
};

struct Surface {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  std::uint32_t* bits = nullptr;  // 0x00RRGGBB, top row first
  int width = 0;
  int height = 0;
};

Options g_options;
Surface g_surface;
unsigned g_frame = 0;
// Photo: one noise byte a pixel, made once; each frame reads it shifted.
std::vector<std::uint8_t> g_noise;
// Text: the height of a line and the words lines are made of.
int g_line_height = 16;
std::uint32_t g_words_state = 12345;

std::uint32_t NextRandom(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

bool MakeSurface(HDC target, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  g_surface.bitmap = CreateDIBSection(target, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (g_surface.bitmap == nullptr) return false;
  g_surface.dc = CreateCompatibleDC(target);
  SelectObject(g_surface.dc, g_surface.bitmap);
  g_surface.bits = static_cast<std::uint32_t*>(bits);
  g_surface.width = width;
  g_surface.height = height;
  return true;
}

void DrawPhoto() {
  const int w = g_surface.width;
  const int h = g_surface.height;
  const std::size_t n = static_cast<std::size_t>(w) * h;
  if (g_noise.size() != n) {
    g_noise.resize(n);
    std::uint32_t state = 2463534242u;
    for (auto& v : g_noise) v = static_cast<std::uint8_t>(NextRandom(state) >> 24);
  }
  const unsigned shift = g_frame * 7;
  const std::size_t noise_shift = (static_cast<std::size_t>(g_frame) * 7919) % n;
  for (int y = 0; y < h; ++y) {
    std::uint32_t* row = g_surface.bits + static_cast<std::size_t>(y) * w;
    const std::size_t at = static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      std::size_t k = at + x + noise_shift;
      if (k >= n) k -= n;
      const int noise = (g_noise[k] >> 3) - 16;  // -16 .. 15
      const unsigned u = static_cast<unsigned>(x) * 256 / w + shift;
      const unsigned v = static_cast<unsigned>(y) * 256 / h + shift / 2;
      int r = static_cast<int>((u + v) & 255) + noise;
      int g = static_cast<int>(u & 255) - noise;
      int b = static_cast<int>((v * 3 + 64) & 255) + noise / 2;
      r = r < 0 ? 0 : r > 255 ? 255 : r;
      g = g < 0 ? 0 : g > 255 ? 255 : g;
      b = b < 0 ? 0 : b > 255 ? 255 : b;
      row[x] = static_cast<std::uint32_t>(r << 16 | g << 8 | b);
    }
  }
}

// One line of pseudo-random words, as wide as the screen.
std::wstring NextLine(int columns) {
  static const wchar_t* const kWords[] = {
      L"frame",  L"capture", L"screen", L"pixel", L"delay",   L"palette", L"record",
      L"window", L"region",  L"mouse",  L"click", L"encoder", L"timer",   L"status",
      L"the",    L"a",       L"of",     L"to",    L"and",     L"while",   L"every"};
  constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);
  std::wstring line;
  wchar_t number[16];
  swprintf(number, 16, L"%6u  ", g_frame);
  line = number;
  while (static_cast<int>(line.size()) < columns) {
    line += kWords[NextRandom(g_words_state) % kWordCount];
    line += L' ';
  }
  line.resize(static_cast<std::size_t>(columns));
  return line;
}

void DrawText() {
  const int w = g_surface.width;
  const int h = g_surface.height;
  const int line = g_line_height;
  if (g_frame == 0) {
    std::fill(g_surface.bits, g_surface.bits + static_cast<std::size_t>(w) * h, 0xFFFFFFu);
  } else if (h > line) {
    // Everything moves up one line; the freed line at the bottom is white.
    std::memmove(g_surface.bits, g_surface.bits + static_cast<std::size_t>(line) * w,
                 static_cast<std::size_t>(h - line) * w * sizeof(std::uint32_t));
    std::fill(g_surface.bits + static_cast<std::size_t>(h - line) * w,
              g_surface.bits + static_cast<std::size_t>(h) * w, 0xFFFFFFu);
  }
  SIZE extent{};
  GetTextExtentPoint32W(g_surface.dc, L"m", 1, &extent);
  const int columns = extent.cx > 0 ? w / extent.cx + 1 : 80;
  const std::wstring text = NextLine(columns);
  TextOutW(g_surface.dc, 4, h - line, text.c_str(), static_cast<int>(text.size()));
  GdiFlush();
}

void Advance() {
  GdiFlush();
  if (g_options.mode == Mode::kPhoto) {
    DrawPhoto();
  } else {
    DrawText();
  }
  ++g_frame;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_TIMER:
      if (wparam == kFrameTimer) {
        Advance();
        InvalidateRect(hwnd, nullptr, FALSE);
      } else if (wparam == kLifetimeTimer) {
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
      }
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      BitBlt(dc, 0, 0, g_surface.width, g_surface.height, g_surface.dc, 0, 0, SRCCOPY);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

bool ParseNumber(const wchar_t* text, UINT* value) {
  wchar_t* end = nullptr;
  const unsigned long parsed = std::wcstoul(text, &end, 10);
  if (end == text || *end != L'\0') return false;
  *value = static_cast<UINT>(parsed);
  return true;
}

bool ParseOptions(Options* o) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return false;
  bool ok = true;
  for (int i = 1; ok && i < argc; ++i) {
    const std::wstring arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == L"--mode" && has_value) {
      const std::wstring mode = argv[++i];
      if (mode == L"photo") {
        o->mode = Mode::kPhoto;
      } else if (mode == L"text") {
        o->mode = Mode::kText;
      } else {
        ok = false;
      }
    } else if (arg == L"--period" && has_value) {
      ok = ParseNumber(argv[++i], &o->period_ms) && o->period_ms > 0;
    } else if (arg == L"--lifetime" && has_value) {
      ok = ParseNumber(argv[++i], &o->lifetime_ms) && o->lifetime_ms > 0;
    } else if (arg == L"--title" && has_value) {
      o->title = argv[++i];
    } else {
      ok = false;
    }
  }
  LocalFree(argv);
  return ok;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  if (!ParseOptions(&g_options)) {
    MessageBoxW(nullptr, L"flbusy [--mode photo|text] [--period MS] [--lifetime MS] [--title T]",
                L"flbusy", MB_OK);
    return 2;
  }
  SetProcessDPIAware();
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  HDC screen = GetDC(nullptr);
  const bool made = MakeSurface(screen, width, height);
  ReleaseDC(nullptr, screen);
  if (!made) return 1;
  SetBkMode(g_surface.dc, TRANSPARENT);
  SetTextColor(g_surface.dc, RGB(0, 0, 0));
  SelectObject(g_surface.dc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW metrics{};
  if (GetTextMetricsW(g_surface.dc, &metrics) && metrics.tmHeight > 0) {
    g_line_height = metrics.tmHeight + 2;
  }
  Advance();

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.lpszClassName = L"FramelarkBusy";
  if (!RegisterClassExW(&wc)) return 1;
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, g_options.title.c_str(), WS_POPUP, 0, 0, width,
                              height, nullptr, nullptr, instance, nullptr);
  if (hwnd == nullptr) return 1;
  ShowWindow(hwnd, SW_SHOW);
  UpdateWindow(hwnd);
  SetTimer(hwnd, kFrameTimer, g_options.period_ms, nullptr);
  SetTimer(hwnd, kLifetimeTimer, g_options.lifetime_ms, nullptr);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
