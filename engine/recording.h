// Starting and stopping a recording, and the capture timer's event. The
// recorder reports to the window it works under through RecorderWindow
// (engine/recorder_window.h).
//
// engine/ owns the recorder: its state, start and stop, the capture tick and
// the mouse hook, and the answers to "is a recording running?" and "is a
// recording unsaved?". It includes platform/ and gif/, never selection/ or
// shell/; the window above it implements RecorderWindow.
#pragma once

#include <cstdint>

namespace framelark {

class RecorderWindow;

// Checks the capture target, prepares the writer and the frame timing, has
// the window lock its controls, installs the mouse hook and starts the
// capture timer. Nothing without an attached RecorderWindow.
void StartRecording();
// Stops the capture timer, removes the hook, clears the target and has the
// window unlock its controls. The writer keeps the recording for a save.
void StopRecording();
// The same stop when the writer could not store a frame (the disk is full):
// the status line says so. Unlike the stop button, which has the shell open
// the save dialog after StopRecording, nothing here offers a save, since one
// now would most likely fail too; the frames stored before stay for the save
// button.
void StopRecordingOnFullDisk();
// The capture timer's event: runs one CaptureTick on a worker thread, unless
// the previous tick is still running; that period is then skipped and counts
// toward the next frame's delay. The periods are counted by the platform's
// clock, not by the events: the system merges the events it could not
// deliver while the program was busy, and their time was recorded all the
// same.
void OnCaptureTimer();
// Starts the capture timer with `interval` when it is off (a running timer
// goes on as it is); the period it begins starts now. GUI thread.
void RunCaptureTimer(RecorderWindow& window, std::int32_t interval);
// Ends a capture tick that is running or waiting in pause and waits for it,
// then for the frame encoder to put the frame it was handed into the writer;
// nothing of the recorder is used by either afterwards. Called on close.
void EndCaptureWorker();

// The one answer to "is a recording running?": from a StartRecording that
// found its target until the stop, or the close, ends it. F2, the capture
// timer and the close question ask here; the buttons only show it.
bool IsRecording();

// The one answer to "is a recording unsaved?": a recording runs, or the
// writer holds frames that no successful save wrote. The writer keeps its
// picture after a save (the save button may write it again), so "saved"
// means: no recording has started since, and the writer still holds the
// frames it held then (a capture tick that was under way at the stop may
// add one more).
bool HasUnsavedRecording();
// Called when a save wrote the writer's picture to a file.
void MarkRecordingSaved();

// The user has been shown a save dialog for the recording the writer holds
// (the stop button's, or the save button's).
void MarkSaveOffered();
// A recording the program stopped by itself (the full-disk stop) that is
// unsaved and for which the user has seen no save dialog yet. A start must
// not drop it unasked: the shell offers its save first. Once a dialog was
// shown, a start drops it as after any stop.
bool RecordingAwaitsSaveOffer();

// Windows ends the session: the capture worker is ended, a running
// recording is stopped as the stop button stops it but without the save
// dialog, and the writer's recording is kept on the disk for the next start
// to offer when it is unsaved, or dropped with its file when all its frames
// were saved. Quick, and shows nothing: the process may be ended right after.
void LeaveRecordingForNextStart();

// Tests run the program many times in one process: forget what was saved.
void ResetSaveTrackingForTests();

}  // namespace framelark
