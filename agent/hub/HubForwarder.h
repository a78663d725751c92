#pragma once
// The hub's data path: events from the event queue are completed, filtered and formatted once per
// destination into the upload queue; the upload timer delivers the queue; failures wait in the
// retry cache.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "CacheFolderWrapper.h"
#include "EventTypeInfoObject.h"
#include "HubState.h"
#include "UXEventFileQueue.h"
#include "UploadJournal.h"

namespace lmr {

class TServerAddressObject;
struct TUIProcessInfo;

class THubForwarder : public IHubModule {
public:
  void StartUp(THubState& hub, THubStartStage stage) override;
  void UploadTimerFired(THubState& hub) override;
  void Stop(THubState& hub) override;

  // Event queue handler (listener thread, event-queue lock held); owns the event. False when a
  // file for it could not be written to the queue's folder.
  bool ProcessWebRequestQueue(std::unique_ptr<TLmrEvent> event);
  void PopulateLmrEventFromComputerContextAndProcessInfo(TLmrEvent& event);
  bool PopulateLmrEventFromProcessInfo(const TUIProcessInfo& info, TLmrEvent& event, int pid);
  bool QueueUXDataEventForForwarding(TLmrEvent& event);

  // Upload pass (main thread).
  void ProcessUXEventDataFileQueue();
  bool UploadDataFileToSAOs(TUXEventFileQueueEntry& entry);
  bool UploadDataFile(TUXEventFileQueueEntry& entry, TServerAddressObject& sao, bool retryOnFailure);
  bool UploadFileToLmrHTTPServer(TUXEventFileQueueEntry& entry, TServerAddressObject& sao);
  bool UploadFileToLocalFile(TUXEventFileQueueEntry& entry, TServerAddressObject& sao, const std::string& dataFolder);
  bool UploadFileToFileAppend(TUXEventFileQueueEntry& entry, TServerAddressObject& sao, const std::string& dataFolder);
  void PopulateUXEventDataFileQueueFromFolders();
  void ProcessRetryFileList();
  void ProcessRetryFile(const TFileProps& props);

  TUXEventFileQueue& UploadQueue() { return FUploadQueue; }
  TCacheFolderWrapper* RetryCache() { return FCache.get(); }
  TUploadJournal* Journal() { return FJournal.get(); }
  const TEventTypeInfoTable& EventTypeStats() const { return FEventTypeStats; }

  // Performance data (attached under the performance-history lock); true when data was attached.
  std::function<bool(TLmrEvent&)> CheckIfPerfMonDataRequired;

private:
  bool CommonStart(const TUXEventFileQueueEntry& entry, TServerAddressObject& sao, const std::string& channel);
  void UpdateStatsOnFileUploadSuccess(const TUXEventFileQueueEntry& entry, TServerAddressObject& sao);
  void UpdateStatsAndRetryOnFileUploadFailure(TUXEventFileQueueEntry& entry, TServerAddressObject& sao, bool retry);
  void PlaceFileOnRetryQueue(TUXEventFileQueueEntry& entry, TServerAddressObject& sao);
  void PopulateUXEventDataFileQueueWithExistingFiles(const std::string& folder);
  void PopulateUXEventDataFileQueueFromJournal();
  void ForgetDeliveredRetryFile(const std::string& path);
  int64_t NowMs() const;

  THubState* FHub = nullptr;
  TUXEventFileQueue FUploadQueue;
  std::unique_ptr<TCacheFolderWrapper> FCache;
  std::unique_ptr<TUploadJournal> FJournal;
  TEventTypeInfoTable FEventTypeStats;
  std::map<std::string, int64_t> FOutageStart;  // destination entry name -> first failure of its outage (UTC ms)
};

// True when the event passes the "ActiveTime" cut-offs of the configuration (other types always pass).
bool CheckHighLowCutoffs(const TLmrEvent& event, float low, float high);
bool CheckActiveTimeHighLowCutoff(float activeTime, float low, float high);

}  // namespace lmr
