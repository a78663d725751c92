#pragma once
// Waiting on file descriptors, and what the standard input is attached to.
#include <vector>

namespace lmr::platform {

// Waits up to timeoutMs (0 = do not wait) until one of fds is readable, hung up or in error.
// ready[i] says which; returns how many are ready, 0 on time-out, -1 when the wait failed
// (a signal arrived). Descriptors below 0 are never ready.
int WaitReadable(const std::vector<int>& fds, int timeoutMs, std::vector<bool>& ready);

// True when the standard input is a terminal (someone can answer a prompt).
bool StandardInputIsTerminal();

}  // namespace lmr::platform
