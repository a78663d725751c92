#include "BrowserLauncher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

extern char** environ;

namespace lmr::platform {
namespace {
class TSystemBrowserLauncher final : public IBrowserLauncher {
public:
  int OpenAndWait(const std::string& url, std::string& error) override {
    std::vector<std::string> args;
    const char* browser = std::getenv("BROWSER");
    if (browser && *browser) {
      std::string first = browser;
      first = first.substr(0, first.find(':'));
      std::istringstream words(first);
      bool substituted = false;
      for (std::string w; words >> w;) {
        if (auto pos = w.find("%s"); pos != std::string::npos) {
          w.replace(pos, 2, url);
          substituted = true;
        }
        args.push_back(w);
      }
      if (!substituted) args.push_back(url);
    }
    if (args.empty()) args = {"xdg-open", url};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
      error = "Cannot start browser " + args[0] + ": " + std::strerror(rc);
      return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) {
        error = std::string("Cannot wait for browser: ") + std::strerror(errno);
        return -1;
      }
    }
    if (WIFEXITED(status)) {
      if (WEXITSTATUS(status) == 127) {
        error = "Cannot start browser " + args[0];
        return -1;
      }
      return WEXITSTATUS(status);
    }
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }
};
}  // namespace

IBrowserLauncher& SystemBrowserLauncher() {
  static TSystemBrowserLauncher launcher;
  return launcher;
}

}  // namespace lmr::platform
