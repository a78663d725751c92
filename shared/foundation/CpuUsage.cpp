#include "CpuUsage.h"

#include <climits>

#include "Clock.h"
#include "ProcessMetrics.h"

namespace lmr {

std::unique_ptr<TCpuUsageCounter> CreateProcessCpuUsageCounter(int pid, int highThreshold, int lowThreshold,
                                                               platform::IProcessMetrics& metrics,
                                                               platform::IClock& clock) {
  auto c = std::make_unique<TCpuUsageCounter>();
  c->Metrics = &metrics;
  c->Clock = &clock;
  c->ProcessId = pid;
  c->LastTick = c->Clock->TickMs();
  c->HighThreshold = highThreshold;
  c->LowThreshold = lowThreshold;
  if (!c->Metrics->CpuTimes(pid, c->LastKernel, c->LastUser)) return nullptr;
  return c;
}

namespace {
void Bump(int32_t& n) { n = n >= INT32_MAX ? 0 : n + 1; }
}  // namespace

float GetProcessCpuUsage(TCpuUsageCounter& c) {
  int64_t now = c.Clock->TickMs();
  int64_t elapsed = now - c.LastTick;
  if (elapsed < 250) return c.LastUsage;
  c.LastTick = now;
  int64_t kernel = 0, user = 0;
  if (!c.Metrics->CpuTimes(c.ProcessId, kernel, user)) return c.LastUsage;
  int64_t used = (kernel + user) - (c.LastKernel + c.LastUser);
  c.LastUsage = static_cast<float>(static_cast<double>(used) / static_cast<double>(elapsed) / 100.0);
  c.LastKernel = kernel;
  c.LastUser = user;
  Bump(c.Readings);
  if (c.LastUsage > static_cast<float>(c.HighThreshold)) Bump(c.ReadingsAboveHigh);
  if (c.LastUsage < static_cast<float>(c.LowThreshold)) Bump(c.ReadingsBelowLow);
  return c.LastUsage;
}

}  // namespace lmr
