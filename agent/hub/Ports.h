#pragma once
// Maps a local TCP port to the process that owns it.
#include <cstdint>
#include <string>

#include "PortOwner.h"

namespace lmr {

class TLmrEndpointJSONConfig;

class TPorts {
public:
  TPorts(const TLmrEndpointJSONConfig* configuration, const platform::IPortOwner& owner)
      : FLmrEndpointConfig(configuration), FOwner(owner) {}
  // PID owning an established IPv4 or IPv6 TCP connection whose local port is this port; -1 when none.
  int GetPIDInfoFromOpenPort(int port) const;
  // The sender of a request that reached us: the socket whose local end is the peer's address and
  // port and whose remote end is our port. claimedPid: the process the request says sent it,
  // looked at first and taken only when it holds the socket.
  platform::TTcpOwner GetSenderOfConnection(const std::string& peerAddress, uint16_t peerPort, uint16_t ourPort,
                                            int claimedPid = -1) const;

private:
  [[maybe_unused]] const TLmrEndpointJSONConfig* FLmrEndpointConfig;  // not owned
  const platform::IPortOwner& FOwner;
};

}  // namespace lmr
