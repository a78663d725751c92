#include "WebServiceFileLib.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "LmrDateConvLib.h"
#include "TimeZone.h"

namespace lmr {

int GetFileCountInFolder(const std::string& folder, const std::string& ignoredPrefix) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  if (ec) return -1;
  int count = 0;
  for (; it != end; it.increment(ec)) {
    if (ec) return -1;
    const std::string name = it->path().filename().string();
    if (!ignoredPrefix.empty() && name.compare(0, ignoredPrefix.size(), ignoredPrefix) == 0) continue;
    std::error_code typeError;
    if (it->is_regular_file(typeError)) ++count;  // a link counts as what it names
  }
  return ec ? -1 : count;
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

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::string error;
  if (!ReadFileWhole(path, text, error)) return false;
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return true;
}

}  // namespace lmr
