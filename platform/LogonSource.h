#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SessionManager.h"

namespace lmr::platform {

// Logon types as Windows numbers them: 2 interactive (local), 10 remote interactive.
constexpr int kLogonTypeInteractive = 2;
constexpr int kLogonTypeRemoteInteractive = 10;

// One logon record of the login history, in the order the history holds them.
struct TLogonRecord {
  int64_t TimeUtcMs = 0;
  std::string ComputerName;  // host name as the record names it (may be a full DNS name)
  std::string DomainName;
  std::string UserName;
  std::string LogonType;     // the type as text ("2", "10"); callers skip texts that are not numbers
};

class ILogonSource {
public:
  virtual ~ILogonSource() = default;
  // Logon type of a session known to the session source: 10 for a remote session, 2 otherwise;
  // 0 when the session is not known.
  virtual int SessionLogonType(uint32_t session) const = 0;
  // Logon records from `sinceUtcMs` on (inclusive), oldest first.
  virtual std::vector<TLogonRecord> LogonRecordsSince(int64_t sinceUtcMs) const = 0;
};

// Session logon type from the session manager (logind's Remote flag, or a utmp record with a
// remote host); login history from wtmp: a record with a remote host is type 10, else 2.
class TUnixLogonSource final : public ILogonSource {
public:
  TUnixLogonSource(const ISessionManager& sessions, std::string computerName, std::string domainName,
                   std::string wtmpPath = "/var/log/wtmp");
  int SessionLogonType(uint32_t session) const override;
  std::vector<TLogonRecord> LogonRecordsSince(int64_t sinceUtcMs) const override;

private:
  const ISessionManager& FSessions;
  std::string FComputerName;
  std::string FDomainName;
  std::string FWtmpPath;
};

}  // namespace lmr::platform
