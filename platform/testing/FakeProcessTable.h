#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ProcessTable.h"

namespace lmr::platform::testing {

// Scripted process list; Terminate removes the entry unless its PID is in FUnkillable. Lineage and
// age come from FFacts: a process can be opened while it has an entry there.
class TFakeProcessTable final : public IProcessTable {
public:
  std::vector<TProcessEntry> List() const override {
    std::lock_guard<std::mutex> lock(FMutex);
    return FProcesses;
  }
  bool ProcessOwner(int pid, std::string& user, std::string& domain) const override {
    std::lock_guard<std::mutex> lock(FMutex);
    auto it = FOwners.find(pid);
    if (it == FOwners.end()) return false;
    user = it->second.first;
    domain = it->second.second;
    return true;
  }
  bool Terminate(int pid, std::string& error) override {
    std::lock_guard<std::mutex> lock(FMutex);
    FTerminated.push_back(pid);
    if (FUnkillable.count(pid)) {
      error = "Operation not permitted";
      return false;
    }
    FProcesses.erase(std::remove_if(FProcesses.begin(), FProcesses.end(),
                                    [pid](const TProcessEntry& p) { return p.Pid == pid; }),
                     FProcesses.end());
    return true;
  }
  uint32_t CurrentUid() const override { return FUid; }
  int CurrentPid() const override { return FPid; }

  int64_t ParentPid(int64_t pid) const override {
    std::lock_guard<std::mutex> lock(FMutex);
    auto it = FFacts.find(pid);
    return it == FFacts.end() ? 0 : it->second.Parent;
  }
  std::vector<int64_t> ChildPids(int64_t pid) const override {
    std::lock_guard<std::mutex> lock(FMutex);
    std::vector<int64_t> out;
    for (const auto& [p, facts] : FFacts)
      if (facts.Parent == pid) out.push_back(p);
    return out;
  }
  bool CanOpen(int64_t pid) const override {
    std::lock_guard<std::mutex> lock(FMutex);
    return FFacts.count(pid) > 0;
  }
  int64_t CreationTimeUtcMs(int64_t pid) const override {
    std::lock_guard<std::mutex> lock(FMutex);
    auto it = FFacts.find(pid);
    return it == FFacts.end() ? 0 : it->second.CreationUtcMs;
  }

  void Add(int pid, const std::string& exePath, uint32_t uid = 1000) {
    std::lock_guard<std::mutex> lock(FMutex);
    size_t slash = exePath.rfind('/');
    FProcesses.push_back({pid, slash == std::string::npos ? exePath : exePath.substr(slash + 1), exePath, uid});
  }

  mutable std::mutex FMutex;
  std::vector<TProcessEntry> FProcesses;
  std::map<int, std::pair<std::string, std::string>> FOwners;
  std::set<int> FUnkillable;
  std::vector<int> FTerminated;
  uint32_t FUid = 1000;
  int FPid = static_cast<int>(::getpid());

  struct TFacts {
    int64_t Parent = 0;
    int64_t CreationUtcMs = 0;
  };
  std::map<int64_t, TFacts> FFacts;
};

}  // namespace lmr::platform::testing
