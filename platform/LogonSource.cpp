#include "LogonSource.h"

#include <utmp.h>

#include <cstring>
#include <fstream>

namespace lmr::platform {

TUnixLogonSource::TUnixLogonSource(const ISessionManager& sessions, std::string computerName, std::string domainName,
                                   std::string wtmpPath)
    : FSessions(sessions),
      FComputerName(std::move(computerName)),
      FDomainName(std::move(domainName)),
      FWtmpPath(std::move(wtmpPath)) {}

int TUnixLogonSource::SessionLogonType(uint32_t session) const {
  const auto s = FSessions.FindSession(session);
  if (!s) return 0;
  return s->Remote ? kLogonTypeRemoteInteractive : kLogonTypeInteractive;
}

std::vector<TLogonRecord> TUnixLogonSource::LogonRecordsSince(int64_t sinceUtcMs) const {
  std::vector<TLogonRecord> records;
  std::ifstream in(FWtmpPath, std::ios::binary);
  utmp rec{};
  while (in && in.read(reinterpret_cast<char*>(&rec), sizeof(rec))) {
    if (rec.ut_type != USER_PROCESS) continue;
    TLogonRecord r;
    r.TimeUtcMs = static_cast<int64_t>(rec.ut_tv.tv_sec) * 1000 + rec.ut_tv.tv_usec / 1000;
    if (r.TimeUtcMs < sinceUtcMs) continue;
    r.UserName.assign(rec.ut_user, strnlen(rec.ut_user, sizeof(rec.ut_user)));
    if (r.UserName.empty()) continue;
    const std::string host(rec.ut_host, strnlen(rec.ut_host, sizeof(rec.ut_host)));
    const bool remote = !host.empty() && host[0] != ':';
    r.ComputerName = FComputerName;
    r.DomainName = FDomainName;
    r.LogonType = std::to_string(remote ? kLogonTypeRemoteInteractive : kLogonTypeInteractive);
    records.push_back(std::move(r));
  }
  return records;
}

}  // namespace lmr::platform
