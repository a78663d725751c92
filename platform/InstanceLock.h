#pragma once
// One holder at a time for a named lock, across processes; it stands in for a named mutex. A lock
// is held until its object (or the process) goes away.
#include <memory>
#include <string>

namespace lmr::platform {

class IHeldInstanceLock {
public:
  virtual ~IHeldInstanceLock() = default;
};

enum class TInstanceLockResult { Acquired, AlreadyHeld, Failed };

class IInstanceLocks {
public:
  virtual ~IInstanceLocks() = default;
  // Takes the lock named by the file path (the file is created when missing); nullptr with the result
  // AlreadyHeld when another holder has it, Failed with the reason when the lock cannot be made.
  virtual std::unique_ptr<IHeldInstanceLock> Acquire(const std::string& path, TInstanceLockResult& result,
                                                     std::string& error) = 0;
};

// An exclusive flock on the file; a second open of the file, in this process or another, is refused.
IInstanceLocks& SystemInstanceLocks();

}  // namespace lmr::platform
