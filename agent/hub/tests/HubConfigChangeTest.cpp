// The inventory change check against saved inventories, with the event queue recorded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "Debug.h"
#include "FakeClock.h"
#include "FakeInventorySource.h"
#include "FakeSystemInfo.h"
#include "FakeTimeZone.h"
#include "HubConfigChange.h"
#include "HubMaintenance.h"
#include "LoggedText.h"
#include "TracedFolderTest.h"
#include "LmrDateConvLib.h"
#include "MemorySinks.h"

namespace lmr::testing {
namespace {

namespace fs = std::filesystem;

class HubConfigChangeTest : public TTracedFolderTest {
protected:
  HubConfigChangeTest() : TTracedFolderTest("lmr_cfgchk_", 2 * 3600) {}
  void SetUp() override {
    TTracedFolderTest::SetUp();
    Hub.Locks = std::make_unique<THubLocks>();
    Hub.Config = std::make_unique<TLmrEndpointJSONConfig>(Folder.string(), TLmrEndpointHostFacts{});
    Hub.Platform.Inventory = &Inventory;
    Hub.Platform.SystemInfo = &System;
    Hub.ComputerName = "pc1";
    Hub.HubUser = "root";
    Hub.HardwareSavedValuesFilePath = (Folder / "HardwareSavedValues.json").string();
    Hub.SoftwareSavedValuesFilePath = (Folder / "SoftwareSavedValues.json").string();
    Hub.EventQueue.SetHandler([this](std::unique_ptr<TLmrEvent> e) {
      if (!QueueFailure.empty()) throw std::runtime_error(QueueFailure);
      Events.push_back(std::move(e));
    });
    Inventory.FHardware.Computer = "pc1";
    Inventory.FHardware.CPUName = "Xeon";
    Inventory.FHardware.PhysicalTotal = 8ull << 30;
    Inventory.FOS.OSName = "Debian GNU/Linux";
    Inventory.FOS.MajorVersion = 12;
    Inventory.FPrograms = {{"bash", "5.2"}};
  }
  void Check() {
    THubConfigChangeCheck check;
    check.StartUp(Hub, THubStartStage::Inventory);
  }
  bool Logged(int type, const std::string& start) const {
    for (const auto& e : Log.Entries())
      if (e.EventType == type && LoggedText(e.Message).rfind(start, 0) == 0) return true;
    return false;
  }

