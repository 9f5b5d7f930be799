// The platform seam: everything the recorder, the selection windows and the
// shell need from the GUI and the operating system, named after what the
// program does with it. Two backends implement it: platform/win32 (the
// product) and platform/fake (native tests: a painted screen, a clock the test
// advances, injected mouse, keys, hot keys and dialog answers).
//
// Nothing here knows Win32 types: windows and hooks cross as integers.
// All calls are made on the GUI thread unless a comment says otherwise.
// Texts are UTF-8.
//
// platform/ owns this interface and its two backends. It includes gif/ (for
// picture bytes) and nothing above; platform/win32 is the only place that
// includes <windows.h>.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gif/bitmap_file.h"

namespace platform {

using Bytes = std::vector<std::uint8_t>;
// Pixels as 0x00RRGGBB words, top row first: what grabs and canvases hand
// over, and what the GIF writer takes, with no file format in between.
using framelark::PixelImage;
using framelark::PixelView;

// 0x00BBGGRR (255 is red). kDefaultColour stands for the button-face colour
// as a background and for "transparent" as a text background.
using Colour = std::uint32_t;
constexpr Colour kDefaultColour = 0xFF000000u;

// A window or hook as an integer: the native handle value, 0 for none. Tested
// as a signed value, so handles that the backend hands out are > 0.
using NativeHandle = std::intptr_t;

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
  bool operator!=(const Point& o) const { return !(*this == o); }
};

// Left, top, right, bottom; right and bottom are exclusive.
struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  std::int32_t Width() const { return right - left; }
  std::int32_t Height() const { return bottom - top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool operator==(const Rect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const Rect& o) const { return !(*this == o); }
};

struct Size {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};

// 0 normal, 1 centred on the primary screen, 2 minimised, 3 maximised (a
// frameless window is then moved to 0, 0 and sized to the primary screen).
enum class WindowState { Normal = 0, Centred = 1, Minimised = 2, Maximised = 3 };

// ---------------------------------------------------------------------------
// Controls. Each is a child window of its own whose window text is its text,
// so screen readers and the test driver see what the user sees.

struct ControlOptions {
  std::string name;  // the form name, e.g. "图形按钮_开始"
  Rect place;        // relative to the window's client area
  bool enabled = true;
  bool visible = true;
  bool checked = false;  // radio buttons and check boxes
  std::string text;
};

class Control {
 public:
  virtual ~Control() = default;
  virtual NativeHandle Handle() const = 0;
  virtual const std::string& Name() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool Visible() const = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual std::string Text() const = 0;
  // Place relative to the parent window's client area.
  virtual void Move(const Rect& place) = 0;
  virtual Rect Place() const = 0;
};

// Four picture slots; an empty slot falls back to the normal picture.
struct ButtonPictures {
  Bytes normal;
  Bytes hover;
  Bytes pressed;
  Bytes disabled;
};

// Which picture a picture button shows now.
enum class ButtonLook { Normal, Hover, Pressed, Disabled };

// A plain push button drawn from pictures. A left press captures the mouse;
// a release inside raises onClicked; a release outside raises nothing.
class PictureButton : public Control {
 public:
  virtual void SetPictures(const ButtonPictures& pictures) = 0;
  virtual ButtonLook Look() const = 0;
  std::function<void()> onClicked;
};

// Radio buttons of one window form one group: checking one unchecks the
// others. A click checks the button, then raises onClicked.
class RadioButton : public Control {
 public:
  virtual void SetChecked(bool checked) = 0;
  virtual bool Checked() const = 0;
  std::function<void()> onClicked;
};

// A click toggles the box, then raises onClicked.
class CheckBox : public Control {
 public:
  virtual void SetChecked(bool checked) = 0;
  virtual bool Checked() const = 0;
  std::function<void()> onClicked;
};

struct LabelStyle {
  Colour textColour = 0;
  bool transparent = false;   // the window's background shows through
  bool rightAligned = false;  // otherwise left-aligned; always one line, cut at the edge
};

// A text label. The hidden hot-key receiver is a label too: onFeedback is
// raised with the hot-key id and 0.
class Label : public Control {
 public:
  virtual void SetStyle(const LabelStyle& style) = 0;
  std::function<void(int id, int extra)> onFeedback;
};

// Shows a picture (GIF, animated with its delays and loop count, or a bitmap
// file) at its own size. A picture that fails to decode shows nothing.
class PictureBox : public Control {
 public:
  virtual void SetPicture(const Bytes& picture) = 0;
  virtual const Bytes& Picture() const = 0;
  std::function<void()> onLeftPressed;
};

