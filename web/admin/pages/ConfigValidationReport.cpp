#include "ConfigValidationReport.h"

#include <vector>

#include "AdminSetupFiles.h"
#include "AgentDistribution.h"
#include "Debug.h"
#include "LmrLib.h"
#include "ServerAddress.h"
#include "ShareTable.h"

namespace lmr {
using namespace setup;

std::string GetLocalPathOfShare(const platform::IShareTable& shares, const std::string& shareName) {
  std::vector<platform::TShareEntry> list;
  std::string error;
  try {
    if (!shares.List(list, error)) return "";
  } catch (...) {
    TraceCaughtException("GetLocalPathOfShare");
    return "";
  }
  for (const auto& s : list)
    if (text::SameText(s.Name, shareName)) return s.Path;
  return "";
}

std::string ServerConfigurationValidation(const TConfigValidationInput& in, const platform::IShareTable& shares) {
  const std::string end = std::string(kCRLF) + kCRLF;
  try {
    std::string r = std::string("Lmr Server - Configuration Validation Report") + kCRLF + std::string(44, '=') + kCRLF +
                    kCRLF;
    if (in.Settings) {
      TSSLFilePaths paths;
      const std::string check = VerifyWebServiceURLAndSSLFiles(in.Protocol, *in.Settings, in.ProgramFolder, paths);
      if (!check.empty()) r += check + end;
    }
    r += VerifySSLForTheLmrAdminApp(in.AdminAppSSLEnabled, in.AdminAppSSLPort) + end;
    const std::pair<const char*, const std::string*> folders[] = {{kLmrAgentWANDistFolderValue, &in.WANFolder},
                                                                  {kLmrAgentLANDistFolderValue, &in.LANFolder}};
    for (const auto& [name, folder] : folders) {
      if (folder->empty()) r += std::string(name) + " registry value is not defined" + end;
      else r += std::string(name) + " registry value: " + *folder + end;
    }
    const std::string sharePath = GetLocalPathOfShare(shares, kLmrAgentLANShareName);
    if (sharePath.empty()) r += std::string(kLmrAgentLANShareName) + " UNC share is not defined " + end;
    else r += std::string(kLmrAgentLANShareName) + " UNC share is defined as folder: " + sharePath + end;

    const std::string script = JoinPath(in.LANFolder, kRemoteInstallScript);
    if (FileExists(script)) {
      const std::string placeholder = std::string("\"") + kLmrServerPlaceholderHostName + "\"";
      if (SearchRemoteInstallFile(script, kLmrServerPlaceholderHostName))
        r += std::string(" ") + kLmrAgentLANDistFolderValue + "\\\\" + kRemoteInstallScript +
             " Has not had placeholder " + placeholder + " replaced with Lmr server name: " + in.Server + end;
      if (!SearchRemoteInstallFile(script, in.Server))
        r += std::string(" ") + kLmrAgentLANDistFolderValue + "\\\\" + kRemoteInstallScript +
             " Does not contain Lmr server name: " + in.Server + end;
    } else {
      r += "File " + script + " does not exist " + end;
    }

    if (FolderExists(in.AgentInstallFolder)) {
      const std::string config = JoinPath(in.AgentInstallFolder, "EndpointConfig.json");
      if (FileExists(config)) {
        r += "The Lmr Agent is installed on this Lmr server";
        if (SearchRemoteInstallFile(config, kLmrServerPlaceholderHostName))
          r += std::string(" ") + config + " Has not had placeholder \"" + kLmrServerPlaceholderHostName +
               "\" replaced with Lmr server name: " + in.Server;
        if (!SearchRemoteInstallFile(config, in.Server))
          r += " " + config + " Does not contain Lmr server name: " + in.Server;
      }
    } else {
      r += "The Lmr Agent is not installed on this Lmr server";
    }
    r += end + "End of Report";
    return r;
  } catch (const std::exception& e) {
    ReportException("mnuConfigurationCheckClick", e);
    return std::string("Server Configuration Validation Error: ") + e.what();
  }
}

}  // namespace lmr
