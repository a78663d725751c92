// The hub's inventory change check against the real intake service and log database: the
// "ConfigChange" event of a first start is stored as configuration history; a restart without
// changes sends nothing.
#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include "HubConfigChange.h"
#include "HubFixture.h"
#include "HubForwarder.h"
#include "HubMaintenance.h"
#include "ServerDBTest.h"
#include "WebServiceFakes.h"

namespace lmr::testing {
namespace {

class HubConfigChangeDBTest : public THubFixture {
protected:
  void SetUp() override {
    if (!testdb::HaveTestServer())
      GTEST_SKIP() << "needs the throwaway PostgreSQL (PGHOST/PGPORT)";
    THubFixture::SetUp();
    FDBs.Name("lmr_hubcfg_", "lmr_hublog_");
    FDBs.Create();
    testsupport::WriteFile(FIntakeFolder / "ServerConfig.json", FDBs.ServerConfig());
    FIntake = std::make_unique<TLmrWebServiceSvc>(FIntakeFakes.Platform(), FIntakeFolder.Path());
    FIntake->SetBindingOverride("127.0.0.1", 0);
    bool started = false;
    FIntake->Start(started);
    ASSERT_TRUE(started);
    FIntake->TmrStartUpTimer();
    ASSERT_TRUE(FIntake->HttpServerActive());

    Inventory.FHardware.Computer = "testpc";
    Inventory.FHardware.CPUName = "Xeon";
    Inventory.FHardware.PhysicalTotal = 8ull << 30;
    Inventory.FOS.OSName = "Debian GNU/Linux";
    Inventory.FOS.MajorVersion = 12;
    Inventory.FPrograms = {{"bash", "5.2"}};
  }
  void TearDown() override {
    if (FDBs.Config.empty()) return;
    THubFixture::TearDown();
    if (FIntake) FIntake->ServiceStop();
    FIntake.reset();
    FDBs.Drop();
  }
  pqxx::result Sql(const std::string& sql) { return testdb::ExecIn(FDBs.Log, sql); }
  // One hub run: start-up (which runs the change check) and one upload pass.
  void RunHub(THubForwarder& forwarder, THubMaintenance& maintenance, THubConfigChangeCheck& check) {
    WriteConfig(ConfigWithPort(FreeLoopbackPort(), ",\"LmrWebServiceURL\":\"http://127.0.0.1:" +
                                                       std::to_string(FIntake->HttpPort()) + "/\""));
    MakeHub();
    check.Connect(maintenance);
    Hub->AddModule(forwarder);
    Hub->AddModule(maintenance);
    Hub->AddModule(check);
    ASSERT_TRUE(Hub->StartUp());
    FQueuedAtStart = forwarder.UploadQueue().Count();
    Hub->tmrCheckUXEventDataFileQueueFired();
  }

  testdb::TServerDatabases FDBs;
  testsupport::TWebServiceFakes FIntakeFakes;
  testsupport::TTempFolder FIntakeFolder;
  std::unique_ptr<TLmrWebServiceSvc> FIntake;
  size_t FQueuedAtStart = 0;
  // A first run and a restart; the fixture's tear-down stops the hub while they exist.
  THubForwarder FForwarder[2];
  THubMaintenance FMaintenance[2];
  THubConfigChangeCheck FCheck[2];
};

TEST_F(HubConfigChangeDBTest, FirstStartIsStoredAsConfigurationHistoryAndAnUnchangedRestartSendsNothing) {
  THubForwarder& forwarder = FForwarder[0];
  RunHub(forwarder, FMaintenance[0], FCheck[0]);
  EXPECT_EQ(FQueuedAtStart, 1u);
  EXPECT_EQ(forwarder.UploadQueue().Count(), 0u);  // delivered
  auto rows = Sql("SELECT conflog_computer_name, conflog_hardware_config_hash, conflog_hardware_config_diffs, "
                  "conflog_software_config_diffs, conflog_hardware_config FROM log_computer_config_changes");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].as<std::string>(), "testpc");
  EXPECT_EQ(rows[0][1].as<std::string>(), Hub->State().ScratchpadHashes.FHardwarePropsMD5Hash);
  const std::string hwDiffs = rows[0][2].as<std::string>();
  for (const char* name : {"AddedProp-Computer_CPU-Name", "AddedProp-Computer_Memory", "AddedProp-Computer_System",
                           "AddedProp-Computer_Model", "AddedProp-Computer_Manufacturer"})
    EXPECT_NE(hwDiffs.find(name), std::string::npos) << name << " in " << hwDiffs;
  EXPECT_NE(hwDiffs.find("Xeon"), std::string::npos);
  EXPECT_EQ(hwDiffs.find("ChangedProp-"), std::string::npos);
  const std::string swDiffs = rows[0][3].as<std::string>();
  for (const char* name : {"AddedProp-OS_Name", "AddedProp-OS_Major_Version", "AddedProp-Software_Name-bash-5.2"})
    EXPECT_NE(swDiffs.find(name), std::string::npos) << name << " in " << swDiffs;
  EXPECT_NE(rows[0][4].as<std::string>().find("Computer_CPU-Name"), std::string::npos);

  // restart without a change: nothing is queued, nothing new is stored
  bool stopped = true;
  Hub->Stop(stopped);
  Hub.reset();
  RunHub(FForwarder[1], FMaintenance[1], FCheck[1]);
  EXPECT_EQ(FQueuedAtStart, 0u);
  EXPECT_EQ(Sql("SELECT count(*) FROM log_computer_config_changes")[0][0].as<int>(), 1);
  EXPECT_EQ(Hub->State().ScratchpadHashes.FHardwarePropsMD5Hash, Hub->State().ScratchpadHashes.FPrevHardwarePropsMD5Hash);
}

}  // namespace
}  // namespace lmr::testing
