#include "CrashReporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "SpecialFolders.h"

namespace lmr::platform {

namespace {

char gReportPath[4096];
char gProgram[256];
alignas(16) char gAltStack[64 * 1024];

void WriteText(int fd, const char* text) {
  const size_t len = std::strlen(text);
  if (::write(fd, text, len) < 0) return;
}

// Decimal text of a non-negative number into buf (at least 21 bytes).
const char* Digits(long long n, char* buf) {
  char tmp[24];
  int i = 0;
  if (n < 0) n = 0;
  do {
    tmp[i++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && i < 23);
  int j = 0;
  while (i > 0) buf[j++] = tmp[--i];
  buf[j] = '\0';
  return buf;
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// Only async-signal-safe calls (backtrace was warmed up when the handler was installed).
void OnFatalSignal(int sig) {
  const int fd = ::open(gReportPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    char num[24];
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    WriteText(fd, "Fatal signal ");
    WriteText(fd, Digits(sig, num));
    WriteText(fd, " (");
    WriteText(fd, SignalName(sig));
    WriteText(fd, ") in ");
    WriteText(fd, gProgram);
    WriteText(fd, " PID ");
    WriteText(fd, Digits(getpid(), num));
    WriteText(fd, " at UTC epoch second ");
    WriteText(fd, Digits(now.tv_sec, num));
    WriteText(fd, "\r\n\r\nCall stack:\r\n");
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, fd);
    WriteText(fd, "\r\n");
    ::close(fd);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void InstallCrashReporter(const std::string& reportPath) {
  std::strncpy(gReportPath, reportPath.c_str(), sizeof gReportPath - 1);
  const std::string exe = std::filesystem::path(ExecutablePath()).filename().string();
  std::strncpy(gProgram, exe.c_str(), sizeof gProgram - 1);
  void* warm[1];
  backtrace(warm, 1);
  stack_t alt{};
  alt.ss_sp = gAltStack;
  alt.ss_size = sizeof gAltStack;
  sigaltstack(&alt, nullptr);
  struct sigaction sa {};
  sa.sa_handler = OnFatalSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &sa, nullptr);
}

std::string CrashReportPathBesideProgram(const std::string& fileName) {
  const std::filesystem::path exe = ExecutablePath();
  std::error_code ec;
  return ((exe.empty() ? std::filesystem::current_path(ec) : exe.parent_path()) / fileName).string();
}

}  // namespace lmr::platform