  platform::testing::TFakeInventorySource Inventory;
  platform::testing::TFakeSystemInfo System;
  THubState Hub;
  std::vector<std::unique_ptr<TLmrEvent>> Events;
  std::string QueueFailure;
};

TEST_F(HubConfigChangeTest, FirstRunSendsEverythingAsAddedThenAnUnchangedRestartSendsNothing) {
  Check();
  ASSERT_EQ(Events.size(), 1u);
  const TLmrEvent& e = *Events[0];
  EXPECT_EQ(e.FEventType, "ConfigChange");
  EXPECT_EQ(e.FOrignalPayloadType, "Data");
  EXPECT_EQ(e.FEpochTimestamp, 1'700'000'000'000);
  EXPECT_EQ(e.FTimeZoneBias, 2);
  EXPECT_NEAR(e.FLocalEventTime - e.FEventTime, 2.0 / 24.0, 1e-9);
  EXPECT_EQ(e.FComputerName, "pc1");
  EXPECT_EQ(e.FUsername, "root");
  EXPECT_NE(e.FHardwareConfigDiffs.find(R"("AddedProp-Computer_CPU-Name"="Xeon")"), std::string::npos) << e.FHardwareConfigDiffs;
  EXPECT_NE(e.FHardwareConfigDiffs.find(R"("AddedProp-Computer_Memory"="8192MB")"), std::string::npos);
  EXPECT_NE(e.FSoftwareConfigDiffs.find(R"("AddedProp-Software_Name-bash-5.2"="5.2")"), std::string::npos)
      << e.FSoftwareConfigDiffs;
  EXPECT_NE(e.FHardwareConfig.find(R"("Computer_CPU-Name"="Xeon")"), std::string::npos);
  EXPECT_EQ(e.FHardwareConfigHash.size(), 32u);
  EXPECT_NE(e.FHardwareConfigHash, e.FHardwareConfigPrevHash);
  EXPECT_EQ(Hub.ScratchpadHashes.FHardwarePropsMD5Hash, e.FHardwareConfigHash);
  EXPECT_EQ(Hub.ScratchpadHashes.FPrevSoftwarePropsMD5Hash, e.FSoftwareConfigPrevHash);
  EXPECT_TRUE(fs::exists(Hub.HardwareSavedValuesFilePath));
  EXPECT_TRUE(fs::exists(Hub.SoftwareSavedValuesFilePath));

  // restart without changes: no event, equal current and previous hashes
  Hub.ScratchpadHashes = {};
  Check();
  EXPECT_EQ(Events.size(), 1u);
  EXPECT_EQ(Hub.ScratchpadHashes.FHardwarePropsMD5Hash, e.FHardwareConfigHash);
  EXPECT_EQ(Hub.ScratchpadHashes.FPrevHardwarePropsMD5Hash, e.FHardwareConfigHash);
  EXPECT_EQ(Hub.ScratchpadHashes.FSoftwarePropsMD5Hash, Hub.ScratchpadHashes.FPrevSoftwarePropsMD5Hash);

  // a software change only, found on the maintenance tick
  Inventory.FPrograms.push_back({"curl", "7.88"});
  THubConfigChangeCheck check;
  THubMaintenance maintenance;
  check.Connect(maintenance);
  maintenance.CheckForConfigChanges(Hub);
  ASSERT_EQ(Events.size(), 2u);
  EXPECT_EQ(Events[1]->FHardwareConfigDiffs, "");
  EXPECT_EQ(Events[1]->FSoftwareConfigDiffs, R"("AddedProp-Software_Name-curl-7.88"="7.88")");
  EXPECT_FALSE(Events[1]->FHardwareConfig.empty());
}

TEST_F(HubConfigChangeTest, InventoryIsSavedOnlyWhenItsEventWasQueued) {
  QueueFailure = "queue closed";
  Check();
  EXPECT_TRUE(Events.empty());
  EXPECT_TRUE(Logged(etError, "SendConfigChangeEvent Error: queue closed|"));
  EXPECT_FALSE(fs::exists(Hub.HardwareSavedValuesFilePath));
  EXPECT_FALSE(fs::exists(Hub.SoftwareSavedValuesFilePath));
  // the change is found again by the next check
  QueueFailure.clear();
  Check();
  ASSERT_EQ(Events.size(), 1u);
  EXPECT_NE(Events[0]->FHardwareConfigDiffs.find("AddedProp-"), std::string::npos);
}

TEST_F(HubConfigChangeTest, CorruptSavedFileAndFailingInventory) {
  Check();
  ASSERT_EQ(Events.size(), 1u);
  std::ofstream(Hub.HardwareSavedValuesFilePath, std::ios::trunc) << "{broken";
  Check();
  ASSERT_EQ(Events.size(), 2u);
  EXPECT_TRUE(Logged(etError, "PopulateHardwarePropsPrevTableFromFile JSON error: "));
  EXPECT_NE(Events[1]->FHardwareConfigDiffs.find(R"("AddedProp-Computer_CPU-Name"="Xeon")"), std::string::npos);
  EXPECT_EQ(Events[1]->FSoftwareConfigDiffs, "");
  std::ifstream in(Hub.HardwareSavedValuesFilePath);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("\"Computer_CPU-Name\":\"Xeon\""), std::string::npos) << text;

  // the inventory fails: no event, saved files stay as they were
  const auto before = fs::last_write_time(Hub.HardwareSavedValuesFilePath);
  Inventory.FailWith = "no dmi";
  Check();
  EXPECT_EQ(Events.size(), 2u);
  EXPECT_TRUE(Logged(etError, "PopulateHardwarePropsTables Error: no dmi|"));
  EXPECT_TRUE(Logged(etError, "PopulateSoftwarePropsTables Error: no dmi|"));
  EXPECT_EQ(fs::last_write_time(Hub.HardwareSavedValuesFilePath), before);
}

}  // namespace
}  // namespace lmr::testing
