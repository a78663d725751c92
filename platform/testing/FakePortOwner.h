#pragma once
#include <mutex>
#include <vector>

#include "PortOwner.h"

namespace lmr::platform::testing {

// Connections the test declares, each with its owner.
class TFakePortOwner final : public IPortOwner {
public:
  struct TRow {
    TTcpEndpoint Local;
    TTcpEndpoint Remote;
    TTcpOwner Owner;
  };

  void Add(TTcpEndpoint local, TTcpEndpoint remote, int pid, int64_t uid = 1000) {
    std::lock_guard<std::mutex> lock(FLock);
    FRows.push_back({std::move(local), std::move(remote), {pid, uid, static_cast<uint64_t>(FRows.size() + 1)}});
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(FLock);
    FRows.clear();
  }

  TTcpOwner FindOwner(const TTcpEndpoint& local, const TTcpEndpoint& remote) const override {
    std::lock_guard<std::mutex> lock(FLock);
    ++FLookups;
    for (const auto& r : FRows)
      if (Matches(r.Local, local) && Matches(r.Remote, remote)) return r.Owner;
    return {};
  }

  mutable int FLookups = 0;

private:
  static bool Matches(const TTcpEndpoint& have, const TTcpEndpoint& want) {
    return (want.Port == 0 || want.Port == have.Port) && (want.Address.empty() || want.Address == have.Address);
  }
  mutable std::mutex FLock;
  std::vector<TRow> FRows;
};

}  // namespace lmr::platform::testing
