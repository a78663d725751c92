#pragma once
// The server configuration validation report (plain text, CR LF line ends).
#include <string>

namespace lmr::platform {
class IShareTable;
}

namespace lmr {

class TLmrServerJSONConfig;

// Local folder of the share with that name (ignoring case); empty when none or the list fails.
std::string GetLocalPathOfShare(const platform::IShareTable& shares, const std::string& shareName);

struct TConfigValidationInput {
  std::string Server;         // server field of the set-up page
  std::string Protocol;       // "http://" or "https://"
  std::string ProgramFolder;  // where the SSL files are looked up
  const TLmrServerJSONConfig* Settings = nullptr;
  bool AdminAppSSLEnabled = false;
  int AdminAppSSLPort = 0;
  std::string WANFolder;           // from the registry (empty when not defined)
  std::string LANFolder;
  std::string AgentInstallFolder;  // the endpoint agent's folder on this machine
};

constexpr const char* kValidationReportTitle = "Lmr Server Configuration Validation Report";

// The report; never throws (an error becomes "Server Configuration Validation Error: " + message).
std::string ServerConfigurationValidation(const TConfigValidationInput& input, const platform::IShareTable& shares);

}  // namespace lmr
