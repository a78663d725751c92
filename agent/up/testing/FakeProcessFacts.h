#pragma once
#include <map>

#include "ProcessFacts.h"

namespace lmr::testing {

// Scripted process facts: a process exists while it has an entry.
class TFakeProcessFacts final : public IProcessFacts {
public:
  struct TProcess {
    int64_t Parent = 0;
    int64_t CreationUtcMs = 0;
  };
  std::map<int64_t, TProcess> Processes;

  int64_t ParentPid(int64_t pid) const override {
    auto it = Processes.find(pid);
    return it == Processes.end() ? 0 : it->second.Parent;
  }
  std::vector<int64_t> ChildPids(int64_t pid) const override {
    std::vector<int64_t> out;
    for (const auto& [p, info] : Processes)
      if (info.Parent == pid) out.push_back(p);
    return out;
  }
  bool CanOpen(int64_t pid) const override { return Processes.count(pid) > 0; }
  int64_t CreationTimeUtcMs(int64_t pid) const override {
    auto it = Processes.find(pid);
    return it == Processes.end() ? 0 : it->second.CreationUtcMs;
  }
};

}  // namespace lmr::testing
