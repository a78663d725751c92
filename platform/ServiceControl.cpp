#include "ServiceControl.h"

#include <cctype>
#include <sstream>

#include "CommandRunner.h"

namespace lmr::platform {
namespace {
constexpr int64_t kSystemctlTimeoutMs = 120000;
const char* const kProductServices[] = {"LmrWebServiceSvc", "LmrDBServiceSvc", "LmrhubSvc",
                                        "LmrWorkbenchAppModule", "LmrAdminAppModule"};
}  // namespace

std::string ProductServiceName(const std::string& name) {
  for (const char* s : kProductServices) {
    std::string canon = s;
    if (canon.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(name[i])) == std::tolower(static_cast<unsigned char>(canon[i]));
    if (same) return canon;
  }
  return "";
}

TSystemdServiceControl::TSystemdServiceControl(ICommandRunner& runner) : FRunner(runner) {}

bool TSystemdServiceControl::Show(const std::string& serviceName, std::string& loadState, std::string& activeState,
                                  int& mainPid) {
  std::string unit = ProductServiceName(serviceName);
  if (unit.empty()) return false;
  TCommandResult r = FRunner.Run(
      {"systemctl", "show", "--property=LoadState,ActiveState,MainPID", unit + ".service"}, "/", kSystemctlTimeoutMs);
  if (!r.Started || r.TimedOut || r.ExitCode != 0) return false;
  std::istringstream in(r.Output);
  mainPid = 0;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "LoadState") loadState = value;
    else if (key == "ActiveState") activeState = value;
    else if (key == "MainPID") mainPid = std::atoi(value.c_str());
  }
  return !loadState.empty() && !activeState.empty();
}

int TSystemdServiceControl::CurrentState(const std::string& serviceName) {
  std::string load, active;
  int pid = 0;
  if (!Show(serviceName, load, active, pid) || load != "loaded") return -1;
  if (active == "active" || active == "reloading") return 4;
  if (active == "inactive" || active == "failed") return 1;
  if (active == "activating") return 2;
  if (active == "deactivating") return 3;
  return -1;
}

int TSystemdServiceControl::MainPid(const std::string& serviceName) {
  std::string load, active;
  int pid = 0;
  if (!Show(serviceName, load, active, pid) || load != "loaded") return 0;
  return pid;
}

bool TSystemdServiceControl::Control(const char* verb, const std::string& serviceName, std::string& output) {
  std::string unit = ProductServiceName(serviceName);
  if (unit.empty()) {
    output = "Not a service of this product: " + serviceName;
    return false;
  }
  TCommandResult r = FRunner.Run({"systemctl", verb, unit + ".service"}, "/", kSystemctlTimeoutMs);
  output = r.Output;
  if (!r.Error.empty()) output += (output.empty() ? "" : "\n") + r.Error;
  return r.Started && !r.TimedOut && r.ExitCode == 0;
}

bool TSystemdServiceControl::Stop(const std::string& serviceName, std::string& output) {
  return Control("stop", serviceName, output);
}

bool TSystemdServiceControl::Start(const std::string& serviceName, std::string& output) {
  return Control("start", serviceName, output);
}

IServiceControl& SystemServiceControl() {
  static TSystemdServiceControl control(SystemCommandRunner());
  return control;
}

}  // namespace lmr::platform
