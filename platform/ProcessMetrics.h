#pragma once
#include <cstdint>
#include <string>

namespace lmr::platform {

// Metrics of the program's own process.
class IProcessMetrics {
public:
  virtual ~IProcessMetrics() = default;
  virtual int64_t MemoryBytes() const = 0;          // address space in use
  virtual int32_t HandleCount() const = 0;          // open file descriptors; 0 when unknown
  // Kernel and user CPU time in 100-nanosecond units; false when unreadable.
  virtual bool CpuTimes(int pid, int64_t& kernel100ns, int64_t& user100ns) const = 0;
  virtual int CurrentPid() const = 0;
  virtual uint64_t CurrentThreadId() const = 0;
  virtual std::string ProgramName() const = 0;      // executable file name without folder
  virtual std::string AccountName() const = 0;      // user the process runs as
};

IProcessMetrics& SystemProcessMetrics();

// Call stack of the current thread as text, one frame per line.
std::string CurrentCallStack();

}  // namespace lmr::platform
