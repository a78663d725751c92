#include "HubConfigChange.h"

#include "Debug.h"
#include "HubMaintenance.h"
#include "InventorySource.h"
#include "LmrDateConvLib.h"
#include "LmrLibSystem.h"
#include "ProcessMetrics.h"

namespace lmr {

namespace {

void LogStepError(const char* prefix, const std::exception& e) {
  WriteErrorOrDiagnosticEntry(prefix + std::string(e.what()) + "\r\n" + platform::CurrentCallStack(), etError, 1);
}

}  // namespace

void THubConfigChangeCheck::StartUp(THubState& hub, THubStartStage stage) {
  if (stage != THubStartStage::Inventory) return;
  std::lock_guard<std::mutex> lock(hub.Locks->ConfigCheck);
  CheckForConfigChanges(hub);
}

void THubConfigChangeCheck::Connect(THubMaintenance& maintenance) {
  maintenance.CheckForConfigChanges = [this](THubState& hub) { CheckForConfigChanges(hub); };
}

void THubConfigChangeCheck::CheckForConfigChanges(THubState& hub) {
  PopulateHardwarePropsTables(hub);
  PopulateSoftwarePropsTables(hub);
  // The new inventory replaces the saved one only once its change is on its way, so a change
  // whose event could not be queued is found again by the next check.
  if (SendConfigChangeEvent(hub)) {
    SaveHardwarePropsCurrentTable(hub);
    SaveSoftwarePropsCurrentTable(hub);
  }
  DestroyHardwarePropsTableWrapper();
  DestroySoftwarePropsTableWrapper();
}

void THubConfigChangeCheck::PopulateHardwarePropsTables(THubState& hub) {
  std::lock_guard<std::mutex> lock(hub.Locks->HardwareTable);
  try {
    FHardware.reset();
    if (!hub.Platform.Inventory) throw std::runtime_error("No inventory source");
    auto wrapper = std::make_unique<THardwarePropsTableWrapper>();
    wrapper->PopulateHardwarePropsTableFromHardware(*hub.Platform.Inventory);
    FHardware = std::move(wrapper);
    FHardware->PopulateHardwarePropsPrevTableFromFile(hub.HardwareSavedValuesFilePath);
    FHardware->GenerateDiffsTableForCurrentAndPrevTables();
  } catch (const std::exception& e) {
    LogStepError("PopulateHardwarePropsTables Error: ", e);
  }
}

void THubConfigChangeCheck::PopulateSoftwarePropsTables(THubState& hub) {
  std::lock_guard<std::mutex> lock(hub.Locks->SoftwareTable);
  try {
    FSoftware.reset();
    if (!hub.Platform.Inventory) throw std::runtime_error("No inventory source");
    auto wrapper = std::make_unique<TSoftwarePropsTableWrapper>();
    wrapper->PopulateSoftwarePropsCurrentTableFromSystem(*hub.Platform.Inventory);
    FSoftware = std::move(wrapper);
    FSoftware->PopulateSoftwarePropsPrevTableFromFile(hub.SoftwareSavedValuesFilePath);
    FSoftware->GenerateDiffsTableForCurrentAndPrevTables();
  } catch (const std::exception& e) {
    LogStepError("PopulateSoftwarePropsTables Error: ", e);
  }
}

bool THubConfigChangeCheck::SendConfigChangeEvent(THubState& hub) {
  try {
    std::string hardwareDiffs, softwareDiffs;
    {
      std::lock_guard<std::mutex> lock(hub.Locks->HardwareTable);
      if (FHardware) {
        hardwareDiffs = FHardware->HardwarePropsDiffsTableToSortedNVP();
        hub.ScratchpadHashes.FHardwarePropsMD5Hash = FHardware->HardwarePropsCurrentTableToMD5();
        hub.ScratchpadHashes.FPrevHardwarePropsMD5Hash = FHardware->HardwarePropsPrevTableToMD5();
      }
    }
    {
      std::lock_guard<std::mutex> lock(hub.Locks->SoftwareTable);
      if (FSoftware) {
        softwareDiffs = FSoftware->SoftwarePropsDiffsTableToSortedNVP();
        hub.ScratchpadHashes.FSoftwarePropsMD5Hash = FSoftware->SoftwarePropsCurrentTableToMD5();
        hub.ScratchpadHashes.FPrevSoftwarePropsMD5Hash = FSoftware->SoftwarePropsPrevTableToMD5();
      }
    }
    if (hardwareDiffs.empty() && softwareDiffs.empty()) return true;

    auto event = std::make_unique<TLmrEvent>(hub.Config.get());
    event->FEventType = "ConfigChange";
    event->FOrignalPayloadType = "Data";
    event->FEpochTimestamp = GetNowAsUTCEpochTimeMilli();
    event->FEventTime = ConvEpochTimeMilliToUTCDateTime(event->FEpochTimestamp);
    event->FTimeZoneBias = GetTimeZoneBiasInt();
    event->FLocalEventTime = event->FEventTime + event->FTimeZoneBias * 60.0 / 1440.0;
    event->FComputerName = hub.ComputerName;
    event->FComputerDomainName = hub.ComputerDomain;
    event->FUserDomainName = hub.HubDomain;
    event->FUsername = hub.HubUser;
    event->FIPAddress = hub.IPAddress;
    if (hub.Platform.SystemInfo) {
      event->FLanguageCode = GetLocaleLanguageCode(*hub.Platform.SystemInfo);
      event->FCountryCode = GetLocaleCountryCode(*hub.Platform.SystemInfo);
    }
    {
      std::lock_guard<std::mutex> lock(hub.Locks->HardwareTable);
      if (FHardware) {
        event->FHardwareConfigHash = FHardware->HardwarePropsCurrentTableToMD5();
        event->FHardwareConfig = FHardware->HardwarePropsCurrentTableToSortedNVP();
        event->FHardwareConfigDiffs = FHardware->HardwarePropsDiffsTableToSortedNVP();
        event->FHardwareConfigPrevHash = FHardware->HardwarePropsPrevTableToMD5();
        hub.ScratchpadHashes.FHardwarePropsMD5Hash = event->FHardwareConfigHash;
        hub.ScratchpadHashes.FPrevHardwarePropsMD5Hash = event->FHardwareConfigPrevHash;
      }
    }
    {
      std::lock_guard<std::mutex> lock(hub.Locks->SoftwareTable);
      if (FSoftware) {
        event->FSoftwareConfigHash = FSoftware->SoftwarePropsCurrentTableToMD5();
        event->FSoftwareConfig = FSoftware->SoftwarePropsCurrentTableToSortedNVP();
        event->FSoftwareConfigDiffs = FSoftware->SoftwarePropsDiffsTableToSortedNVP();
        event->FSoftwareConfigPrevHash = FSoftware->SoftwarePropsPrevTableToMD5();
        hub.ScratchpadHashes.FSoftwarePropsMD5Hash = event->FSoftwareConfigHash;
        hub.ScratchpadHashes.FPrevSoftwarePropsMD5Hash = event->FSoftwareConfigPrevHash;
      }
    }
    std::lock_guard<std::mutex> lock(hub.Locks->EventQueue);
    hub.EventQueue.Add(std::move(event));
    return true;
  } catch (const std::exception& e) {
    LogStepError("SendConfigChangeEvent Error: ", e);
    return false;
  }
}

void THubConfigChangeCheck::SaveHardwarePropsCurrentTable(THubState& hub) {
  std::lock_guard<std::mutex> lock(hub.Locks->HardwareTable);
  try {
    if (FHardware) FHardware->HardwarePropsCurrentTableToFile(hub.HardwareSavedValuesFilePath);
  } catch (const std::exception& e) {
    LogStepError("SaveHardwarePropsTables Error: ", e);
  }
}

void THubConfigChangeCheck::SaveSoftwarePropsCurrentTable(THubState& hub) {
  std::lock_guard<std::mutex> lock(hub.Locks->SoftwareTable);
  try {
    if (FSoftware) FSoftware->SoftwarePropsCurrentTableToFile(hub.SoftwareSavedValuesFilePath);
  } catch (const std::exception& e) {
    LogStepError("SaveSoftwarePropsTables Error: ", e);
  }
}

void THubConfigChangeCheck::DestroyHardwarePropsTableWrapper() { FHardware.reset(); }

void THubConfigChangeCheck::DestroySoftwarePropsTableWrapper() { FSoftware.reset(); }

}  // namespace lmr
