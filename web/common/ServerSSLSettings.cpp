#include "ServerSSLSettings.h"

#include <nlohmann/json.hpp>
#include <filesystem>

#include "Debug.h"
#include "LmrJSONLimits.h"

namespace lmr {

namespace {
bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}
}  // namespace

std::string ResolveSSLFilePath(const std::string& setting, const std::string& appFolder,
                               const std::string& computerName, const std::string& extension) {
  if (setting.empty()) return "";
  if (setting.find_first_of("/\\:") != std::string::npos) return appFolder + computerName + extension;
  return appFolder + setting;
}

TServerSSLFiles DecideServerSSL(const std::string& certSetting, const std::string& keySetting,
                                const std::string& appFolder, const std::string& computerName) {
  TServerSSLFiles r;
  const std::string cert = ResolveSSLFilePath(certSetting, appFolder, computerName, ".cer");
  const std::string key = ResolveSSLFilePath(keySetting, appFolder, computerName, ".key");
  const bool haveCert = FileExists(cert);
  const bool haveKey = FileExists(key);
  if (!haveCert && !cert.empty())
    WriteErrorOrDiagnosticEntry("Startup Warning: SSL Cert File Missing: " + cert, etWarning, 1);
  if (!haveKey && !key.empty())
    WriteErrorOrDiagnosticEntry("Startup Warning: SSL Key File Missing: " + key, etWarning, 1);
  if (haveCert && haveKey) {
    r.CertFile = cert;
    r.KeyFile = key;
    r.RootCertFile = cert;
    r.Enabled = true;
    WriteErrorOrDiagnosticEntry("Startup Info: Enabled SSL Cert: " + cert, etInformation, 1);
  }
  return r;
}

std::string ReadSSLPasswordSetting(const std::string& jsonText) {
  try {
    CheckJSONLimits(jsonText);
    const auto j = nlohmann::json::parse(jsonText);
    auto it = j.find("SSLPassword");
    if (it != j.end() && it->is_string()) return it->get<std::string>();
  } catch (const std::exception&) {
  }
  return kDefaultSSLPassword;
}

}  // namespace lmr
