#pragma once
#include <string>
#include <vector>

#include "SessionManager.h"

namespace lmr::platform {

struct TLaunchResult {
  int Pid = 0;          // 0 when the program could not be started
  int ExitCode = 0;     // when waited for: the exit status (128 + signal when killed)
  int Error = 0;        // errno of the failed step
  std::string ErrorText;  // the failed step and its system error text; empty on success
};

// Starts a program as the user of a login session, in a new process session, with that
// user's environment (HOME, USER, LOGNAME, SHELL, PATH, XDG_RUNTIME_DIR, XDG_SESSION_ID and
// DISPLAY or WAYLAND_DISPLAY). No shell: the program gets exactly `args` after argv[0].
class IProcessLauncher {
public:
  virtual ~IProcessLauncher() = default;
  virtual TLaunchResult LaunchAsSessionUser(const TUserSession& session, const std::string& program,
                                            const std::vector<std::string>& args,
                                            const std::string& workingDir, bool wait) = 0;
};

// The Linux launcher. Without waiting, the program is detached (its parent exits at once),
// so no zombie is left behind for the caller to reap.
class TUnixProcessLauncher final : public IProcessLauncher {
public:
  TLaunchResult LaunchAsSessionUser(const TUserSession& session, const std::string& program,
                                    const std::vector<std::string>& args, const std::string& workingDir,
                                    bool wait) override;
};

IProcessLauncher& SystemProcessLauncher();

}  // namespace lmr::platform
