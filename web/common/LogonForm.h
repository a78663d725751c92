#pragma once
// The logon check of the web applications: local-only accounts, suspension, password, failure counting.
#include <string>

#include "Clock.h"

namespace lmr {

class TLmrConfigDatabaseHandler;

struct TLogonResult {
  bool Ok = false;
  std::string Message;   // shown to the user when not Ok
  std::string UserName;  // lower-case name when Ok
};

constexpr const char* kLogonDenied = "Logon denied";
constexpr const char* kLogonsSuspended = "Logons suspended";
constexpr const char* kUnknownUsername = "Unknown username";
constexpr const char* kUnrecognisedLogon = "Unrecognised username or password";

// peerAddress: the socket's remote address ("127.0.0.1" is the only local one accepted).
TLogonResult LogonUser(TLmrConfigDatabaseHandler& store, const std::string& name, const std::string& password,
                       const std::string& peerAddress, const platform::IClock& clock);

}  // namespace lmr
