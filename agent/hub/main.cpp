// Lmrhub: the endpoint agent service.
#include <exception>
#include <memory>

#include "Clock.h"
#include "Debug.h"
#include "DebugService.h"
#include "HubForwarder.h"
#include "HubMaintenance.h"
#include "HubStatusPage.h"
#include "InventorySource.h"
#include "LmrLibSystem.h"
#include "LmrhubSvc.h"
#include "LogonSource.h"
#include "PerfSource.h"
#include "PortOwner.h"
#include "ProcessTable.h"
#include "Registry.h"
#include "ServiceHost.h"
#include "SessionManager.h"
#include "SpecialFolders.h"
#include "SystemInfo.h"
#include "VersionInfo.h"

int main() {
  using namespace lmr;
  try {
    auto sessions = platform::CreateSessionManager();
    platform::TUnixLogonSource logons(*sessions, GetLocalComputerName(platform::SystemInfo()),
                                      GetComputerDomainName(platform::SystemInfo()));
    auto inventory = platform::CreateLinuxInventorySource();
    THubPlatform p;
    p.Clock = &platform::SystemClock();
    p.SystemInfo = &platform::SystemInfo();
    p.Processes = &platform::SystemProcessTable();
    p.Sessions = sessions.get();
    p.Logons = &logons;
    p.PortOwner = &platform::SystemPortOwner();
    p.Registry = &platform::SystemRegistry();
    p.Versions = &platform::SystemVersionInfo();
    p.Inventory = inventory.get();
    p.Perf = &platform::SystemPerfSource();
    p.ExePath = platform::ExecutablePath();

    int exitCode = 0;
    platform::IServiceHost& host = platform::SystemServiceHost();
    TLmrhubSvc service(p, [&](int code) {
      exitCode = code;
      host.PostQuit();
    });
    THubForwarder forwarder;
    THubMaintenance maintenance;
    THubStatusPage statusPage(forwarder.EventTypeStats());
    service.AddModule(forwarder);
    service.AddModule(maintenance);
    service.AddModule(statusPage);
    TDebugServiceApplication application(host);
    application.AddModule(service);
    int rc = application.Run();
    return exitCode != 0 ? exitCode : rc;
  } catch (const std::exception& e) {
    ReportException("ServiceStop", e);
    return 1;
  }
}