// A swatch button that shows a colour. A left press and a release inside
// raise onClicked; the handler opens the colour dialog (ChooseColour) and
// sets the colour chosen. The picker runs no dialog of its own, so that the
// program knows each of its modal windows.
class ColourPicker : public Control {
 public:
  virtual void SetColour(Colour colour) = 0;
  virtual Colour GetColour() const = 0;
  std::function<void()> onClicked;
};

struct CanvasStyle {
  Colour backColour = 0xFFFFFF;
  Colour penColour = 0;
  int penWidth = 1;  // 0 draws one pixel wide too
  Colour textColour = 0;
  bool keepsDrawing = false;  // draws into an off-screen picture that persists
};

// A drawing surface. Coordinates in pixels from its top-left corner.
// Rectangles and ellipses are outlines (hollow brush) with the pen; text has
// a transparent background and the default GUI font.
//
// A canvas that keeps its drawing may be drawn on, and read, from the capture
// worker while the GUI thread leaves it alone.
class Canvas : public Control {
 public:
  virtual void SetStyle(const CanvasStyle& style) = 0;
  virtual void SetPenColour(Colour colour) = 0;
  virtual void SetTextColour(Colour colour) = 0;
  // The picture that fills the canvas under everything drawn (picture bytes
  // in bitmap-file form); an empty one removes it.
  virtual void SetBackgroundPicture(const Bytes& picture) = 0;
  // Repaints the canvas with its background colour and background picture.
  virtual void Clear() = 0;
  virtual void DrawRectangle(int x1, int y1, int x2, int y2) = 0;
  virtual void DrawEllipse(int x1, int y1, int x2, int y2) = 0;
  virtual void WriteText(int x, int y, const std::string& text) = 0;
  // Draws picture bytes (a bitmap file, or a cursor file drawn through its
  // mask) with its top-left corner at x, y and its own size.
  virtual void DrawPicture(int x, int y, const Bytes& picture) = 0;
  // Copies pixels with their top-left corner at x, y; what lies outside the
  // canvas is cut.
  virtual void DrawImage(int x, int y, const PixelImage& image) = 0;
  // The same for the pixels `opaque` lets through (1; one byte a pixel, rows
  // from the top), as a cursor's mask gives them; the others stay as they
  // are.
  virtual void DrawMaskedImage(int x, int y, const PixelImage& image,
                               const std::vector<std::uint8_t>& opaque) = 0;
  // The whole picture as pixels.
  virtual PixelImage Image() const = 0;
  // The canvas's own pixels, read where they are (0x00RRGGBB, rows from the
  // top): what has been drawn so far, on the thread that drew it. The view
  // holds until the canvas is drawn on, cleared or moved again; a recording
  // encodes its frames from it without a copy of the screen's size.
  virtual PixelView PixelsInPlace() = 0;
  // The same as a 32-bit bitmap file, for those that want bytes.
  Bytes Picture() const { return framelark::WriteBitmapFile(Image()); }

  std::function<void(int x, int y)> onLeftDown;
  std::function<void(int x, int y)> onMouseMove;
  std::function<void()> onLeftUp;
  // The canvas held the mouse since a left press and lost it before the
  // release (another window took the mouse, a system dialog opened): no
  // onLeftUp follows.
  std::function<void()> onCaptureLost;
};

// Runs while its period is > 0; 0 or less stops it; setting the period it
// already has changes nothing (a running timer is not restarted).
class Timer {
 public:
  virtual ~Timer() = default;
  virtual const std::string& Name() const = 0;
  virtual void SetPeriod(int milliseconds) = 0;
  virtual int Period() const = 0;
  std::function<void()> onTick;
};

// ---------------------------------------------------------------------------
// Windows.

struct WindowOptions {
  std::string title;
  Size size;
  Point position;  // screen position of the top-left corner
  bool frameless = true;
  bool topmost = false;
  bool taskbar = true;  // a button in the task bar
  bool visible = true;  // shown when loaded
  Colour backColour = kDefaultColour;
  Bytes icon;  // icon file bytes, or empty
};

class Window {
 public:
  virtual ~Window() = default;
  virtual NativeHandle Handle() const = 0;
  // False once the window was destroyed.
  virtual bool Loaded() const = 0;

  virtual PictureButton& AddPictureButton(const ControlOptions& options) = 0;
  virtual RadioButton& AddRadioButton(const ControlOptions& options) = 0;
  virtual CheckBox& AddCheckBox(const ControlOptions& options) = 0;
  virtual Label& AddLabel(const ControlOptions& options) = 0;
  virtual PictureBox& AddPictureBox(const ControlOptions& options) = 0;
  virtual ColourPicker& AddColourPicker(const ControlOptions& options) = 0;
  virtual Canvas& AddCanvas(const ControlOptions& options) = 0;
  virtual Timer& AddTimer(const std::string& name) = 0;

