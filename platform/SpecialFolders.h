#pragma once
#include <string>

namespace lmr::platform {

// Common application data: $LMR_COMMON_APPDATA when set, else /var/lib.
std::string CommonAppDataFolder();
// Per-user local data: $XDG_DATA_HOME when set, else ~/.local/share (empty when no home is known).
std::string UserDataFolder();
// The user's private runtime folder: $XDG_RUNTIME_DIR when set, else empty.
std::string UserRuntimeFolder();
// Full path of the running program's own file (empty when unreadable).
std::string ExecutablePath();

}  // namespace lmr::platform
