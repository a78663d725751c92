#include "ConsoleRunner.h"

#include <exception>
#include <fstream>
#include <nlohmann/json.hpp>

#include "LmrJSONLimits.h"
#include "LmrLibFiles.h"
#include "ServerSSLSettings.h"

namespace lmr {

std::string AdminAppAddress(const std::string& appFolder, const std::string& computerName) {
  try {
    std::string text, error;
    if (!ReadFileWhole(appFolder + "ServerConfig.json", text, error)) return AdminAppLocalAddress;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    CheckJSONLimits(text);
    const auto j = nlohmann::json::parse(text);
    TServerSSLFiles ssl = DecideServerSSL(j.value("SSLCertFilePath", ""), j.value("SSLKeyFilePath", ""), appFolder,
                                          computerName);
    return ssl.Enabled ? AdminAppLocalAddressTLS : AdminAppLocalAddress;
  } catch (const std::exception&) {
    return AdminAppLocalAddress;  // unreadable settings: the server runs without SSL too
  }
}

int RunConsoleRunner(platform::IBrowserLauncher& launcher, const std::string& address, std::string& message) {
  try {
    std::string error;
    if (launcher.OpenAndWait(address, error) < 0) {
      message = error;
      return 1;
    }
    return 0;  // the browser's own exit code is the browser's business
  } catch (const std::exception& e) {
    message = std::string("Exception: ") + e.what();
    return 1;
  }
}

}  // namespace lmr
