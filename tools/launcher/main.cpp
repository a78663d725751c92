#include <cstdio>
#include <string>

#include "ConsoleRunner.h"
#include "CrashReporter.h"
#include "SpecialFolders.h"
#include "SystemInfo.h"

namespace {
std::string ProgramFolder(const std::string& exePath) {
  if (exePath.empty()) return "./";
  return exePath.substr(0, exePath.rfind('/') + 1);
}
}  // namespace

int main() {
  namespace platform = lmr::platform;
  platform::InstallCrashReporter(platform::CrashReportPathBesideProgram("bugreport.txt"));
  std::string message;
  int rc = lmr::RunConsoleRunner(platform::SystemBrowserLauncher(),
                                 lmr::AdminAppAddress(ProgramFolder(platform::ExecutablePath()),
                                                      platform::SystemInfo().ComputerName()),
                                 message);
  if (!message.empty()) printf("%s\n", message.c_str());
  return rc;
}
