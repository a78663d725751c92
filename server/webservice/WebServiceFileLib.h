#pragma once
// File and time-stamp routines of the intake service's staging and export files.
#include <cstdint>
#include <string>

#include "LmrLibFiles.h"  // the file helpers, for the callers of this file

namespace lmr::platform {
class ITimeZone;
}

namespace lmr {

// Number of files (not folders) directly in the folder, leaving out those whose name starts with
// ignoredPrefix (when given); -1 when the folder cannot be read.
int GetFileCountInFolder(const std::string& folder, const std::string& ignoredPrefix = "");
// Local time of the instant as "yyyy-mm-dd-hh-nn-ss-zzz".
std::string FormatFileNameTimeStamp(int64_t utcMs, const platform::ITimeZone& zone);
// Local wall clock of the instant as epoch milliseconds (the local date-time taken unchanged).
int64_t LocalEpochMilli(int64_t utcMs, const platform::ITimeZone& zone);
// True for a name that stays inside a folder: not empty, not "." or "..", no separator, no NUL.
bool IsPlainFileName(const std::string& name);

// The whole file as bytes; a UTF-8 byte-order mark is dropped. False when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text);

}  // namespace lmr
