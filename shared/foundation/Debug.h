#pragma once
// Trace output and event-log routing shared by every program.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace lmr::platform {
class IClock;
class IDebugSink;
class IEventLogSink;
class IProcessMetrics;
class ITimeZone;
}  // namespace lmr::platform

namespace lmr {

// Event types of WriteErrorOrDiagnosticEntry.
constexpr int etError = 1;
constexpr int etWarning = 2;
constexpr int etInformation = 4;
constexpr int etDiagnostic = 0;

// Per-program trace settings; written once at start-up before worker threads exist.
struct TDebugSettings {
  bool Initialised = false;
  bool TraceOn = false;
  int ReportingLevel = 1;
  bool ReplaceLineBreaks = true;
  bool EventLogOn = false;
  bool RepeatFilterOn = true;
  int RepeatFilterTimeoutSec = 300;
  bool HideEnteringLeaving = false;
  bool MemoryChangeMode = false;
  std::string ProgramName;  // empty: the executable's file name
  std::string EventSource;  // "LmrServer" or "Lmr"
  std::vector<std::string> ExcludedMessages;  // masks
};

TDebugSettings& DebugSettings();

// Sinks and sources the trace uses; null members keep the system defaults.
struct TDebugEnvironment {
  platform::IClock* Clock = nullptr;
  platform::IDebugSink* DebugSink = nullptr;
  platform::IEventLogSink* EventLogSink = nullptr;
  platform::IProcessMetrics* Metrics = nullptr;
  platform::ITimeZone* Zone = nullptr;  // the time stamps' local time
};
void SetDebugEnvironment(const TDebugEnvironment& env);
// Back to defaults and not initialised (tests).
void ResetDebugOutput();

void InitialiseDebugOutput();
void WriteErrorOrDiagnosticEntry(const std::string& text, int eventType, int level);
void UOutputDebugString(const std::string& text, int level = 1);
std::string AddExeNameAndTimePrefix(const std::string& text);
bool IsEventMessageRepeatedTooSoon(const std::string& key);
void WriteToWindowsEventLog(const std::string& text, int eventType);
void OutputDebugText(const std::string& text);

// "routine" + separator + message + CR LF + call stack, as an error (type 1) or warning (type 2).
void ReportException(const std::string& routine, const std::exception& e, int eventType = etError,
                     const std::string& separator = " Error: ");
void ReportFailure(const std::string& routine, const std::string& message, int eventType = etError,
                   const std::string& separator = " Error: ");
// Inside a catch block that answers a failure with a default value: traces "routine: " and what was
// caught, so that no failure passes unseen, and goes on.
void TraceCaughtException(const std::string& routine, int level = 1);

// Writes "Entering: name" now and "Leaving: name" when it goes out of scope.
class TEnterLeave {
public:
  explicit TEnterLeave(std::string name);
  ~TEnterLeave();
  TEnterLeave(const TEnterLeave&) = delete;
  TEnterLeave& operator=(const TEnterLeave&) = delete;

private:
  std::string FName;
};

}  // namespace lmr
