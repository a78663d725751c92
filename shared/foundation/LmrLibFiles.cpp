#include "LmrLibFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string_view>

#include "ProcessTable.h"

namespace lmr {

namespace {

constexpr const char* kTempMarker = ".tmp-";

// Unique across processes (pid), threads of one process (counter) and a reused pid (random).
std::string TempPathFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "%s%d-%u-%08x", kTempMarker, platform::OwnProcessId(), counter++,
                static_cast<unsigned>(rd()));
  return path + suffix;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void SyncFolder(const std::string& path) {
  const int dfd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  ::fsync(dfd);
  ::close(dfd);
}

// False with errno set when the text could not be written whole.
bool WriteAll(int fd, std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// The descriptor as an open file, with the file's state in `st`; closed (and not open) when it
// cannot be looked at.
TOpenFile OpenFileOf(int fd, struct stat& st) {
  TOpenFile file;
  if (fd < 0) return file;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return file;
  }
  file.Fd = fd;
  file.Device = st.st_dev;
  file.Inode = st.st_ino;
  return file;
}

}  // namespace

bool WriteFileWhole(const std::string& path, const std::string& bytes, mode_t mode, std::string& error,
                    TFolderSync sync) {
  error.clear();
  const std::string tmp = TempPathFor(path);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) {
    error = "cannot create " + tmp + ": " + std::strerror(errno);
    return false;
  }
  int err = 0;
  if (::fchmod(fd, mode) != 0) err = errno;
  size_t done = 0;
  while (err == 0 && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) err = n < 0 ? errno : EIO;
    else done += static_cast<size_t>(n);
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    error = "cannot write " + path + ": " + std::strerror(err);
    ::unlink(tmp.c_str());
    return false;
  }
  // The new content is in place by now, so a failed folder flush does not undo the write.
  if (sync == TFolderSync::Yes) SyncFolder(path);
  return true;
}

void WriteFileWholeOrThrow(const std::string& path, const std::string& bytes, mode_t mode, TFolderSync sync) {
  std::string error;
  if (!WriteFileWhole(path, bytes, mode, error, sync)) throw std::runtime_error(error);
}

bool AppendToFile(const std::string& path, const std::string& bytes, mode_t mode, std::string& error) {
  error.clear();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, mode);
  if (fd < 0) {
    error = "Cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  int err = WriteAll(fd, bytes) ? 0 : errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) error = "Cannot write " + path + ": " + std::strerror(err);
  return err == 0;
}

bool MakeFolder(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) == 0) return true;
  struct stat st {};
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadFileTimes(const std::string& path, TFileTimes& times) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_CTIME | STATX_MTIME, &sx) != 0) return false;
  const auto& created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
  times.CreatedSeconds = created.tv_sec;
  times.CreatedNanoseconds = created.tv_nsec;
  times.WrittenSeconds = sx.stx_mtime.tv_sec;
  times.WrittenNanoseconds = sx.stx_mtime.tv_nsec;
  return true;
}

mode_t ExistingFileMode(const std::string& path, mode_t fallback) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  return fallback;
}

bool IsWholeFileTempName(const std::string& fileName) {
  const auto at = fileName.rfind(kTempMarker);
  if (at == std::string::npos || at == 0) return false;
  // pid-counter-random: digits, '-', digits, '-', eight hex digits
  const std::string rest = fileName.substr(at + std::strlen(kTempMarker));
  int dashes = 0;
  for (char c : rest) {
    if (c == '-') ++dashes;
    else if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return dashes == 2 && rest.size() >= 12;
}

bool ReadFileWhole(const std::string& path, std::string& bytes, std::string& error) {
  error.clear();
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "Cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // Straight into the string, sized by the file's length (a file that grows meanwhile is read on).
  struct stat st {};
  size_t want = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 65536;
  size_t have = 0;
  int err = 0;
  for (;;) {
    if (bytes.size() < have + 1) bytes.resize(std::max(want, have + 65536));
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
    want = have * 2;
  }
  bytes.resize(have);
  ::close(fd);
  if (err != 0) {
    bytes.clear();
    error = "Cannot read " + path + ": " + std::strerror(err);
    return false;
  }
  return true;
}

std::string ReadFileWholeOrThrow(const std::string& path) {
  std::string bytes, error;
  if (!ReadFileWhole(path, bytes, error)) throw std::runtime_error(error);
  return bytes;
}

bool GetFileLastWriteTimeUtcMs(const std::string& path, int64_t& utcMs) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  utcMs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return true;
}

bool GetFileStamp(const std::string& path, TFileStamp& stamp) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  stamp.Device = static_cast<uint64_t>(st.st_dev);
  stamp.Inode = static_cast<uint64_t>(st.st_ino);
  stamp.Size = static_cast<int64_t>(st.st_size);
  stamp.WriteNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.ChangeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RenameFileNoReplace(const std::string& oldPath, const std::string& newPath) {
  if (::access(newPath.c_str(), F_OK) == 0) return false;
  return ::rename(oldPath.c_str(), newPath.c_str()) == 0;
}

bool CreateFileWithText(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text);
  if (::close(fd) != 0) ok = false;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

bool AppendTextWhole(const std::string& path, const std::string& text) {
  return AppendTextIfExists(path, text) == TAppendOutcome::Appended;
}

TAppendOutcome AppendTextIfExists(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? TAppendOutcome::Missing : TAppendOutcome::Failed;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && !WriteAll(fd, text)) {
    ok = false;
    if (::ftruncate(fd, st.st_size) != 0) {
      // the file keeps the partial row; nothing more can be done here
    }
  }
  if (::close(fd) != 0) ok = false;
  return ok ? TAppendOutcome::Appended : TAppendOutcome::Failed;
}

TOpenFile CreateFileForAppends(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return TOpenFile{};
  struct stat st {};
  TOpenFile file = OpenFileOf(fd, st);
  if (file.IsOpen() && WriteAll(file.Fd, text)) return file;
  CloseOpenFile(file);
  ::unlink(path.c_str());
  return file;
}

TAppendOutcome AppendToOpenFile(TOpenFile& file, const std::string& path, const std::string& text) {
  // One look at the path: whether it still names the open file, and that file's size.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? TAppendOutcome::Missing : TAppendOutcome::Failed;
  if (file.Fd < 0 || st.st_dev != file.Device || st.st_ino != file.Inode) {
    CloseOpenFile(file);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? TAppendOutcome::Missing : TAppendOutcome::Failed;
    file = OpenFileOf(fd, st);
    if (!file.IsOpen()) return TAppendOutcome::Failed;
  }
  if (!WriteAll(file.Fd, text)) {
    if (::ftruncate(file.Fd, st.st_size) != 0) {
      // the file keeps the partial row; nothing more can be done here
    }
    return TAppendOutcome::Failed;
  }
  return TAppendOutcome::Appended;
}

TOpenFile OpenFileForAppends(const std::string& path, mode_t mode) {
  struct stat st {};
  return OpenFileOf(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, mode), st);
}

bool AppendWholeToOpenFile(const TOpenFile& file, const void* bytes, size_t size) {
  if (file.Fd < 0) return false;
  const off_t before = ::lseek(file.Fd, 0, SEEK_END);
  if (before < 0) return false;
  if (WriteAll(file.Fd, std::string_view(static_cast<const char*>(bytes), size))) return true;
  if (::ftruncate(file.Fd, before) != 0) {
    // the file keeps the partial bytes; nothing more can be done here
  }
  return false;
}

void CloseOpenFile(TOpenFile& file) {
  if (file.Fd >= 0) ::close(file.Fd);
  file = TOpenFile{};
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace lmr
