#pragma once
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "InstanceLock.h"

namespace lmr::platform::testing {

// Locks held in memory by path; paths in FFailing cannot be locked at all.
class TFakeInstanceLocks final : public IInstanceLocks {
public:
  std::unique_ptr<IHeldInstanceLock> Acquire(const std::string& path, TInstanceLockResult& result,
                                             std::string& error) override {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FFailing.count(path)) {
      result = TInstanceLockResult::Failed;
      error = path + ": Permission denied";
      return nullptr;
    }
    if (!FHeld.insert(path).second) {
      result = TInstanceLockResult::AlreadyHeld;
      error = path + ": Resource temporarily unavailable";
      return nullptr;
    }
    result = TInstanceLockResult::Acquired;
    return std::make_unique<THeld>(*this, path);
  }

  bool IsHeld(const std::string& path) const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FHeld.count(path) > 0;
  }

  std::set<std::string> FFailing;

private:
  class THeld final : public IHeldInstanceLock {
  public:
    THeld(TFakeInstanceLocks& owner, std::string path) : FOwner(owner), FPath(std::move(path)) {}
    ~THeld() override {
      std::lock_guard<std::mutex> lock(FOwner.FMutex);
      FOwner.FHeld.erase(FPath);
    }

  private:
    TFakeInstanceLocks& FOwner;
    std::string FPath;
  };

  mutable std::mutex FMutex;
  std::set<std::string> FHeld;
};

}  // namespace lmr::platform::testing
