#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "Sinks.h"

namespace lmr::platform::testing {

class TMemoryDebugSink final : public IDebugSink {
public:
  void Write(const std::string& line) override {
    std::lock_guard<std::mutex> lock(FMutex);
    FLines.push_back(line);
  }
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FLines;
  }
  bool Contains(const std::string& text) const {
    for (const auto& l : Lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(FMutex);
    FLines.clear();
  }

private:
  mutable std::mutex FMutex;
  std::vector<std::string> FLines;
};

struct TEventLogEntry {
  std::string Source;
  int EventType = 0;
  int EventId = 0;
  std::string Message;
};

class TMemoryEventLogSink final : public IEventLogSink {
public:
  void Write(const std::string& source, int eventType, int eventId, const std::string& message) override {
    std::lock_guard<std::mutex> lock(FMutex);
    FEntries.push_back({source, eventType, eventId, message});
  }
  std::vector<TEventLogEntry> Entries() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FEntries;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(FMutex);
    FEntries.clear();
  }

private:
  mutable std::mutex FMutex;
  std::vector<TEventLogEntry> FEntries;
};

}  // namespace lmr::platform::testing
