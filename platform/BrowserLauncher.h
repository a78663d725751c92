#pragma once
#include <string>

namespace lmr::platform {

// Opens an address in the user's browser and waits for that browser process to end.
class IBrowserLauncher {
public:
  virtual ~IBrowserLauncher() = default;
  // Returns the browser's exit code, or -1 with error set when it could not be started.
  virtual int OpenAndWait(const std::string& url, std::string& error) = 0;
};

// $BROWSER (first entry of a ':' list, "%s" replaced by the address, else the address appended),
// otherwise xdg-open. Started with an argument vector, never through a shell.
IBrowserLauncher& SystemBrowserLauncher();

}  // namespace lmr::platform
