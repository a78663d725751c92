#include "AdminSetupFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "SpecialFolders.h"

namespace lmr {

using namespace setup;

TAdminSetupPaths TAdminSetupPaths::ForThisMachine(const std::string& programFolder) {
  TAdminSetupPaths p;
  p.ProgramFolder = programFolder;
  p.ServerDataFolder = JoinPath(platform::CommonAppDataFolder(), "Lumarel/LmrData");
  p.LocalAppDataFolder = JoinPath(platform::UserDataFolder(), "Lumarel");
  p.AgentInstallFolder = "/opt/lumarel/bin";
  return p;
}

namespace setup {

bool FolderExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace setup
}  // namespace lmr
