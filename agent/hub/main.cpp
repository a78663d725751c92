// Lmrhub: the endpoint agent service.
#include <exception>
#include <memory>

#include "CrashReporter.h"
#include "AgentManagement.h"
#include "Debug.h"
#include "DebugService.h"
#include "HubConfigChange.h"
#include "HubForwarder.h"
#include "HubMaintenance.h"
#include "HubPerfMon.h"
#include "HubStatusPage.h"
#include "InventorySource.h"
#include "LmrDateConvLib.h"
#include "LmrLibSystem.h"
#include "LmrhubSvc.h"
#include "LogonSource.h"
#include "Platform.h"
#include "ServiceHost.h"
#include "SessionManager.h"
#include "SpecialFolders.h"

int main() {
  using namespace lmr;
  platform::InstallCrashReporter(platform::CrashReportPathBesideProgram("Lmrhubbugreport.txt"));
  try {
    THubPlatform p;
    static_cast<platform::TPlatform&>(p) = platform::SystemPlatform();
    auto sessions = platform::CreateSessionManager();
    platform::TUnixLogonSource logons(*sessions, GetLocalComputerName(*p.SystemInfo),
                                      GetComputerDomainName(*p.SystemInfo));
    auto inventory = platform::CreateLinuxInventorySource();
    p.Sessions = sessions.get();
    p.Logons = &logons;
    p.Inventory = inventory.get();
    p.ExePath = platform::ExecutablePath();
    SetDateConvSources(p.Clock, p.Zone);

    int exitCode = 0;
    platform::IServiceHost& host = platform::SystemServiceHost();
    TLmrhubSvc service(p, [&](int code) {
      exitCode = code;
      host.PostQuit();
    });
    TAgentManagement* agents = nullptr;
    service.SetAgentManagerFactory([&agents](THubState& hub) -> std::unique_ptr<IAgentStatusTable> {
      auto manager =
          std::make_unique<TAgentManagement>(*hub.Config, hub.ComputerName, hub.ExeFolder + "/Lmrup", hub.Platform);
      agents = manager.get();
      return manager;
    });
    THubForwarder forwarder;
    THubMaintenance maintenance;
    THubStatusPage statusPage(forwarder.EventTypeStats());
    statusPage.AgentTableRows = [&agents](THubState& hub) {
      return agents && hub.AgentManager.get() == agents ? agents->ToHTMLSummaryTableRows() : std::string();
    };
    THubPerfMon perfMon(*p.Perf, *p.RemoteCounters);
    perfMon.Connect(forwarder, maintenance);
    THubConfigChangeCheck configCheck;
    configCheck.Connect(maintenance);
    service.AddModule(forwarder);
    service.AddModule(maintenance);
    service.AddModule(statusPage);
    service.AddModule(perfMon);
    service.AddModule(configCheck);
    TDebugServiceApplication application(host);
    application.AddModule(service);
    int rc = application.Run();
    return exitCode != 0 ? exitCode : rc;
  } catch (const std::exception& e) {
    ReportException("ServiceStop", e);
    return 1;
  }
}
