// Recordings that an earlier run of the program left unsaved (it crashed, or
// was ended from outside, before the user saved them): offered once the
// main window shows.
#pragma once

namespace framelark {

inline constexpr const char* kLeftRecordingQuestion = "发现上次未保存的录制,是否现在保存？";

// For every recording file that no running copy of the program holds, oldest
// first: one without a whole frame is removed; for any other the user is
// asked whether to save it now. Yes opens the save dialog as the save button
// does and writes the recording's whole frames to the chosen file; a
// cancelled dialog or a failed save keeps the file, to be offered again at
// the next start. No removes it. Runs on the GUI thread.
void OfferLeftRecordings();

}  // namespace framelark
