#pragma once
// Every platform interface a program uses, in one bundle. main() fills it once with the Linux
// implementations and passes it down; a test fills what it drives with fakes. An interface a
// program does not use stays null.
namespace lmr::platform {

class IClock;
class ITimeZone;
class ISystemInfo;
class IProcessTable;
class IProcessLauncher;
class IProcessMetrics;
class ISessionManager;
class ILogonSource;
class IPortOwner;
class IRegistry;
class IVersionInfo;
class IInventorySource;
class IPerfSource;
class IRemoteSessionCounters;
class ISecretProtector;
class IServiceControl;
class IShareTable;
class ICommandRunner;
class IBrowserLauncher;
class IInstanceLocks;

struct TPlatform {
  IClock* Clock = nullptr;
  ITimeZone* Zone = nullptr;
  ISystemInfo* SystemInfo = nullptr;
  IProcessTable* Processes = nullptr;
  IProcessLauncher* Launcher = nullptr;
  IProcessMetrics* Metrics = nullptr;
  ISessionManager* Sessions = nullptr;
  ILogonSource* Logons = nullptr;
  IPortOwner* PortOwner = nullptr;
  IRegistry* Registry = nullptr;
  IVersionInfo* Versions = nullptr;
  IInventorySource* Inventory = nullptr;
  IPerfSource* Perf = nullptr;
  IRemoteSessionCounters* RemoteCounters = nullptr;
  ISecretProtector* Protector = nullptr;
  IServiceControl* Services = nullptr;
  IShareTable* Shares = nullptr;
  ICommandRunner* Commands = nullptr;
  IBrowserLauncher* Browser = nullptr;
  IInstanceLocks* Locks = nullptr;
};

// The Linux implementations that need nothing opened first. The session manager, the logon source
// and the inventory source are opened by the programs that use them and set in by main().
TPlatform SystemPlatform();

}  // namespace lmr::platform
