#pragma once
// Which certificate and key files the web server uses, decided once at start-up.
#include <string>

namespace lmr {

// Default of the "SSLPassword" setting of ServerConfig.json (key pass phrase).
constexpr const char* kDefaultSSLPassword = "k5vyr9pelu@";

struct TServerSSLFiles {
  std::string CertFile;
  std::string KeyFile;
  std::string RootCertFile;  // the certificate file
  bool Enabled = false;
};

// A setting with a folder part gives <appFolder><computer name><extension>; a bare name gives
// <appFolder><name>; an empty setting gives "". appFolder ends with a separator.
std::string ResolveSSLFilePath(const std::string& setting, const std::string& appFolder,
                               const std::string& computerName, const std::string& extension);

// Applies the path rules to both settings, logs a missing file as a start-up warning and switches
// SSL on when both files exist.
TServerSSLFiles DecideServerSSL(const std::string& certSetting, const std::string& keySetting,
                                const std::string& appFolder, const std::string& computerName);

// "SSLPassword" from the settings file's JSON text; the default when missing or unreadable.
std::string ReadSSLPasswordSetting(const std::string& jsonText);

}  // namespace lmr
