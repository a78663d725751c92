#include <cstdio>

#include "ConsoleRunner.h"

int main() {
  std::string message;
  int rc = lmr::RunConsoleRunner(lmr::platform::SystemBrowserLauncher(), lmr::AdminAppLocalAddress, message);
  if (!message.empty()) printf("%s\n", message.c_str());
  return rc;
}
