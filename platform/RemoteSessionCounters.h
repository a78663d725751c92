#pragma once
#include <string>
#include <vector>

namespace lmr::platform {

// Round-trip and bandwidth counters of remote display sessions (RDP RemoteFX, Citrix ICA,
// PCoIP). Linux has no source for any of them: the Linux implementation returns no rows.

struct TRemoteFxRow {
  std::string Name;  // counter instance name, e.g. "RDP-Tcp 5"
  float CurrentTcpRtt = 0;
  float CurrentUdpRtt = 0;
  float CurrentTcpBandwidth = 0;
  float CurrentUdpBandwidth = 0;
};

struct TIcaSessionRow {
  std::string Name;      // counter instance name (contains the session user's name)
  std::string UserName;  // the session's user
  bool Active = false;   // the farm reports the session as active
  float LatencyLastRecorded = 0;
  float LatencySessionAverage = 0;
  float LatencySessionDeviation = 0;
};

struct TPcoipSessionRow {
  std::string ComputerName;     // identifies the session
  float RoundTripLatencyMs = 0;
};

// Each query gives false with a message when it fails; true with no rows means no such sessions.
class IRemoteSessionCounters {
public:
  virtual ~IRemoteSessionCounters() = default;
  virtual bool RemoteFxRows(std::vector<TRemoteFxRow>& rows, std::string& error) const = 0;
  virtual bool IcaSessionRows(std::vector<TIcaSessionRow>& rows, std::string& error) const = 0;
  virtual bool PcoipSessionRows(std::vector<TPcoipSessionRow>& rows, std::string& error) const = 0;
};

IRemoteSessionCounters& SystemRemoteSessionCounters();

}  // namespace lmr::platform
