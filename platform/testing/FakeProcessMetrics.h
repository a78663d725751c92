#pragma once
#include <atomic>

#include "ProcessMetrics.h"

namespace lmr::platform::testing {

class TFakeProcessMetrics final : public IProcessMetrics {
public:
  int64_t MemoryBytes() const override { return FMemory; }
  int32_t HandleCount() const override { return FHandles; }
  bool CpuTimes(int, int64_t& kernel100ns, int64_t& user100ns) const override {
    kernel100ns = FKernel;
    user100ns = FUser;
    return FCpuReadable;
  }
  int CurrentPid() const override { return 4242; }
  uint64_t CurrentThreadId() const override { return 7; }
  std::string ProgramName() const override { return FProgram; }
  std::string AccountName() const override { return FAccount; }

  std::atomic<int64_t> FMemory{1 << 20};
  std::atomic<int32_t> FHandles{12};
  std::atomic<int64_t> FKernel{0};
  std::atomic<int64_t> FUser{0};
  bool FCpuReadable = true;
  std::string FProgram = "LmrTest";
  std::string FAccount = "tester";
};

}  // namespace lmr::platform::testing
