#pragma once
// Operating-system version as the agents name it.
#include <string>

namespace lmr {

enum TWinVersion {
  wvUnknown,
  wvWin95,
  wvWin98,
  wvWin98SE,
  wvWinNT,
  wvWinME,
  wvWin2000,
  wvWinXP,
  wvWinXP64,
  wvWinVista,
  wvWin7,
  wvWin8,
  wvWin81,
  wvWin10
};

// Linux has no Windows version numbers: a Linux kernel reports 10.0, so the agents treat every
// Linux release as the newest supported release (wvWin10, "Win10"). False when uname fails.
bool GetOSVersionNumbers(int& major, int& minor);
// The version table over a major/minor pair; answered false gives wvUnknown.
TWinVersion WinVersionFromNumbers(bool answered, int major, int minor);
TWinVersion GetWinVersion();
std::string WinVersionName(TWinVersion version);  // "Win10", "Win81", "Unknown"
std::string GetWinVersionName();

}  // namespace lmr
