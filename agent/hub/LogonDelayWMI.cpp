#include "LogonDelayWMI.h"

#include <cmath>
#include <stdexcept>

#include "Debug.h"
#include "LmrAgentLib.h"
#include "LmrLib.h"
#include "LogonSource.h"

namespace lmr {

namespace {

// The logon type as a number; false for a text that is not a whole number.
bool ParseLogonType(const std::string& textValue, int& type) {
  std::string t = text::Trim(textValue);
  if (t.empty() || t.size() > 9) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  type = std::stoi(t);
  return true;
}

}  // namespace

float TLogonDelayWMI::GetLogonDelayTime(const std::string& computerName, const std::string& userName,
                                        TDateTime referenceUtc, const std::string& domainName) {
  FLogonEventType = 0;
  FErrorMessage.clear();
  float result = 0;
  try {
    std::string computer = text::LowerCase(computerName);
    std::string domain = text::LowerCase(domainName);
    std::string user = text::LowerCase(userName);
    FSessionStartTime = referenceUtc;
    // Records from the start of today (local time) on.
    TDateTime localNow = NowLocalDateTime();
    TDateTime offset = localNow - NowUTCDateTime();
    TDateTime localMidnight = std::floor(localNow);
    UOutputDebugString("Starting LogonDelayWMI TimeLimit: " + FormatDateDayMonthYear(localMidnight));
    int64_t sinceMs = ConvDateTimeToUTCEpochTimeMilli(localMidnight - offset);
    for (auto& r : FLogons.LogonRecordsSince(sinceMs)) {
      FLogonEventCount += 1;
      TDateTime eventTime = ConvEpochTimeMilliToUTCDateTime(r.TimeUtcMs);
      UOutputDebugString("LogonEventCount: " + std::to_string(FLogonEventCount) +
                         " EventTime: " + ConvDateTimeToISO8601(eventTime) + " LogonType: " + r.LogonType);
      std::string evtComputer = text::LowerCase(r.ComputerName.substr(0, r.ComputerName.find('.')));
      std::string evtDomain = text::LowerCase(r.DomainName);
      std::string evtUser = text::LowerCase(r.UserName);
      FLogonEventTime = eventTime;
      int type = 0;
      if (!ParseLogonType(r.LogonType, type)) {
        UOutputDebugString("GetLogonDelayTime: skipped a record with logon type \"" + r.LogonType + "\"");
        continue;
      }
      UOutputDebugString("evtComputerName: " + evtComputer + " evtDomainName: " + evtDomain +
                         " evtUserName: " + evtUser + " evtLogonTypeCode: " + std::to_string(type));
      if (evtComputer == computer && evtDomain == domain && evtUser == user &&
          (type == 2 || type == 10 || type == 11)) {
        FLogonEventType = type;
        FLogonDelayTime = static_cast<float>(std::llround((FLogonEventTime - FSessionStartTime) * 86400000.0)) / 1000.0f;
        result = FLogonDelayTime;
        break;
      }
    }
  } catch (const std::exception& e) {
    FErrorMessage = std::string("GetLogonDelayTime error: ") + e.what();
    UOutputDebugString(FErrorMessage);
    result = -1;
  }
  return result;
}

}  // namespace lmr
