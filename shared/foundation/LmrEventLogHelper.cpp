#include "LmrEventLogHelper.h"

#include "Sinks.h"

namespace lmr {

TLmrEventLogHelper::TLmrEventLogHelper(platform::IEventLogSink* eventLog, platform::IDebugSink* debug)
    : FEventLog(eventLog ? eventLog : &platform::SyslogEventLogSink()),
      FDebug(debug ? debug : &platform::StdErrDebugSink()) {}

void TLmrEventLogHelper::Write(const std::string& source, int eventType, int eventId, const std::string& message) {
  if (source != LmrEventSourceAgent && source != LmrEventSourceServer)
    FDebug->Write("Using unrecognised Lmr event source: " + source);
  FEventLog->Write(source, eventType, eventId, message);
}

void TLmrEventLogHelper::WriteInfo(const std::string& AEventSource, const std::string& AMessage) {
  Write(AEventSource, 4, 2, AMessage);
}
void TLmrEventLogHelper::WriteWarning(const std::string& AEventSource, const std::string& AMessage) {
  Write(AEventSource, 2, 3, AMessage);
}
void TLmrEventLogHelper::WriteError(const std::string& AEventSource, const std::string& AMessage) {
  Write(AEventSource, 1, 4, AMessage);
}

void TLmrEventLogHelper::AddEventSourceMessageFileToRegistry(const std::string&, const std::string&,
                                                             const std::string&) {}

bool TLmrEventLogHelper::CheckEventSourceMessageFileInRegistry(const std::string&, const std::string&,
                                                               const std::string& PMessageFilePath) {
  return !PMessageFilePath.empty();
}

void TLmrEventLogHelper::TestWindowsEventLog(const std::string& AEventSource) {
  WriteInfo(AEventSource, "Info Test");
  WriteWarning(AEventSource, "Warning Test");
  WriteError(AEventSource, "Error Test");
}

}  // namespace lmr
