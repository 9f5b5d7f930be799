// The program as a whole: start-up, the main window, the message loop and
// shutdown. The backend's entry point sets the current platform, calls
// RunProgram and then runs the registered exit routine.
//
// shell/ is the top layer: start-up and shutdown, the main window, its
// commands, status line and hot keys. It may include every folder below it.
#pragma once

namespace framelark {

// The start-up routine. Returns the exit code once the message loop has
// ended: 0, or -1 when the main window could not be created.
int RunProgram();

// MainWindow's created event: border colour, hot keys, first status text.
void OnMainWindowCreated();

// Releases what a recording and the hot keys hold when MainWindow closes.
// Safe to run twice: the second run finds everything released.
void ShutdownRecorder();

// MainWindow's session-ending event (Windows logs off or shuts down): the
// recording is kept on the disk for the next start when it is unsaved, or
// dropped when it was saved, then ShutdownRecorder releases the hook and the
// hot keys. No question and no dialog: the session must not wait for the
// program.
void OnSessionEnding();

inline constexpr const char* kWelcomeStatus = "[F2]开始/停止  [F3]暂停/继续";

}  // namespace framelark
