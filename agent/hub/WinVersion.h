#pragma once
// Operating-system version as the agents name it.
#include <string>

namespace lmr::platform {
class ISystemInfo;
}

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

// The machine's version numbers: on Linux every release counts as the newest supported one
// (wvWin10, "Win10"). False when the kernel cannot be asked.
bool GetOSVersionNumbers(const platform::ISystemInfo& system, int& major, int& minor);
// The version table over a major/minor pair; answered false gives wvUnknown.
TWinVersion WinVersionFromNumbers(bool answered, int major, int minor);
TWinVersion GetWinVersion(const platform::ISystemInfo& system);
std::string WinVersionName(TWinVersion version);  // "Win10", "Win81", "Unknown"
std::string GetWinVersionName(const platform::ISystemInfo& system);

}  // namespace lmr
