#pragma once
#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ProcessTable.h"

namespace lmr::platform::testing {

// Scripted process list; Terminate removes the entry unless its PID is in FUnkillable.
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
};

}  // namespace lmr::platform::testing
