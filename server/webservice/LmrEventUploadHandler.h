#pragma once
// The event upload endpoint: checks and filters one event per request, routes accepted events to
// the staging and export files (configuration changes to the log database) and answers with the
// newer endpoint configuration when the client's copy is older.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "HttpTypes.h"

namespace lmr::platform {
class IClock;
class ITimeZone;
}  // namespace lmr::platform

namespace lmr {

class TConfigServer;
class TLmrEndpointJSONConfig;
class TLmrEvent;
class TLmrEventStaging;
struct TFileStamp;
class TLmrUploadLedger;

// Alert thresholds of config_server (32-bit floats, default 0; -1 or less switches a row off).
struct TEventAlertThresholds {
  float UserWaitTime = 0;
  float DXR = 0;
  float AppResponseTime = 0;
  float ProgLaunchTime = 0;
  float LogonDelayTime = 0;
  static TEventAlertThresholds FromConfigServer(const TConfigServer& config);
};

// Stores a "ConfigChange" event in the log database; true when it was stored.
using TConfigChangeStore = std::function<bool(const TLmrEvent&)>;

inline constexpr const char* kEndpointConfigServerSideFileName = "EndpointConfigServerSide.json";

class TLmrEventUploadHandler {
public:
  // None of the references is owned; all must outlive the handler.
  TLmrEventUploadHandler(const TLmrEndpointJSONConfig& endpointConfig, TEventAlertThresholds thresholds,
                         TLmrEventStaging& staging, std::string endpointConfigServerSidePath,
                         TConfigChangeStore configChangeStore, const platform::IClock& clock,
                         const platform::ITimeZone& zone);
  ~TLmrEventUploadHandler();

  // The HTTP server's handler for every request.
  void ProcessHTTPServerCommandGet(const platform::THttpRequest& request, platform::THttpResponse& response);
  struct TStampAhead;
  // Routes one accepted event. Empty result when it was stored; otherwise why it was not. With
  // `stampAhead`, the configuration file's stamp is taken while the row waits for the staging file.
  std::string ProcessLmrEventFileContent(TLmrEvent& event, const std::string& eventFilePath,
                                         const std::string& eventFileContent, TStampAhead* stampAhead = nullptr);
  static void CheckEventAlertThresholds(const TLmrEvent& event, const TEventAlertThresholds& thresholds);

  // Whether a reply with the configuration is due (both time stamps are local epoch milliseconds).
  static bool IsNewerConfigAvailable(int64_t endpointTimestamp, int endpointBias, int64_t serverTimestamp,
                                     int serverBias);

  const std::string& EndpointConfigServerSidePath() const { return FEndpointConfigPath; }
  // With a ledger, an event already stored is answered "OK" and not stored again (not owned).
  // The ledger's key writes go with the staging files' hand-overs.
  void SetUploadLedger(TLmrUploadLedger* ledger);

private:
  // Empty when the event may go on; else the rejection reason phrase.
  std::string CheckEvent(TLmrEvent& event) const;
  // `ahead`: the stamp already taken.
  void AddConfigurationReply(int64_t endpointTimestamp, int endpointBias, platform::THttpResponse& response,
                             const TStampAhead* ahead = nullptr);
  int ServerBias() const;
  // The reply's reason phrase for the configuration file as it stands (read again only when the
  // file changed); empty when the file still carries the default address. False when unreadable.
  bool ConfigurationReason(const TFileStamp& stamp, std::string& reason);

  const TLmrEndpointJSONConfig& FEndpointConfig;
  TEventAlertThresholds FThresholds;
  TLmrEventStaging& FStaging;
  std::string FEndpointConfigPath;
  TConfigChangeStore FConfigChangeStore;
  std::mutex FLogDatabaseLock;  // the log-database handler's connections are shared
  const platform::IClock& FClock;
  const platform::ITimeZone& FZone;

  struct TConfigReplyCache;
  std::unique_ptr<TConfigReplyCache> FConfigReply;
  TLmrUploadLedger* FLedger = nullptr;
};

}  // namespace lmr
