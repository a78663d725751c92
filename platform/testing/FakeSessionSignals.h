#pragma once
#include "FakeDesktop.h"
#include "SessionSignals.h"

namespace lmr::platform::testing {

// Session signals pushed by the test.
class TFakeSessionSignals final : public ISessionSignals {
public:
  void Push(TSessionSignal s) { FQueue.Push(s); }
  std::string SourceName() const override { return "fake session signals"; }
  int WaitFd() const override { return FQueue.Fd(); }
  std::vector<TSessionSignal> ReadPending() override { return FQueue.Drain(); }
  std::vector<TSessionSignal> Wait(int timeoutMs) override { return FQueue.Wait(timeoutMs); }

private:
  TFakeQueue<TSessionSignal> FQueue;
};

}  // namespace lmr::platform::testing
