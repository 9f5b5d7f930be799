// Recordings that a run of the program left behind: recording files (see
// gif/frame_store.h) whose program ended before it saved or dropped them,
// by a crash, a forced end, a logoff or a power cut. Such a file holds the
// picture up to its last frame, less the trailer; a power cut or a write cut
// short may have left a damaged frame at its end, which is dropped. A file
// whose frames were all saved ends with the saved mark (gif/frame_store.h).
//
// Files are read in pieces and frames are checked by counting what their
// codes stand for, never by decoding them into pixels: memory stays small
// and time grows with the file's size only, whatever sizes a damaged file
// claims.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace framelark {

// The recording files in RecordingFolder(), oldest first: those of the
// copies of the program that run now among them. Names that have no UTF-8
// form are passed over; never throws for what the folder holds. What a
// program that ended while it made a recording file left of it is removed
// first (RemoveUnfinishedLockedFiles).
std::vector<std::string> FindRecordingFiles();

// What a recording file holds.
struct RecordingScan {
  // Frames that arrived whole.
  int frames = 0;
  // Bytes from the file's start to the end of its last whole frame.
  std::uint64_t sound_size = 0;
  // The file ends with the saved mark of exactly those bytes.
  bool saved = false;
};

// Reads `file` from its start. Never throws: when memory runs out the
// frames found so far stand.
RecordingScan ScanRecording(std::FILE* file);

// One left recording, open and locked while the object lives, so that no
// other copy of the program offers it at the same time.
class LeftRecording {
 public:
  LeftRecording() = default;
  ~LeftRecording();
  LeftRecording(const LeftRecording&) = delete;
  LeftRecording& operator=(const LeftRecording&) = delete;

  // Opens the file and finds its sound frames. False when a running copy of
  // the program holds it (it is that copy's recording) or it cannot be
  // opened.
  bool Open(const std::string& utf8_path);
  // See RecordingScan.
  int frames() const { return scan_.frames; }
  std::uint64_t sound_size() const { return scan_.sound_size; }
  // Every frame in it was saved by the program that made it.
  bool saved() const { return scan_.saved; }

  // Writes the sound frames and the trailer as a complete picture (through
  // a temporary file renamed over `utf8_path`). False when it could not be
  // written; the recording stays as it was.
  bool SaveTo(const std::string& utf8_path);
  // Removes the file; the object holds nothing after.
  bool Delete();
  // Lets go of the file; it stays for the next start.
  void Close();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  RecordingScan scan_;
};

}  // namespace framelark
