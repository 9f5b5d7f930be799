// The texts the recorder has its window show: the status line while a
// recording runs and when it ends, and the message of a refused start. Each
// status write replaces the whole line. The shell's own texts are in
// shell/status_texts.h.
#pragma once

#include <string>

namespace framelark {

// A start without a target (followed by kMessageNoTarget in a message box).
inline constexpr const char* kStatusNoRegion = "请选择录制区域！";
inline constexpr const char* kStatusNoWindow = "请选择录制窗口！";
inline constexpr const char* kMessageNoTarget = "请选择录制区域,点击十字图形进行选择！";

// A frame was added, or a tick found the recording paused.
inline std::string RecordingStatus(int frames) {
  return "[录制状态][F2]停止 [F3]暂停 [已录制" + std::to_string(frames) + "帧]";
}
inline std::string PausedStatus(int frames) {
  return "[暂停状态][F2]停止 [F3]继续 [已录制" + std::to_string(frames) + "帧]";
}

// The end of a recording; the save that follows writes its own outcome.
inline constexpr const char* kStatusRecordingFinished = "录制完毕,请注意保存文件！";

// A frame could not be stored (the disk is full): the recording stopped, and
// what was stored before can be saved with the save button.
inline constexpr const char* kStatusDiskFull = "磁盘已满,录制已停止,请注意保存！";

}  // namespace framelark
