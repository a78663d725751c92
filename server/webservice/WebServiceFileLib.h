#pragma once
// File and time-stamp routines of the intake service's staging and export files.
#include <cstdint>
#include <string>

#include "LmrLibFiles.h"  // JoinPath and whole-file writes for the callers of this file

namespace lmr::platform {
class ITimeZone;
}

namespace lmr {

// Number of files (not folders) directly in the folder, leaving out those whose name starts with
// ignoredPrefix (when given); -1 when the folder cannot be read.
int GetFileCountInFolder(const std::string& folder, const std::string& ignoredPrefix = "");
// Last write time of a file as UTC epoch milliseconds; false when it does not exist.
bool GetFileLastWriteTimeUtcMs(const std::string& path, int64_t& utcMs);
bool FileExists(const std::string& path);
// What tells one state of a file from another: its identity, size and change times.
struct TFileStamp {
  uint64_t Device = 0, Inode = 0;
  int64_t Size = 0;
  int64_t WriteNs = 0, ChangeNs = 0;  // last write and last status change, epoch nanoseconds
  int64_t LastWriteUtcMs() const { return WriteNs / 1000000; }
  bool operator==(const TFileStamp&) const = default;
};
// False when the path is not a regular file.
bool GetFileStamp(const std::string& path, TFileStamp& stamp);
// Renames without replacing an existing target; false on any failure.
bool RenameFileNoReplace(const std::string& oldPath, const std::string& newPath);
// Local time of the instant as "yyyy-mm-dd-hh-nn-ss-zzz".
std::string FormatFileNameTimeStamp(int64_t utcMs, const platform::ITimeZone& zone);
// Local wall clock of the instant as epoch milliseconds (the local date-time taken unchanged).
int64_t LocalEpochMilli(int64_t utcMs, const platform::ITimeZone& zone);
// True for a name that stays inside a folder: not empty, not "." or "..", no separator, no NUL.
bool IsPlainFileName(const std::string& name);

// Creates (replacing) the file with the text; on failure nothing of it is left behind.
bool CreateFileWithText(const std::string& path, const std::string& text);
// Appends the text whole or not at all: a short write is cut back to the old length.
enum class TAppendOutcome { Appended, Missing, Failed };
TAppendOutcome AppendTextIfExists(const std::string& path, const std::string& text);
bool AppendTextWhole(const std::string& path, const std::string& text);
// A file kept open for appends while its path names it. Created (replacing) with its first text,
// -1 on failure with nothing left behind.
struct TOpenFile {
  int Fd = -1;
  uint64_t Device = 0, Inode = 0;  // the file the descriptor is open on
};
TOpenFile CreateStagingFile(const std::string& path, const std::string& text);
// Appends whole or cuts back, to the file the path names now, as an append by path would: the
// kept descriptor while the path still names its file; a file put in its place is opened instead;
// Missing (nothing written) when the path names no file (removed or renamed from outside).
TAppendOutcome AppendToOpenFile(TOpenFile& file, const std::string& path, const std::string& text);
void CloseStagingFile(TOpenFile& file);
// The whole file as bytes; a UTF-8 byte-order mark is dropped. False when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text);

}  // namespace lmr
