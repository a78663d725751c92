#include "Platform.h"

#include "BrowserLauncher.h"
#include "Clock.h"
#include "CommandRunner.h"
#include "InstanceLock.h"
#include "PerfSource.h"
#include "PortOwner.h"
#include "ProcessLauncher.h"
#include "ProcessMetrics.h"
#include "ProcessTable.h"
#include "Registry.h"
#include "RemoteSessionCounters.h"
#include "SecretProtector.h"
#include "ServiceControl.h"
#include "ShareTable.h"
#include "SystemInfo.h"
#include "TimeZone.h"
#include "VersionInfo.h"

namespace lmr::platform {

TPlatform SystemPlatform() {
  TPlatform p;
  p.Clock = &SystemClock();
  p.Zone = &SystemTimeZone();
  p.SystemInfo = &SystemInfo();
  p.Processes = &SystemProcessTable();
  p.Launcher = &SystemProcessLauncher();
  p.Metrics = &SystemProcessMetrics();
  p.PortOwner = &SystemPortOwner();
  p.Registry = &SystemRegistry();
  p.Versions = &SystemVersionInfo();
  p.Perf = &SystemPerfSource();
  p.RemoteCounters = &SystemRemoteSessionCounters();
  p.Protector = &SystemSecretProtector();
  p.Services = &SystemServiceControl();
  p.Shares = &SystemShareTable();
  p.Commands = &SystemCommandRunner();
  p.Browser = &SystemBrowserLauncher();
  p.Locks = &SystemInstanceLocks();
  return p;
}

}  // namespace lmr::platform
