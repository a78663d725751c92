#include "Debug.h"
#include "CrashReportEntry.h"
#include "DebugEntryFilter.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "Clock.h"
#include "CpuUsage.h"
#include "LmrEventLogHelper.h"
#include "LmrMask.h"
#include "ProcessMetrics.h"
#include "Sinks.h"
#include "TimeZone.h"

namespace lmr {
namespace {

struct TDebugState {
  TDebugEnvironment Env;
  std::mutex RepeatMutex;
  std::map<std::string, int64_t> RepeatTable;  // key -> UTC ms of first logging
  std::mutex CpuMutex;  // trace lines of every thread read the one counter
  std::unique_ptr<TCpuUsageCounter> Cpu;
  std::atomic<int64_t> MemAtInit{0};
  std::atomic<int64_t> MemPrevious{0};
};

TDebugState& State() {
  static TDebugState s;
  return s;
}

platform::IClock& Clock() { return State().Env.Clock ? *State().Env.Clock : platform::SystemClock(); }
platform::IDebugSink& Sink() {
  return State().Env.DebugSink ? *State().Env.DebugSink : platform::StdErrDebugSink();
}
platform::ITimeZone& Zone() { return State().Env.Zone ? *State().Env.Zone : platform::SystemTimeZone(); }
platform::IProcessMetrics& Metrics() {
  return State().Env.Metrics ? *State().Env.Metrics : platform::SystemProcessMetrics();
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
}

bool IsEnterLeaveText(const std::string& text) {
  return text.find("Entering: ") != std::string::npos || text.find("Leaving: ") != std::string::npos ||
         text.find("Waypoint") != std::string::npos;
}

std::string ProgramName() {
  const auto& name = DebugSettings().ProgramName;
  return name.empty() ? Metrics().ProgramName() : name;
}

}  // namespace

TDebugSettings& DebugSettings() {
  static TDebugSettings s;
  return s;
}

void SetDebugEnvironment(const TDebugEnvironment& env) { State().Env = env; }

void ResetDebugOutput() {
  auto& st = State();
  st.Env = TDebugEnvironment{};
  {
    std::lock_guard<std::mutex> lock(st.RepeatMutex);
    st.RepeatTable.clear();
  }
  {
    std::lock_guard<std::mutex> lock(st.CpuMutex);
    st.Cpu.reset();
  }
  st.MemAtInit = 0;
  st.MemPrevious = 0;
  DebugSettings() = TDebugSettings{};
}

void InitialiseDebugOutput() {
  auto& st = State();
  {
    std::lock_guard<std::mutex> lock(st.RepeatMutex);
    st.RepeatTable.clear();
  }
  {
    std::lock_guard<std::mutex> lock(st.CpuMutex);
    st.Cpu = CreateProcessCpuUsageCounter(Metrics().CurrentPid(), 25, 3, Metrics(), Clock());
    if (st.Cpu) GetProcessCpuUsage(*st.Cpu);
  }
  st.MemAtInit = Metrics().MemoryBytes();
  st.MemPrevious = st.MemAtInit.load();
  DebugSettings().Initialised = true;
}

std::string AddExeNameAndTimePrefix(const std::string& text) {
  int64_t ms = Clock().NowUtcMs();
  const int64_t utc = ms / 1000;
  const auto local = std::chrono::sys_seconds{std::chrono::seconds{utc + Zone().OffsetAtUtcSeconds(utc)}};
  const auto day = std::chrono::floor<std::chrono::days>(local);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss<std::chrono::seconds> tod{local - day};
  char buf[64];
  snprintf(buf, sizeof(buf), "%04d-%02u-%02u-%02d-%02d-%02d-%03d", static_cast<int>(ymd.year()),
           static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(tod.hours().count()),
           static_cast<int>(tod.minutes().count()), static_cast<int>(tod.seconds().count()), static_cast<int>(ms % 1000));
  return ProgramName() + " - " + buf + " - " + text;
}

void OutputDebugText(const std::string& text) {
  try {
    Sink().Write(text);
  } catch (...) {
    // The trace sink itself failed: there is nowhere left to report it.
  }
}

bool IsEventMessageRepeatedTooSoon(const std::string& key) {
  try {
    auto& st = State();
    int64_t now = Clock().NowUtcMs();
    int64_t limit = now - static_cast<int64_t>(DebugSettings().RepeatFilterTimeoutSec) * 1000;
    std::lock_guard<std::mutex> lock(st.RepeatMutex);
    for (auto it = st.RepeatTable.begin(); it != st.RepeatTable.end();) {
      if (it->second < limit) it = st.RepeatTable.erase(it);
      else ++it;
    }
    if (st.RepeatTable.count(key)) return true;
    st.RepeatTable.emplace(key, now);
    return false;
  } catch (const std::exception& e) {
    OutputDebugText(std::string("IsEventMessageRepeatedTooSoon: ") + e.what());
    return false;
  }
}

void WriteToWindowsEventLog(const std::string& text, int eventType) {
  try {
    for (const auto& mask : DebugSettings().ExcludedMessages)
      if (MatchesMaskOrText(text, mask)) return;
    TLmrEventLogHelper helper(State().Env.EventLogSink, State().Env.DebugSink);
    const std::string& source = DebugSettings().EventSource;
    switch (eventType) {
      case etInformation: helper.WriteInfo(source, text); break;
      case etWarning: helper.WriteWarning(source, text); break;
      case etError: helper.WriteError(source, text); break;
      default: break;
    }
  } catch (const std::exception& e) {
    OutputDebugText(std::string("WriteToWindowsEventLog: ") + e.what());
  }
}

void UOutputDebugString(const std::string& text, int level) {
  try {
    const auto& cfg = DebugSettings();
    if (!cfg.Initialised) {
      if (cfg.HideEnteringLeaving && IsEnterLeaveText(text)) return;
      OutputDebugText(text);
      return;
    }
    // With the trace off nothing is printed, so the memory reading is skipped too.
    if (!cfg.TraceOn) return;
    auto& st = State();
    int64_t mem = Metrics().MemoryBytes();
    int64_t prev = st.MemPrevious.exchange(mem);
    if (Trim(text).empty() || level > cfg.ReportingLevel) return;
    if (cfg.MemoryChangeMode) {
      if (mem == prev) return;
    } else if (cfg.HideEnteringLeaving && IsEnterLeaveText(text)) {
      return;
    }
    int32_t handles = Metrics().HandleCount();
    float cpu = 0.0f;
    {
      std::lock_guard<std::mutex> lock(st.CpuMutex);
      if (st.Cpu) cpu = GetProcessCpuUsage(*st.Cpu);
    }
    int64_t diff = mem - prev;
    std::string diffText = diff > 0 ? "+" + std::to_string(diff) : diff < 0 ? std::to_string(diff) : "0";
    char cpuText[32];
    snprintf(cpuText, sizeof(cpuText), "%3.2f", static_cast<double>(cpu));
    std::string line = AddExeNameAndTimePrefix(text) + " Thread:" + std::to_string(Metrics().CurrentThreadId()) +
                       " MemSize: " + std::to_string(mem) + "(" + diffText + ":" + std::to_string(mem - st.MemAtInit) +
                       ") CPU: " + cpuText + "% HandleCount: " + std::to_string(handles);
    OutputDebugText(line);
  } catch (const std::exception& e) {
    OutputDebugText(std::string("UOutputDebugString: ") + e.what());
  }
}

bool DiagnosticEntryWanted(int eventType, int level) {
  const auto& cfg = DebugSettings();
  if (!cfg.Initialised) return true;
  const bool toLog = eventType == etError || eventType == etWarning || eventType == etInformation;
  return (cfg.TraceOn && level <= cfg.ReportingLevel) || (cfg.EventLogOn && toLog);
}

void WriteErrorOrDiagnosticEntry(const std::string& text, int eventType, int level) {
  if (!DiagnosticEntryWanted(eventType, level)) return;
  try {
    if (Trim(text).empty()) return;
    std::string key = text;
    auto cr = text.find('\r');
    if (cr != std::string::npos) key = text.substr(0, cr + 1);
    std::string msg = text;
    const auto& cfg = DebugSettings();
    if (cfg.ReplaceLineBreaks) {
      ReplaceAll(msg, "\r\n", "|");
      ReplaceAll(msg, "\r", "|");
      ReplaceAll(msg, "\n", "|");
      ReplaceAll(msg, std::string(1, '\0'), "|");
    }
    bool toLog = eventType == etError || eventType == etWarning || eventType == etInformation;
    if (cfg.Initialised) {
      if (cfg.TraceOn && level <= cfg.ReportingLevel) UOutputDebugString(msg, 1);
      if (cfg.EventLogOn && toLog) {
        if (cfg.RepeatFilterOn && IsEventMessageRepeatedTooSoon(key))
          UOutputDebugString("Event log message repeated too soon: " + msg, 1);
        else
          WriteToWindowsEventLog(AddExeNameAndTimePrefix(msg), eventType);
      }
    } else {
      UOutputDebugString(msg, level);
      if (toLog) WriteToWindowsEventLog(AddExeNameAndTimePrefix(msg), eventType);
    }
  } catch (const std::exception& e) {
    OutputDebugText(std::string("WriteErrorOrDiagnosticEntry: ") + e.what());
  }
}

void ReportFailure(const std::string& routine, const std::string& message, int eventType,
                   const std::string& separator) {
  WriteErrorOrDiagnosticEntry(routine + separator + message + "\r\n" + platform::CurrentCallStack(), eventType, 1);
}

void ReportException(const std::string& routine, const std::exception& e, int eventType,
                     const std::string& separator) {
  ReportFailure(routine, e.what(), eventType, separator);
}

void TraceCaughtException(const std::string& routine, int level) {
  std::string what = "unknown exception";
  try {
    throw;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  UOutputDebugString(routine + ": " + what, level);
}

TEnterLeave::TEnterLeave(std::string name) : FName(std::move(name)) { UOutputDebugString("Entering: " + FName, 1); }
TEnterLeave::~TEnterLeave() { UOutputDebugString("Leaving: " + FName, 1); }

void WriteCrashReportEntry(const std::string& reportText) {
  try {
    std::string msg = "madExcept caught Error: \r\n" + reportText;
    const auto& cfg = DebugSettings();
    if (cfg.ReplaceLineBreaks) {
      ReplaceAll(msg, "\r\n", "|");
      ReplaceAll(msg, "\r", "|");
      ReplaceAll(msg, "\n", "|");
      ReplaceAll(msg, std::string(1, '\0'), "|");
    }
    if (!cfg.Initialised || cfg.TraceOn) UOutputDebugString(msg, 1);
    if (!cfg.Initialised || cfg.EventLogOn) WriteToWindowsEventLog(AddExeNameAndTimePrefix(msg), etError);
  } catch (const std::exception& e) {
    OutputDebugText(std::string("WriteCrashReportEntry: ") + e.what());
  }
}

}  // namespace lmr
