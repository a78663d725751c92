#include "LogonForm.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "Debug.h"
#include "LmrConfigDatabaseHandler.h"
#include "LmrDateConvLib.h"

namespace lmr {

namespace {
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
const std::string kPrefix = "TUniLoginForm.btnLogonClick ";
}  // namespace

TLogonResult LogonUser(TLmrConfigDatabaseHandler& store, const std::string& name, const std::string& password,
                       const std::string& peerAddress, const platform::IClock& clock) {
  TLogonResult r;
  try {
    // Account names are compared ignoring case; the store keeps them in lower case.
    const std::string user = Lower(name);
    WriteErrorOrDiagnosticEntry(kPrefix + "Info: Starting logon for: " + name, etInformation, 1);

    if (store.GetLocalLogonsOnlyFlag(user) && peerAddress != "127.0.0.1") {
      r.Message = kLogonDenied;
      WriteErrorOrDiagnosticEntry(kPrefix + "Warning: Logon denied as nonlocal IP address: " + peerAddress,
                                  etWarning, 1);
      return r;
    }

    const TDateTime now = ConvEpochTimeMilliToUTCDateTime(clock.NowUtcMs());
    auto suspended = [now](TDateTime suspendedAt, int32_t duration) {
      // Whole minutes, counted on the millisecond so that day fractions do not round 15 down to 14.
      const int64_t minutes = std::llround((now - suspendedAt) * 86400000.0) / 60000;
      return minutes < duration;
    };
    // The attempt is counted before the password is looked at, one attempt after another, so
    // simultaneous attempts get exactly the checks that consecutive ones would.
    int32_t count = 0;
    const auto claim = store.ClaimLogonAttempt(user, now, suspended, count);
    using TClaim = TLmrConfigDatabaseHandler::TLogonClaim;
    if (claim == TClaim::Suspended) {
      r.Message = kLogonsSuspended;
      WriteErrorOrDiagnosticEntry(kPrefix + "Warning: Logons suspended for: " + name, etWarning, 1);
      return r;
    }
    if (claim == TClaim::UnknownUser) {
      r.Message = kUnknownUsername;
      WriteErrorOrDiagnosticEntry(kPrefix + "Warning: Unknown username: " + name, etWarning, 1);
      return r;
    }
    if (claim == TClaim::Failed) throw std::runtime_error("the logon store did not answer");

    std::string hash;
    const bool right = store.CheckUserPassword(user, password, hash);
    if (hash.empty()) {
      r.Message = kUnknownUsername;
      WriteErrorOrDiagnosticEntry(kPrefix + "Warning: Unknown username: " + name, etWarning, 1);
      return r;
    }

    if (right && (user == "admin" || user == "super")) {
      r.Ok = true;
      r.UserName = user;
      store.SetLogonSuspendedTimestamp(user, 0);
      store.SetFailedLogonCount(user, 0);
      WriteErrorOrDiagnosticEntry(kPrefix + "Info: Logon successful: " + name, etInformation, 1);
      return r;
    }

    r.Message = kUnrecognisedLogon;
    WriteErrorOrDiagnosticEntry(kPrefix + "Warning: Unrecognised username or password: " + name, etInformation, 1);
    if (claim == TClaim::SuspensionStarted)
      WriteErrorOrDiagnosticEntry(kPrefix + "Warning: Suspending logons for: " + name, etWarning, 1);
  } catch (const std::exception& e) {
    ReportException("TUniLoginForm.btnLogonClick", e);
    r.Ok = false;
    if (r.Message.empty()) r.Message = kUnrecognisedLogon;
  }
  return r;
}

}  // namespace lmr
