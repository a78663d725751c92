#include "PeriodSettle.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "ConfigEndpoint.h"
#include "ConfigServer.h"
#include "Debug.h"
#include "LmrLibSystem.h"
#include "TimeZone.h"

namespace fs = std::filesystem;

namespace lmr {

namespace {

constexpr const char* kStagingPrefix = "LmrEventsStagingFile.csv_";
constexpr int32_t kDefaultStagingInterval = 5;
constexpr int32_t kDefaultUploadInterval = 15;
constexpr int32_t kMinUploadInterval = 10;

// Milliseconds of the name's "yyyy-mm-dd-hh-nn-ss-zzz" as UTC; false without one.
bool NameTimeUtcMs(const std::string& name, const platform::ITimeZone& zone, int64_t& utcMs) {
  const std::string prefix = kStagingPrefix;
  if (name.size() < prefix.size() + 23) return false;
  int y, mo, d, h, mi, s, ms, used = 0;
  const std::string stamp = name.substr(prefix.size(), 23);
  if (std::sscanf(stamp.c_str(), "%4d-%2d-%2d-%2d-%2d-%2d-%3d%n", &y, &mo, &d, &h, &mi, &s, &ms, &used) != 7 ||
      used != 23)
    return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || y < 1970) return false;
  const int64_t localMs = DateTimeToEpochMilli(EncodeDateTime(y, mo, d, h, mi, s, ms));
  int64_t candidates[2] = {0, 0};
  const int n = zone.LocalToUtcCandidates(localMs / 1000, candidates);
  if (n <= 0) return false;
  // Of two readings (the hour repeated when the clocks go back) the earlier one: waiting too long
  // is safe, not waiting is not.
  const int64_t utcSeconds = n == 2 ? std::min(candidates[0], candidates[1]) : candidates[0];
  utcMs = utcSeconds * 1000 + localMs % 1000;
  return true;
}

bool ModifiedUtcMs(const std::string& path, int64_t& utcMs) {
  std::error_code ec;
  const auto t = fs::last_write_time(path, ec);
  if (ec) return false;
  const auto sys = std::chrono::file_clock::to_sys(t);
  utcMs = std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
  return true;
}

}  // namespace

int32_t PeriodSettleSeconds(const TConfigServer& serverProps, pqxx::connection_base& configConn) {
  const int32_t configured = serverProps.GetPropertyAsInteger("DBServicePeriodSettleTime", -1);
  if (configured >= 0) return configured;
  // The intervals as the intake and the endpoint agent take them.
  int32_t staging = serverProps.GetPropertyAsInteger("WebServiceStagingFileInterval", kDefaultStagingInterval);
  if (staging < 1 || staging > 60) staging = kDefaultStagingInterval;
  int32_t upload = kDefaultUploadInterval;
  try {
    TConfigEndpoint endpoint(configConn);
    if (endpoint.FindProperty("LmrHubUploadInterval")) upload = endpoint.GetPropertyAsInteger("LmrHubUploadInterval");
  } catch (const std::exception& e) {
    ReportException("PeriodSettleSeconds", e, etWarning);
  }
  upload = std::max(upload, kMinUploadInterval);
  return staging + upload + kSettleMarginSeconds;
}

bool OldestUnloadedStagingFile(const TStagingWatch& watch, TDateTime& createdUtc) {
  if (watch.Folder.empty()) return false;
  if (!watch.Zone) throw std::invalid_argument("OldestUnloadedStagingFile: no time zone for " + watch.Folder);
  const platform::ITimeZone& zone = *watch.Zone;
  std::vector<std::string> files;
  // A file renamed (handed over) during one listing is seen by the other.
  for (int pass = 0; pass < 2; ++pass) FindFilesInFolder(watch.Folder, std::string(kStagingPrefix) + "*", false, files);
  bool found = false;
  int64_t oldest = 0;
  for (const auto& path : files) {
    const std::string name = fs::path(path).filename().string();
    int64_t named = 0, modified = 0;
    const bool hasName = NameTimeUtcMs(name, zone, named);
    const bool hasModified = ModifiedUtcMs(path, modified);
    if (!hasModified) continue;  // gone since it was listed: loaded
    const int64_t created = hasName ? std::min(named, modified) : modified;
    if (!found || created < oldest) oldest = created;
    found = true;
  }
  if (found) createdUtc = ConvEpochTimeMilliToUTCDateTime(oldest);
  return found;
}

TDateTime SettledHorizon(TDateTime nowUtc, int32_t settleSeconds, const TStagingWatch& watch) {
  TDateTime limit = nowUtc;
  TDateTime oldest = 0;
  if (OldestUnloadedStagingFile(watch, oldest) && oldest < limit) {
    limit = oldest;
    UOutputDebugString("Periods wait for the staging files created from " + DateTimeToISO8601UTC(oldest));
  }
  return limit - static_cast<double>(settleSeconds) / 86400.0;
}

}  // namespace lmr
