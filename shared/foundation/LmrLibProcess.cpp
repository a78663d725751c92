#include "LmrLibProcess.h"

#include <exception>

#include "CommandRunner.h"
#include "Debug.h"
#include "LmrLib.h"
#include "ProcessTable.h"
#include "ServiceControl.h"
#include "SpecialFolders.h"
#include "SystemInfo.h"

namespace lmr {
namespace {

std::string WithoutExe(const std::string& name) {
  return text::EndsText(".exe", name) && name.size() > 4 ? name.substr(0, name.size() - 4) : name;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

}  // namespace

bool RunCommandAndCaptureOutput(platform::ICommandRunner& runner, const std::vector<std::string>& argv,
                                const std::string& workingFolder, std::string& output, int64_t timeoutMs) {
  try {
    platform::TCommandResult r = runner.Run(argv, workingFolder, timeoutMs);
    output = r.Output;
    if (!r.Started || r.TimedOut) {
      ReportFailure("RunCommandAndCaptureOutput", r.Error, etWarning);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    ReportException("RunCommandAndCaptureOutput", e, etWarning);
    return false;
  }
}

std::vector<std::string> FindProcessesByMask(const platform::IProcessTable& processes, const std::string& fileMask) {
  std::vector<std::string> list;
  try {
    for (const auto& p : processes.List())
      if (MatchesMaskOrText(p.Name, fileMask)) list.push_back(p.Name + "," + std::to_string(p.Pid));
  } catch (const std::exception& e) {
    ReportException("FindProcessesByMask", e, etWarning);
  }
  return list;
}

bool KillProcessByName(platform::IProcessTable& processes, const std::string& exeName,
                       const std::string& expectedPath) {
  bool ok = true;
  try {
    const std::string name = WithoutExe(exeName);
    const std::string ownFolder = FolderOf(platform::ExecutablePath());
    for (const auto& p : processes.List()) {
      if (!text::SameText(p.Name, name) && !text::SameText(p.Name, exeName)) continue;
      const std::string expected = expectedPath.empty() ? ownFolder + "/" + p.Name : expectedPath;
      if (p.ExePath.empty() || p.ExePath != expected) {
        WriteErrorOrDiagnosticEntry("KillProcessByName: process " + std::to_string(p.Pid) + " (" +
                                        (p.ExePath.empty() ? p.Name : p.ExePath) + ") is not " + expected +
                                        " and was left running",
                                    etWarning, 1);
        continue;
      }
      std::string error;
      if (!processes.Terminate(p.Pid, error)) {
        ok = false;
        ReportFailure("KillProcessByName", "process " + std::to_string(p.Pid) + ": " + error, etWarning);
      }
    }
  } catch (const std::exception& e) {
    ReportException("KillProcessByName", e, etWarning);
    return false;
  }
  return ok;
}

int GetServiceCurrentState(platform::IServiceControl& services, const platform::ISystemInfo& system,
                           const std::string& machineName, const std::string& serviceName) {
  if (!machineName.empty() && machineName != "." && !text::SameText(machineName, "localhost") &&
      !text::SameText(machineName, system.ComputerName()))
    return -1;  // remote service managers are not reachable
  return GetServiceCurrentState(services, serviceName);
}

int GetServiceCurrentState(platform::IServiceControl& services, const std::string& serviceName) {
  try {
    return services.CurrentState(serviceName);
  } catch (...) {
    TraceCaughtException("GetServiceCurrentState");
    return -1;
  }
}

std::string ServiceStateToString(int state) {
  switch (state) {
    case 1: return "SERVICE_STOPPED";
    case 2: return "SERVICE_START_PENDING";
    case 3: return "SERVICE_STOP_PENDING";
    case 4: return "SERVICE_RUNNING";
    case 5: return "SERVICE_CONTINUE_PENDING";
    case 6: return "SERVICE_PAUSE_PENDING";
    case 7: return "SERVICE_PAUSED";
    default: return "Unknown";
  }
}

int GetServiceProcessID(platform::IServiceControl& services, const std::string& serviceName) {
  try {
    return services.MainPid(serviceName);
  } catch (...) {
    TraceCaughtException("GetServiceProcessID");
    return 0;
  }
}

void RestartServiceKillingProcess(platform::IServiceControl& services, platform::IProcessTable& processes,
                                  const std::string& serviceName, const std::string& exeName,
                                  const std::string& expectedPath) {
  std::string output;
  try {
    services.Stop(serviceName, output);
  } catch (const std::exception& e) {
    output = e.what();
  }
  UOutputDebugString("net stop " + serviceName + ": " + output);
  if (KillProcessByName(processes, exeName, expectedPath))
    UOutputDebugString("Process " + exeName + " has been stopped.");
  else
    UOutputDebugString("Process " + exeName + " has NOT been stopped.");
  output.clear();
  try {
    services.Start(serviceName, output);
  } catch (const std::exception& e) {
    output = e.what();
  }
  UOutputDebugString("net start " + serviceName + ": " + output);
}

}  // namespace lmr
