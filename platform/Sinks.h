#pragma once
#include <string>

namespace lmr::platform {

// Where trace lines go (the journal under systemd).
class IDebugSink {
public:
  virtual ~IDebugSink() = default;
  virtual void Write(const std::string& line) = 0;
};

// Event-log entries: type 1 error, 2 warning, 4 information.
class IEventLogSink {
public:
  virtual ~IEventLogSink() = default;
  virtual void Write(const std::string& source, int eventType, int eventId, const std::string& message) = 0;
};

IDebugSink& StdErrDebugSink();
IEventLogSink& SyslogEventLogSink();

}  // namespace lmr::platform
