#pragma once
#include <string>

namespace lmr::platform {

// What a service program's main thread waits on: a quit posted by the program itself or the
// service manager's stop request (SIGTERM, or SIGINT at a console).
class IServiceHost {
public:
  virtual ~IServiceHost() = default;
  // Blocks until a quit was posted or a stop signal arrived; each quit ends one wait.
  virtual void WaitForQuit() = 0;
  virtual void PostQuit() = 0;
};

// SIGTERM/SIGINT handlers are installed the first time it is used; the handler only writes to a pipe.
IServiceHost& SystemServiceHost();

// True when the first argument asks for the foreground debug run ("-DEBUG", any case).
bool IsDebugRunArgument(int argc, const char* const* argv);

}  // namespace lmr::platform
