#pragma once
// Writes entries to the event log ("Lumarel" log, sources "Lmr" and "LmrServer").
#include <string>

namespace lmr::platform {
class IDebugSink;
class IEventLogSink;
}  // namespace lmr::platform

namespace lmr {

constexpr const char* LmrEventLogName = "Lumarel";
constexpr const char* LmrEventSourceAgent = "Lmr";
constexpr const char* LmrEventSourceServer = "LmrServer";

class TLmrEventLogHelper {
public:
  // Null sinks use syslog and standard error.
  explicit TLmrEventLogHelper(platform::IEventLogSink* eventLog = nullptr, platform::IDebugSink* debug = nullptr);

  void WriteInfo(const std::string& AEventSource, const std::string& AMessage);
  void WriteWarning(const std::string& AEventSource, const std::string& AMessage);
  void WriteError(const std::string& AEventSource, const std::string& AMessage);

  // There is no message-file registry here: syslog prints the message itself.
  void AddEventSourceMessageFileToRegistry(const std::string& PEventLogName, const std::string& PSource,
                                           const std::string& PMessageFilePath);
  bool CheckEventSourceMessageFileInRegistry(const std::string& PEventLogName, const std::string& PSource,
                                             const std::string& PMessageFilePath);
  void TestWindowsEventLog(const std::string& AEventSource);

private:
  void Write(const std::string& source, int eventType, int eventId, const std::string& message);
  platform::IEventLogSink* FEventLog;
  platform::IDebugSink* FDebug;
};

}  // namespace lmr
