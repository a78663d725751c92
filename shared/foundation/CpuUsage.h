#pragma once
// CPU use of one process, sampled at most every 250 ms.
#include <cstdint>
#include <memory>

namespace lmr::platform {
class IClock;
class IProcessMetrics;
}  // namespace lmr::platform

namespace lmr {

struct TCpuUsageCounter {
  int ProcessId = 0;
  int64_t LastTick = 0;
  float LastUsage = 0.0f;
  int64_t LastKernel = 0;  // 100-ns units
  int64_t LastUser = 0;
  int HighThreshold = 0;
  int LowThreshold = 0;
  int32_t Readings = 0;
  int32_t ReadingsAboveHigh = 0;
  int32_t ReadingsBelowLow = 0;
  platform::IProcessMetrics* Metrics = nullptr;
  platform::IClock* Clock = nullptr;
};

// Null when the process times cannot be read.
std::unique_ptr<TCpuUsageCounter> CreateProcessCpuUsageCounter(int pid, int highThreshold, int lowThreshold,
                                                               platform::IProcessMetrics& metrics,
                                                               platform::IClock& clock);
// Percent of one processor.
float GetProcessCpuUsage(TCpuUsageCounter& counter);

}  // namespace lmr
