#pragma once
// Search of today's logon records for a user's interactive logon.
#include <string>

#include "LmrDateConvLib.h"

namespace lmr::platform {
class ILogonSource;
}

namespace lmr {

class TLogonDelayWMI {
public:
  explicit TLogonDelayWMI(const platform::ILogonSource& logons) : FLogons(logons) {}
  // Seconds from the reference time (UTC) to the first of today's logon records of the user on
  // this computer with type 2, 10 or 11; 0 when none matched, -1 on error.
  float GetLogonDelayTime(const std::string& computerName, const std::string& userName, TDateTime referenceUtc,
                          const std::string& domainName);

  static constexpr TDateTime NullDate = -693594.0;
  TDateTime FLogonEventTime = NullDate;
  TDateTime FSessionStartTime = NullDate;
  float FLogonDelayTime = 0;
  int FLogonEventCount = 0;
  int FLogonEventType = 0;
  std::string FErrorMessage;

private:
  const platform::ILogonSource& FLogons;
};

}  // namespace lmr
