// Recordings that an earlier run of the program left unsaved (it crashed, or
// was ended from outside, before the user saved them): offered once the
// main window shows.
#pragma once

namespace framelark {

inline constexpr const char* kLeftRecordingQuestion = "发现上次未保存的录制,是否现在保存？";

// Looks at every recording file that no running copy of the program holds,
// on a thread of its own so that the window goes on answering however large
// or damaged the files are. Then, on the GUI thread, oldest first: one
// without a whole frame, or whose frames were all saved, is removed; for any
// other the user is asked whether to save it now. Yes opens the save dialog
// as the save button does and writes the recording's whole frames to the
// chosen file; a cancelled dialog or a failed save keeps the file, to be
// offered again at the next start. No removes it. Called on the GUI thread.
void OfferLeftRecordings();

// Ends the look at the files if it still runs (the program closes first);
// the files not yet offered stay for the next start. Called on the GUI
// thread.
void EndLeftRecordingScan();

}  // namespace framelark
