#include "Sinks.h"

#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace lmr::platform {
namespace {
class TStdErrSink final : public IDebugSink {
public:
  void Write(const std::string& line) override {
    std::string out = line;
    out.push_back('\n');
    std::lock_guard<std::mutex> lock(FMutex);
    fwrite(out.data(), 1, out.size(), stderr);
    fflush(stderr);
  }
private:
  std::mutex FMutex;
};

class TSyslogSink final : public IEventLogSink {
public:
  void Write(const std::string& source, int eventType, int eventId, const std::string& message) override {
    int prio = LOG_INFO;
    if (eventType == 1) prio = LOG_ERR;
    else if (eventType == 2) prio = LOG_WARNING;
    std::lock_guard<std::mutex> lock(FMutex);
    // syslog keeps the ident pointer; hold our own copy for the duration of the call.
    FIdent = source;
    openlog(FIdent.c_str(), LOG_PID | LOG_NDELAY, LOG_USER);
    syslog(prio, "[%d] %s", eventId, message.c_str());
    closelog();
  }
private:
  std::mutex FMutex;
  std::string FIdent;
};
}  // namespace

IDebugSink& StdErrDebugSink() {
  static TStdErrSink sink;
  return sink;
}

IEventLogSink& SyslogEventLogSink() {
  static TSyslogSink sink;
  return sink;
}

}  // namespace lmr::platform
