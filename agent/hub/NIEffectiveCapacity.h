#pragma once
// Learned receive capacity and output queues of the network interfaces, kept in
// "NIEffectiveCapacity.json", and the round-trip data of remote display sessions.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "CaseInsensitiveLess.h"

namespace lmr::platform {
class IRemoteSessionCounters;
}

namespace lmr {

class TLmrEvent;

class TNIEffectiveCapacityRecord {
public:
  std::string NIName;
  std::string NICaption;
  std::string NIDescription;
  int64_t NILastRawInputValue = 0;
  float NIMaxInputRate = 0;  // bytes per millisecond
  float NILastInputRateAsPercentOfMax = 0;
  int64_t NIInputValuesCount = 0;
  int64_t NIMaxOutputQueueLength = 0;
  int64_t NILastOutputQueueLength = 0;  // not saved
  int64_t NIOutputValuesCount = 0;
  int64_t NILastReadingTimestamp = 0;

  std::string NIIDString() const { return NIName + "_" + NIDescription; }
};

using TNIEffectiveCapacityTable = std::map<std::string, std::unique_ptr<TNIEffectiveCapacityRecord>, TCaseInsensitiveLess>;

class TNIEffectiveCapacity {
public:
  explicit TNIEffectiveCapacity(std::string PNIEffectiveCapacityFilePath);
  ~TNIEffectiveCapacity();
  TNIEffectiveCapacity(const TNIEffectiveCapacity&) = delete;
  TNIEffectiveCapacity& operator=(const TNIEffectiveCapacity&) = delete;

  void AddInputValue(const std::string& PNIName, const std::string& PNICaption, int64_t PNIRawInputValue,
                     const std::string& PNIDescription);
  void AddOutputValue(const std::string& PNIName, const std::string& PNICaption, int64_t PNIOutputQueueLength,
                      const std::string& PNIDescription);

  void ReadValues(const std::string& path);
  void SaveValues();  // to the kept path when it is not empty; throws on write errors
  void SaveValues(const std::string& path);
  std::string ToJSON() const;
  void FromJSON(const std::string& PJsonText, std::string& PErrorText);

  // Round-trip data of the event's remote session; fields without a source become 0.
  static void PopulateEventWithRTTData(const platform::IRemoteSessionCounters& counters, TLmrEvent& event);
  static void GetCitrixICALatencyData(const platform::IRemoteSessionCounters& counters, TLmrEvent& event);
  static void GetRemoteFXNetworkData(const platform::IRemoteSessionCounters& counters, TLmrEvent& event);
  static void GetPCoIPLatencyData(const platform::IRemoteSessionCounters& counters, TLmrEvent& event);

  static std::string Key(const std::string& name, const std::string& caption, const std::string& description) {
    return name + "|" + caption + "|" + description;
  }

  TNIEffectiveCapacityTable FNIEffectiveCapacityTable;
  std::string FNIEffectiveCapacityFilePath;
};

}  // namespace lmr
