// Every text the status line (statusLabel) shows. Each write replaces the
// whole line; the texts are the program's own words. The recorder's texts
// (a recording running, paused, finished or refused) come from
// engine/recorder_texts.h; the shell's own are here.
#pragma once

#include "engine/recorder_texts.h"

namespace framelark {

// The first text, written when MainWindow has been created, is
// kWelcomeStatus in shell/program.h.

// The mode radio buttons.
inline constexpr const char* kStatusFullScreenMode = "全屏录制模式！";
inline constexpr const char* kStatusPickWindow = "请点击十字图形选择录制窗口！";
inline constexpr const char* kStatusPickRegion = "请点击十字图形选择录制区域！";

// The crosshair: a region was chosen, or the window picker is open.
inline constexpr const char* kStatusReadyToRecord = "[F2]进行录制！";

// The save dialog's outcome.
inline constexpr const char* kStatusSaved = "文件已保存！";
inline constexpr const char* kStatusNotSaved = "录制文件未保存,请注意保存！";
inline constexpr const char* kStatusSaveFailed = "文件保存失败,请重新保存！";

}  // namespace framelark
