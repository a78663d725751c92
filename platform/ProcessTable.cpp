#include "ProcessTable.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace lmr::platform {
namespace {

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ReadUid(int pid, uint32_t& uid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);) {
    if (line.rfind("Uid:", 0) == 0) {
      uid = static_cast<uint32_t>(std::strtoul(line.c_str() + 4, nullptr, 10));
      return true;
    }
  }
  return false;
}

class TSystemProcessTable final : public IProcessTable {
public:
  std::vector<TProcessEntry> List() const override {
    std::vector<TProcessEntry> list;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = e.path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      TProcessEntry p;
      p.Pid = std::stoi(name);
      if (!ReadUid(p.Pid, p.Uid)) continue;  // ended meanwhile
      char buf[4096];
      ssize_t n = readlink((e.path().string() + "/exe").c_str(), buf, sizeof(buf) - 1);
      if (n > 0) {
        p.ExePath.assign(buf, static_cast<size_t>(n));
        const std::string deleted = " (deleted)";
        if (p.ExePath.size() > deleted.size() &&
            p.ExePath.compare(p.ExePath.size() - deleted.size(), deleted.size(), deleted) == 0)
          p.ExePath.erase(p.ExePath.size() - deleted.size());
        p.Name = BaseName(p.ExePath);
      } else {
        std::ifstream cmd(e.path().string() + "/cmdline");
        std::string argv0;
        std::getline(cmd, argv0, '\0');
        if (argv0.empty()) continue;  // kernel thread
        p.Name = BaseName(argv0);
      }
      list.push_back(std::move(p));
    }
    return list;
  }

  bool ProcessOwner(int pid, std::string& user, std::string& domain) const override {
    uint32_t uid = 0;
    if (pid <= 0 || !ReadUid(pid, uid)) return false;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found) return false;
    user = found->pw_name;
    char host[256] = {};
    gethostname(host, sizeof(host) - 1);
    domain = host;
    size_t dot = domain.find('.');
    if (dot != std::string::npos) domain.erase(dot);
    return true;
  }

  bool Terminate(int pid, std::string& error) override {
    if (pid <= 0) {
      error = "Invalid process ID";
      return false;
    }
    if (kill(pid, SIGKILL) != 0) {
      error = std::strerror(errno);
      return false;
    }
    return true;
  }

  uint32_t CurrentUid() const override { return static_cast<uint32_t>(geteuid()); }
};

}  // namespace

IProcessTable& SystemProcessTable() {
  static TSystemProcessTable table;
  return table;
}

}  // namespace lmr::platform
