#pragma once
// Fakes and trace capture shared by the agent's tests.
#include <memory>
#include <string>

#include "Debug.h"
#include "FakeClock.h"
#include "FakeDesktop.h"
#include "FakeProcessTable.h"
#include "FakeVersionInfo.h"
#include "LmrEndpointJSONConfig.h"
#include "MemorySinks.h"

namespace lmr::testing {

struct TTraceCapture {
  platform::testing::TMemoryDebugSink Debug;
  platform::testing::TMemoryEventLogSink EventLog;
  explicit TTraceCapture(platform::IClock* clock) {
    ResetDebugOutput();
    SetDebugEnvironment({clock, &Debug, &EventLog, nullptr});
  }
  ~TTraceCapture() { ResetDebugOutput(); }
  bool Has(const std::string& text) const { return Debug.Contains(text); }
};

}  // namespace lmr::testing
