#include "Descriptors.h"

#include <poll.h>
#include <unistd.h>

namespace lmr::platform {

int WaitReadable(const std::vector<int>& fds, int timeoutMs, std::vector<bool>& ready) {
  std::vector<pollfd> pfds;
  pfds.reserve(fds.size());
  for (int fd : fds) pfds.push_back({fd, POLLIN, 0});  // poll skips negative descriptors
  ready.assign(fds.size(), false);
  const int n = ::poll(pfds.data(), pfds.size(), timeoutMs < 0 ? 0 : timeoutMs);
  if (n <= 0) return n < 0 ? -1 : 0;
  for (size_t i = 0; i < pfds.size(); ++i) ready[i] = (pfds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  return n;
}

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

}  // namespace lmr::platform
