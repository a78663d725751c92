#pragma once
// File helpers of the set-up page: whole-file writes, reads and the folders the page works in.
#include <string>
#include <sys/types.h>

#include "LmrLibFiles.h"

namespace lmr {

// Folders of the administration application on this machine.
struct TAdminSetupPaths {
  std::string ProgramFolder;       // templates, ServerConfig.json, SSL files
  std::string ServerDataFolder;    // <common app data>/Lumarel/LmrData
  std::string LocalAppDataFolder;  // <user data>/Lumarel
  std::string AgentInstallFolder;  // where the endpoint agent installs itself on this machine
  // The machine's folders; the agent's is the prefix its installation script uses.
  static TAdminSetupPaths ForThisMachine(const std::string& programFolder);
};

namespace setup {

using lmr::JoinPath;  // folder + "/" + name (LmrLibFiles.h)
using lmr::FileExists;  // a regular file (LmrLibFiles.h)
bool FolderExists(const std::string& path);
// False when the file cannot be read (ReadFileWhole without the reason).
inline bool ReadFileBytes(const std::string& path, std::string& bytes) {
  std::string error;
  return ReadFileWhole(path, bytes, error);
}
using lmr::WriteFileWhole;  // whole-file writes (LmrLibFiles.h)

}  // namespace setup

}  // namespace lmr
