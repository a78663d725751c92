#include "CrashReport.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace lmr {

namespace {

char gReportPath[4096];

void WriteText(int fd, const char* text) {
  const size_t len = std::strlen(text);
  if (::write(fd, text, len) < 0) return;
}

// Only async-signal-safe calls (backtrace was warmed up when the handler was installed).
void OnFatalSignal(int sig) {
  const int fd = ::open(gReportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    char line[64] = "Fatal signal ";
    char digits[12];
    int n = sig, i = 0;
    do {
      digits[i++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n > 0 && i < 11);
    size_t pos = std::strlen(line);
    while (i > 0) line[pos++] = digits[--i];
    line[pos++] = '\r';
    line[pos++] = '\n';
    line[pos] = '\0';
    WriteText(fd, line);
    WriteText(fd, "\r\nCall stack:\r\n");
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void InstallCrashReportHandler(const std::string& reportPath) {
  std::strncpy(gReportPath, reportPath.c_str(), sizeof gReportPath - 1);
  void* warm[1];
  backtrace(warm, 1);
  struct sigaction sa {};
  sa.sa_handler = OnFatalSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace lmr
