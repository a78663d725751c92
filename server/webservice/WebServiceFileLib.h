#pragma once
// File and time-stamp routines of the intake service's staging and export files.
#include <cstdint>
#include <string>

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
// Renames without replacing an existing target; false on any failure.
bool RenameFileNoReplace(const std::string& oldPath, const std::string& newPath);
// Local time of the instant as "yyyy-mm-dd-hh-nn-ss-zzz".
std::string FormatFileNameTimeStamp(int64_t utcMs, const platform::ITimeZone& zone);
// Local wall clock of the instant as epoch milliseconds (the local date-time taken unchanged).
int64_t LocalEpochMilli(int64_t utcMs, const platform::ITimeZone& zone);
// Folder joined with a name by one "/".
std::string JoinPath(const std::string& folder, const std::string& name);
// True for a name that stays inside a folder: not empty, not "." or "..", no separator, no NUL.
bool IsPlainFileName(const std::string& name);

// Creates (replacing) the file with the text; on failure nothing of it is left behind.
bool CreateFileWithText(const std::string& path, const std::string& text);
// Appends the text whole or not at all: a short write is cut back to the old length.
bool AppendTextWhole(const std::string& path, const std::string& text);
// Writes the file through a temporary file in the same folder and a rename.
bool WriteWholeFile(const std::string& path, const std::string& text, std::string& error);
// The whole file as bytes; a UTF-8 byte-order mark is dropped. False when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text);

}  // namespace lmr
