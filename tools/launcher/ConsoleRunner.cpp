#include "ConsoleRunner.h"

#include <exception>

namespace lmr {

int RunConsoleRunner(platform::IBrowserLauncher& launcher, const std::string& address, std::string& message) {
  try {
    std::string error;
    int rc = launcher.OpenAndWait(address, error);
    if (rc < 0) {
      message = error;
      return 1;
    }
    return rc;
  } catch (const std::exception& e) {
    message = std::string("Exception: ") + e.what();
    return 1;
  }
}

}  // namespace lmr
