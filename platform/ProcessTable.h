#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lmr::platform {

struct TProcessEntry {
  int Pid = 0;
  std::string Name;     // executable file name without folder
  std::string ExePath;  // full path of the executable; empty when not readable
  uint32_t Uid = 0;     // real user ID
};

// The machine's running processes.
class IProcessTable {
public:
  virtual ~IProcessTable() = default;
  virtual std::vector<TProcessEntry> List() const = 0;
  // Account that owns the process: user name and the local machine name as its domain.
  virtual bool ProcessOwner(int pid, std::string& user, std::string& domain) const = 0;
  // Ends the process at once; false with the reason when it could not be ended.
  virtual bool Terminate(int pid, std::string& error) = 0;
  virtual uint32_t CurrentUid() const = 0;
  virtual int CurrentPid() const = 0;

  // Lineage and age of one process.
  virtual int64_t ParentPid(int64_t pid) const = 0;               // 0 when unknown
  virtual std::vector<int64_t> ChildPids(int64_t pid) const = 0;  // in process-list order
  virtual bool CanOpen(int64_t pid) const = 0;                    // the process exists and is readable
  virtual int64_t CreationTimeUtcMs(int64_t pid) const = 0;       // 0 when unknown
};

IProcessTable& SystemProcessTable();

// The running process's own ID and effective user ID (what the system table's CurrentPid and
// CurrentUid answer), for code that needs no table.
int OwnProcessId();
uint32_t EffectiveUserId();

}  // namespace lmr::platform
