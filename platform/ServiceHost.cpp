#include "ServiceHost.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace lmr::platform {
namespace {

int gWakePipe[2] = {-1, -1};

void OnStopSignal(int) {
  int saved = errno;
  char c = 'S';
  (void)!write(gWakePipe[1], &c, 1);
  errno = saved;
}

class TSignalServiceHost final : public IServiceHost {
public:
  TSignalServiceHost() {
    if (pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("Cannot create the stop pipe");
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
  }

  void WaitForQuit() override {
    while (true) {
      pollfd p{gWakePipe[0], POLLIN, 0};
      int r = poll(&p, 1, -1);
      if (r < 0 && errno == EINTR) continue;
      char c;
      ssize_t n = read(gWakePipe[0], &c, 1);
      if (n == 1) return;
      if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    }
  }

  void PostQuit() override {
    char c = 'Q';
    (void)!write(gWakePipe[1], &c, 1);
  }
};

}  // namespace

IServiceHost& SystemServiceHost() {
  static TSignalServiceHost host;
  return host;
}

bool IsDebugRunArgument(int argc, const char* const* argv) {
  return argc > 1 && argv[1] && strcasecmp(argv[1], "-DEBUG") == 0;
}

}  // namespace lmr::platform
