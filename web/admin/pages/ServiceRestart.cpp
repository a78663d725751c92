#include "ServiceRestart.h"

#include "AdminSetupFiles.h"
#include "Debug.h"
#include "LmrLibProcess.h"
#include "LmrLogDatabaseHandler.h"

namespace lmr {

const std::vector<TLmrServiceEntry>& LmrServerServices() {
  static const std::vector<TLmrServiceEntry> services = {{"LmrDBServiceSvc", "LmrDBService"},
                                                         {"LmrWebServiceSvc", "LmrWebService"},
                                                         {"LmrWorkbenchAppModule", "LmrWorkbenchApp"},
                                                         {"LmrAdminAppModule", "LmrAdminApp"}};
  return services;
}

void RestartLmrServicesMainModuleUsingCMD(platform::IServiceControl& services, platform::IProcessTable& processes,
                                          const std::string& programFolder, bool restartSelf) {
  for (const auto& s : LmrServerServices()) {
    if (s.Service == "LmrAdminAppModule" && !restartSelf) continue;
    try {
      // Only the binary of our own program folder is ended, never another program of that name.
      RestartServiceKillingProcess(services, processes, s.Service, s.Program,
                                   setup::JoinPath(programFolder, s.Program));
    } catch (const std::exception& e) {
      ReportException("RestartLmrService Restart " + s.Service, e);
    }
  }
}

std::string RestartLmrServices(platform::IServiceControl& services, platform::IProcessTable& processes,
                               const std::string& programFolder) {
  WriteErrorOrDiagnosticEntry("TMainForm.RestartLmrServices Warning: Restarting Lmr Services", etWarning, 1);
  RestartLmrServicesMainModuleUsingCMD(services, processes, programFolder, false);
  return kRestartedText;
}

bool ClearDataLogDatabase(TLmrLogDatabaseHandler& logHandler) {
  try {
    return logHandler.ClearCurrentLogTables();
  } catch (const std::exception& e) {
    ReportException("CallbackClearDataLogDatabase", e);
    return false;
  }
}

}  // namespace lmr
