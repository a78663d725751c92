#include "InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lmr::platform {
namespace {

class TFileLock final : public IHeldInstanceLock {
public:
  explicit TFileLock(int fd) : FFd(fd) {}
  ~TFileLock() override { close(FFd); }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

private:
  int FFd;
};

class TSystemInstanceLocks final : public IInstanceLocks {
public:
  std::unique_ptr<IHeldInstanceLock> Acquire(const std::string& path, TInstanceLockResult& result,
                                             std::string& error) override {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      result = TInstanceLockResult::Failed;
      error = path + ": " + std::strerror(errno);
      return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int err = errno;
      close(fd);
      result = err == EWOULDBLOCK ? TInstanceLockResult::AlreadyHeld : TInstanceLockResult::Failed;
      error = path + ": " + std::strerror(err);
      return nullptr;
    }
    result = TInstanceLockResult::Acquired;
    return std::make_unique<TFileLock>(fd);
  }
};

}  // namespace

IInstanceLocks& SystemInstanceLocks() {
  static TSystemInstanceLocks locks;
  return locks;
}

}  // namespace lmr::platform
