#include "ProcessTable.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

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

// Fields of /proc/<pid>/stat after the command name: index 0 is the state (field 3).
bool ReadStatFields(int64_t pid, std::vector<std::string>& fields) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!in || !std::getline(in, text)) return false;
  auto close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(text.substr(close + 1));
  fields.clear();
  for (std::string f; rest >> f;) fields.push_back(f);
  return fields.size() > 19;
}

int64_t BootTimeSec() {
  std::ifstream in("/proc/stat");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("btime ", 0) == 0) return std::atoll(line.c_str() + 6);
  return 0;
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

  uint32_t CurrentUid() const override { return EffectiveUserId(); }
  int CurrentPid() const override { return OwnProcessId(); }

  // Parent from /proc/<pid>/stat, creation from its start tick and the boot time.
  int64_t ParentPid(int64_t pid) const override {
    std::vector<std::string> f;
    return pid > 0 && ReadStatFields(pid, f) ? std::atoll(f[1].c_str()) : 0;
  }

  std::vector<int64_t> ChildPids(int64_t pid) const override {
    std::vector<int64_t> out;
    if (pid <= 0) return out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = e.path().filename().string();
      char* end = nullptr;
      long long child = std::strtoll(name.c_str(), &end, 10);
      if (!end || *end || child <= 0) continue;
      std::vector<std::string> f;
      if (ReadStatFields(child, f) && std::atoll(f[1].c_str()) == pid) out.push_back(child);
    }
    return out;
  }

  bool CanOpen(int64_t pid) const override {
    std::vector<std::string> f;
    return pid > 0 && ReadStatFields(pid, f);
  }

  int64_t CreationTimeUtcMs(int64_t pid) const override {
    std::vector<std::string> f;
    if (pid <= 0 || !ReadStatFields(pid, f)) return 0;
    long ticks = sysconf(_SC_CLK_TCK);
    int64_t boot = BootTimeSec();
    if (ticks <= 0 || boot <= 0) return 0;
    int64_t start = std::atoll(f[19].c_str());  // field 22: start time in clock ticks after boot
    return boot * 1000 + start * 1000 / ticks;
  }
};

}  // namespace

IProcessTable& SystemProcessTable() {
  static TSystemProcessTable table;
  return table;
}

int OwnProcessId() { return static_cast<int>(::getpid()); }

uint32_t EffectiveUserId() { return static_cast<uint32_t>(::geteuid()); }

}  // namespace lmr::platform
