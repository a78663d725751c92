#include "ProcessMetrics.h"

#include <dirent.h>
#include <execinfo.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lmr::platform {
namespace {
class TSystemProcessMetrics final : public IProcessMetrics {
public:
  int64_t MemoryBytes() const override {
    std::ifstream f("/proc/self/statm");
    int64_t pages = 0;
    if (!(f >> pages)) return 0;
    return pages * sysconf(_SC_PAGESIZE);
  }

  int32_t HandleCount() const override {
    DIR* d = opendir("/proc/self/fd");
    if (!d) return 0;
    int32_t n = 0;
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') ++n;
    }
    closedir(d);
    return n > 0 ? n - 1 : 0;  // the directory handle itself
  }

  bool CpuTimes(int pid, int64_t& kernel100ns, int64_t& user100ns) const override {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto close = content.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(content.substr(close + 2));
    std::string field;
    // Fields after the command: state(3) ... utime(14) stime(15).
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15; ++i) {
      if (!(rest >> field)) return false;
      if (i == 14) utime = std::atoll(field.c_str());
      if (i == 15) stime = std::atoll(field.c_str());
    }
    long hz = sysconf(_SC_CLK_TCK);
    if (hz <= 0) hz = 100;
    user100ns = utime * (10000000LL / hz);
    kernel100ns = stime * (10000000LL / hz);
    return true;
  }

  int CurrentPid() const override { return static_cast<int>(getpid()); }

  uint64_t CurrentThreadId() const override { return static_cast<uint64_t>(syscall(SYS_gettid)); }

  std::string ProgramName() const override {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return "";
    std::string path(buf, static_cast<size_t>(n));
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }

  std::string AccountName() const override {
    struct passwd pw{};
    struct passwd* res = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof(buf), &res) == 0 && res) return pw.pw_name;
    return std::to_string(getuid());
  }
};
}  // namespace

IProcessMetrics& SystemProcessMetrics() {
  static TSystemProcessMetrics m;
  return m;
}

std::string CurrentCallStack() {
  void* frames[48];
  int n = backtrace(frames, 48);
  char** syms = backtrace_symbols(frames, n);
  std::string out;
  for (int i = 1; i < n; ++i) {
    if (!out.empty()) out += "\r\n";
    out += syms ? syms[i] : "?";
  }
  free(syms);
  return out;
}

}  // namespace lmr::platform
