#pragma once
// General routines for commands, processes and the product's services.
#include <cstdint>
#include <string>
#include <vector>

namespace lmr::platform {
class ICommandRunner;
class IProcessTable;
class IServiceControl;
class ISystemInfo;
}  // namespace lmr::platform

namespace lmr {

constexpr int64_t kDefaultCommandTimeoutMs = 5 * 60 * 1000;

// Runs the program (argument vector, no shell) in the working folder with standard output and error
// joined into the output. A program that outlives the time-out is killed and reported; false then,
// and when it could not be started.
bool RunCommandAndCaptureOutput(platform::ICommandRunner& runner, const std::vector<std::string>& argv,
                                const std::string& workingFolder, std::string& output,
                                int64_t timeoutMs = kDefaultCommandTimeoutMs);

// "name,pid" for every process whose executable file name matches the mask.
std::vector<std::string> FindProcessesByMask(const platform::IProcessTable& processes, const std::string& fileMask);

// Ends every process whose executable file name equals the name (ignoring case; a ".exe" ending is
// ignored) and whose executable is the expected binary: expectedPath, or when empty the file of that
// name beside the running program. Other processes of that name are left alone and reported.
// True when none was found or every kill succeeded.
bool KillProcessByName(platform::IProcessTable& processes, const std::string& exeName,
                       const std::string& expectedPath = "");

// Current state number of a product service on this machine; -1 when it cannot be queried.
int GetServiceCurrentState(platform::IServiceControl& services, const std::string& serviceName);
// The same on the named machine: empty, ".", "localhost" or this computer's name (from system) is this
// machine; any other gives -1 (remote service managers are not reachable).
int GetServiceCurrentState(platform::IServiceControl& services, const platform::ISystemInfo& system,
                           const std::string& machineName, const std::string& serviceName);
std::string ServiceStateToString(int state);
int GetServiceProcessID(platform::IServiceControl& services, const std::string& serviceName);
// Stops the service, kills its leftover process, starts it again; writes the outcome to the trace.
void RestartServiceKillingProcess(platform::IServiceControl& services, platform::IProcessTable& processes,
                                  const std::string& serviceName, const std::string& exeName,
                                  const std::string& expectedPath = "");

}  // namespace lmr
