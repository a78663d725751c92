// LmrServerConfigurator: run once by the installer on a new server.
#include <iostream>
#include <string>
#include <vector>

#include "CrashReporter.h"
#include "Debug.h"
#include "Descriptors.h"
#include "LmrEventLogHelper.h"
#include "LmrLibSystem.h"
#include "LmrServerConfigurator.h"
#include "SecretProtector.h"
#include "SpecialFolders.h"

int main(int argc, char** argv) {
  using namespace lmr;
  platform::InstallCrashReporter(platform::CrashReportPathBesideProgram("bugreport.txt"));
  DebugSettings().ProgramName = "LmrServerConfigurator";
  DebugSettings().EventSource = LmrEventSourceServer;
  std::vector<std::string> params(argv + (argc > 0 ? 1 : 0), argv + argc);

  std::string exePath = platform::ExecutablePath();
  TConfiguratorEnvironment env;
  env.ProgramFolder = exePath.substr(0, exePath.find_last_of('/') + 1);
  env.CommonAppDataFolder = GetSpecialFolderPath(CSIDL_COMMON_APPDATA);
  env.Protector = &platform::SystemSecretProtector();
  env.Out = &std::cout;

  TLmrServerConfigurator configurator(std::move(params), env);
  int exitCode = configurator.Run();
  if (configurator.ExceptionEscaped() && platform::StandardInputIsTerminal()) {
    std::cout << "Press Enter to exit." << std::endl;
    std::string line;
    std::getline(std::cin, line);
  }
  return exitCode;
}