  // Outer rectangle in screen pixels.
  virtual Rect Place() const = 0;
  virtual void Move(const Rect& place) = 0;
  virtual void SetWidth(int width) = 0;
  virtual void SetHeight(int height) = 0;
  virtual void SetState(WindowState state) = 0;
  virtual WindowState State() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool Visible() const = 0;
  virtual void SetBackColour(Colour colour) = 0;
  // Fills the window exactly (a skin); picture bytes in any form PictureBox takes.
  virtual void SetBackgroundPicture(const Bytes& picture) = 0;
  // Moves the window with the mouse as if its title bar were pressed, until
  // the button is released.
  virtual void BeginDrag() = 0;
  // Queued: carried out when control returns to the message loop.
  virtual void Destroy() = 0;

  // Something outside the program asks the window to close (Alt+F4, the task
  // bar). Returning false keeps it open. Not raised by Destroy().
  std::function<bool()> onCloseRequested;
  // Raised once while the window is destroyed, whatever the cause.
  std::function<void()> onDestroying;
  // A key pressed while the window has the focus.
  std::function<void(int key_code)> onKeyDown;
  std::function<void()> onSizeChanged;
  // Left button pressed on the background, where no control covers it.
  std::function<void()> onBackgroundLeftDown;
  // A registered hot key was pressed (see HotkeyService).
  std::function<void(int id)> onHotkey;
  // The system ends the session (the user logs off, the machine shuts down)
  // and will end the program without further notice once this returns. The
  // program never holds the session up: the system's question is answered
  // yes by the backend, and this is raised only when the session really
  // ends, also while a modal dialog of the program is open. The handler must
  // be quick and must not show anything.
  std::function<void()> onSessionEnding;
};

// ---------------------------------------------------------------------------
// Dialogs.

// The default caption of the program's message boxes.
inline const char* const kMessageCaption = "信息：";

struct SaveDialogOptions {
  std::string title;
  std::string filterName;     // "GIF图片(*.gif)"
  std::string filterPattern;  // "*.gif"
  std::string defaultExtension;
  // The dialog asks before replacing a file, refuses folders that do not
  // exist and shows no read-only box.
};

struct InputBoxOptions {
  std::string caption;
  std::string prompt;
  std::string initialText;  // selected in full
  std::string okText = "确认输入(&O)";
  std::string cancelText = "取消(&C)";
};

// ---------------------------------------------------------------------------
// Hot-key modifier: a held key is reported once, not again with every
// auto-repeat of the keyboard. Combined with the other modifiers (0 = the
// bare key).
constexpr unsigned kHotkeyNoRepeat = 0x4000;

// ---------------------------------------------------------------------------
// A thread started by the program; Join waits for it to end.
class Thread {
 public:
  virtual ~Thread() = default;
  virtual void Join() = 0;
};

// Mouse-hook callback: hook code, message identifier, event details; returns
// what the next hook in the chain returns.
using MouseHookProcFn =
    std::function<std::intptr_t(int code, std::uintptr_t message, std::intptr_t details)>;

// What a grab shows where the desktop has no monitor: black, as the
// system's own screen pictures show it there, and unlike the grey a frame
// keeps where no grab reached.
constexpr std::uint32_t kOffMonitorPixel = 0x000000;

// The part of `rect` that lies on `desktop` (right <= left or bottom <= top
// when none does, as for a rectangle that has no width or height itself).
Rect DesktopPart(const Rect& rect, const Rect& desktop);

// Sets the pixels of `rows` rows of `width` pixels (0x00RRGGBB, rows from
// the top, one after another) that lie on none of `monitors` to
// kOffMonitorPixel; the first pixel lies at `origin` on the screen. The
// backends run every grab through it, so that what lies between monitors
// is the same whatever the display driver leaves there.
void BlankOffMonitors(std::uint32_t* pixels, int width, int rows, Point origin,
                      const std::vector<Rect>& monitors);

class Platform {
 public:
  virtual ~Platform() = default;

  // --- program
  // Makes the folder that holds the program the current directory.
  virtual void EnterProgramFolder() = 0;
  // Runs `routine` once when the program ends normally, after the message loop.
  virtual void RegisterExitRoutine(void (*routine)()) = 0;
  // A picture carried inside the program ("skin.gif", "cursor_arrow.cur", ...).
  virtual Bytes EmbeddedPicture(const std::string& name) = 0;

