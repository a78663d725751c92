#include "WinVersion.h"

#include "SystemInfo.h"

namespace lmr {

bool GetOSVersionNumbers(const platform::ISystemInfo& system, int& major, int& minor) {
  return system.OSVersionNumbers(major, minor);
}

TWinVersion WinVersionFromNumbers(bool answered, int major, int minor) {
  if (!answered) return wvUnknown;
  if (major <= 4) return wvWinNT;
  if (major == 5 && minor == 0) return wvWin2000;
  if (major == 5 && minor == 1) return wvWinXP;
  if (major == 5 && minor == 2) return wvWinXP64;
  if (major == 6 && minor == 0) return wvWinVista;
  if (major == 6 && minor == 1) return wvWin7;
  if (major == 6 && minor == 2) return wvWin8;
  if (major == 6 && minor == 3) return wvWin81;
  if (major == 10 && minor == 0) return wvWin10;
  return wvUnknown;
}

TWinVersion GetWinVersion(const platform::ISystemInfo& system) {
  int major = 0, minor = 0;
  bool answered = GetOSVersionNumbers(system, major, minor);
  return WinVersionFromNumbers(answered, major, minor);
}

std::string WinVersionName(TWinVersion version) {
  static const char* const names[] = {"wvUnknown", "wvWin95",   "wvWin98",  "wvWin98SE",  "wvWinNT",
                                      "wvWinME",   "wvWin2000", "wvWinXP",  "wvWinXP64",  "wvWinVista",
                                      "wvWin7",    "wvWin8",    "wvWin81",  "wvWin10"};
  int i = static_cast<int>(version);
  if (i < 0 || i > static_cast<int>(wvWin10)) i = 0;
  return std::string(names[i]).substr(2);
}

std::string GetWinVersionName(const platform::ISystemInfo& system) { return WinVersionName(GetWinVersion(system)); }

}  // namespace lmr
