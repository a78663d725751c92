#include "WebServiceFileLib.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "LmrDateConvLib.h"
#include "TimeZone.h"

namespace lmr {

namespace {

bool WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int GetFileCountInFolder(const std::string& folder, const std::string& ignoredPrefix) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return -1;
  int count = 0;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!ignoredPrefix.empty() && name.compare(0, ignoredPrefix.size(), ignoredPrefix) == 0) continue;
    bool isFile = e->d_type == DT_REG;
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st {};
      isFile = ::stat(JoinPath(folder, name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    if (isFile) ++count;
  }
  ::closedir(dir);
  return count;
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

int64_t LocalEpochMilli(int64_t utcMs, const platform::ITimeZone& zone) {
  int64_t sec = utcMs >= 0 ? utcMs / 1000 : -((-utcMs + 999) / 1000);
  return utcMs + static_cast<int64_t>(zone.OffsetAtUtcSeconds(sec)) * 1000;
}

std::string FormatFileNameTimeStamp(int64_t utcMs, const platform::ITimeZone& zone) {
  int64_t local = LocalEpochMilli(utcMs, zone);
  TDateTime dt = UnixDateDelta + static_cast<double>(local) / static_cast<double>(MSecsPerDay);
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d-%02d-%02d-%02d-%03d", y, mo, d, h, mi, s, ms);
  return buf;
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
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

TOpenFile CreateStagingFile(const std::string& path, const std::string& text) {
  TOpenFile file;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return file;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !WriteAll(fd, text)) {
    ::close(fd);
    ::unlink(path.c_str());
    return file;
  }
  file.Fd = fd;
  file.Device = st.st_dev;
  file.Inode = st.st_ino;
  return file;
}

TAppendOutcome AppendToOpenFile(TOpenFile& file, const std::string& path, const std::string& text) {
  // One look at the path: whether it still names the open file, and that file's size.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? TAppendOutcome::Missing : TAppendOutcome::Failed;
  if (file.Fd < 0 || st.st_dev != file.Device || st.st_ino != file.Inode) {
    CloseStagingFile(file);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? TAppendOutcome::Missing : TAppendOutcome::Failed;
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return TAppendOutcome::Failed;
    }
    file.Fd = fd;
    file.Device = st.st_dev;
    file.Inode = st.st_ino;
  }
  if (!WriteAll(file.Fd, text)) {
    if (::ftruncate(file.Fd, st.st_size) != 0) {
      // the file keeps the partial row; nothing more can be done here
    }
    return TAppendOutcome::Failed;
  }
  return TAppendOutcome::Appended;
}

void CloseStagingFile(TOpenFile& file) {
  if (file.Fd >= 0) ::close(file.Fd);
  file = TOpenFile{};
}

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::string error;
  if (!ReadFileWhole(path, text, error)) return false;
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return true;
}

}  // namespace lmr