  // --- windows and the message loop
  virtual std::unique_ptr<Window> NewWindow(const WindowOptions& options) = 0;
  // Shows a loaded window as the start window (the created handlers have run).
  virtual void ShowStartWindow(Window& window) = 0;
  // Runs until no window of the program is left; returns the quit code (0).
  virtual int RunMessageLoop() = 0;
  // Dialog mode: `owner` is disabled while `dialog` exists. A visible dialog
  // keeps this call waiting (events go on) until it is destroyed; a hidden one
  // lets it return at once.
  virtual void RunDialog(Window& dialog, Window& owner) = 0;
  // Queues `task` to run on the GUI thread; callable from any thread.
  virtual void PostToGuiThread(std::function<void()> task) = 0;
  // Starts a thread running `body`. Throws std::system_error, and runs
  // nothing, when the system gives no thread (a process at its limit of
  // threads, or an address space with no room left for another stack).
  virtual std::unique_ptr<Thread> StartThread(std::function<void()> body) = 0;
  // Milliseconds on a clock that only moves forward, from an arbitrary start.
  // Timer events can come late, and the system merges those that fall due
  // while the program is busy; what was recorded is timed by this clock.
  virtual std::int64_t MonotonicMs();

  // --- screen and windows of any program (physical pixels)
  // The primary monitor: its top-left corner is 0, 0.
  virtual Size ScreenSize() = 0;
  // The desktop: the smallest rectangle around all monitors. Monitors left
  // of or above the primary one lie at negative coordinates. Callable from
  // the capture worker.
  virtual Rect DesktopRect() = 0;
  // The part of `rect` that lies on the desktop, as pixels; an empty image
  // (no pixels) when nothing is left or the grab failed. Pixels of that part
  // that lie on no monitor (beside a smaller monitor) are kOffMonitorPixel.
  // Callable from the capture worker. Two grabs of unchanged content give
  // equal pixels.
  virtual PixelImage GrabScreen(const Rect& rect) = 0;
  // What GrabScreenOver found.
  enum class Grab { Failed, Same, Changed };
  // The same grab, over `image`: its pixels become the grab's, in the
  // memory it has when the size is the same, and the answer says whether
  // they differ from what it held (Changed for another size). Failed, as
  // when GrabScreen gives no pixels, leaves `image` empty. The capture tick
  // grabs over its last frame this way: no picture of the screen's size is
  // made, copied and compared anew at every period.
  virtual Grab GrabScreenOver(const Rect& rect, PixelImage& image);
  virtual Point CursorPos() = 0;
  // Outer rectangle of any window; false when there is no such window.
  virtual bool WindowRect(NativeHandle window, Rect* rect) = 0;
  // Innermost visible window at `p`, children included; 0 for none.
  virtual NativeHandle WindowFromPoint(Point p) = 0;
  // Parent, or owner of an owned pop-up; 0 for a top-level window without owner.
  virtual NativeHandle ParentWindow(NativeHandle window) = 0;
  // Next window at the same level in z-order; 0 after the last.
  virtual NativeHandle NextSibling(NativeHandle window) = 0;
  virtual bool WindowVisible(NativeHandle window) = 0;

  // --- low-level mouse hook (called on the GUI thread)
  virtual NativeHandle InstallMouseHook(MouseHookProcFn proc) = 0;
  // False when the hook is not installed (already removed, or 0).
  virtual bool RemoveMouseHook(NativeHandle hook) = 0;
  virtual std::intptr_t CallNextHook(NativeHandle hook, int code, std::uintptr_t message,
                                     std::intptr_t details) = 0;

  // --- system-wide hot keys (see HotkeyService, which issues the ids)
  // False when the system refuses the key (another program holds it, or a
  // modifier such as kHotkeyNoRepeat is unknown to this system).
  virtual bool RegisterSystemHotKey(Window& window, int id, unsigned modifiers, unsigned key) = 0;
  virtual bool UnregisterSystemHotKey(Window& window, int id) = 0;

  // --- dialogs (task-modal; all windows of the program are disabled meanwhile)
  // One OK button, no icon.
  virtual void ShowMessage(const std::string& text,
                           const std::string& caption = kMessageCaption) = 0;
  // Yes and No buttons; true for Yes.
  virtual bool AskYesNo(const std::string& text, const std::string& caption = kMessageCaption) = 0;
  // True when the user pressed OK; `text` then holds the field as it was.
  // Cancel or closing leaves `text` untouched and returns false.
  virtual bool InputBox(const InputBoxOptions& options, std::string* text) = 0;
  // `path` comes in as the name offered in the field and, when the user
  // confirms, goes out as the full path chosen.
  virtual bool SaveFileDialog(const SaveDialogOptions& options, std::string* path) = 0;
  // The system's colour dialog starting at `colour`; true when confirmed.
  virtual bool ChooseColour(Colour* colour) = 0;
};

// Runs `body` on a thread of its own, or, when the system gives no thread,
// on the calling thread before this returns: for work the caller may as
// well do itself than not at all. Joining what it returns waits for the
// thread, if there is one.
std::unique_ptr<Thread> StartThreadOrRunHere(Platform& platform, std::function<void()> body);

}  // namespace platform
