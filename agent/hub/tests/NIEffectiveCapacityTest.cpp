// Learned interface capacities, their file and the remote-session round-trip fields.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Debug.h"
#include "FakeClock.h"
#include "FakeRemoteSessionCounters.h"
#include "FakeTimeZone.h"
#include "LoggedText.h"
#include "TracedFolderTest.h"
#include "LmrDateConvLib.h"
#include "LmrEvent.h"
#include "MemorySinks.h"
#include "NIEffectiveCapacity.h"
#include "RemoteSessionCounters.h"

namespace lmr::testing {
namespace {

namespace fs = std::filesystem;

class NIEffectiveCapacityTest : public TTracedFolderTest {
protected:
  NIEffectiveCapacityTest() : TTracedFolderTest("lmr_nicap_") {}
  void SetUp() override {
    TTracedFolderTest::SetUp();
    Path = (Folder / "NIEffectiveCapacity.json").string();
  }
  std::string FileText() const {
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string Path;
};

TEST_F(NIEffectiveCapacityTest, RatesPercentsAndMaximum) {
  TNIEffectiveCapacity cap(Path);
  cap.AddInputValue("eth0", "", 1'000'000, "e1000e");
  const auto& r = *cap.FNIEffectiveCapacityTable.at("eth0||e1000e");
  EXPECT_FLOAT_EQ(r.NIMaxInputRate, 0);
  EXPECT_FLOAT_EQ(r.NILastInputRateAsPercentOfMax, 0);
  EXPECT_EQ(r.NIInputValuesCount, 1);
  struct TStep {
    int64_t AfterMs, Raw;
    float Max, Percent;
  } steps[] = {{1000, 3'000'000, 2000, 100},  // first rate becomes the maximum
               {1000, 4'000'000, 2000, 50},
               {0, 9'000'000, 2000, 50},      // same millisecond: nothing changes
               {1000, 7'000'000, 3000, 100},  // a higher rate raises the maximum
               {1000, 4'000'000, 3000, -100}};  // counter reset: negative, the maximum stays
  for (const auto& s : steps) {
    Clock.Advance(s.AfterMs);
    cap.AddInputValue("ETH0", "", s.Raw, "E1000E");  // keys ignore case
    EXPECT_FLOAT_EQ(r.NIMaxInputRate, s.Max) << s.Raw;
    EXPECT_FLOAT_EQ(r.NILastInputRateAsPercentOfMax, s.Percent) << s.Raw;
  }
  EXPECT_EQ(r.NIInputValuesCount, 5);
  EXPECT_EQ(r.NILastRawInputValue, 4'000'000);

  cap.AddOutputValue("eth0", "", 1, "e1000e");
  cap.AddOutputValue("eth0", "", 0, "e1000e");
  EXPECT_EQ(r.NIMaxOutputQueueLength, 1);
  EXPECT_EQ(r.NILastOutputQueueLength, 0);
  EXPECT_EQ(r.NIOutputValuesCount, 2);
  EXPECT_EQ(r.NIIDString(), "eth0_e1000e");
}

TEST_F(NIEffectiveCapacityTest, FileRoundTripKeepsLargeCountersAndBarsInNames) {
  {
    TNIEffectiveCapacity cap(Path);
    cap.AddInputValue("tun|vpn", "c|ap", 5'000'000'000, "dr\\iver|x");
    Clock.Advance(1000);
    cap.AddInputValue("tun|vpn", "c|ap", 5'002'000'000, "dr\\iver|x");
    cap.AddOutputValue("tun|vpn", "c|ap", 3, "dr\\iver|x");
    cap.AddInputValue("eth0", "", 2'147'483'648, "e1000e");
  }
  EXPECT_NE(FileText().find(R"("eth0||e1000e":"eth0||e1000e|2147483648|0.00|0.00|1|0|0|1700000001000")"),
            std::string::npos)
      << FileText();
  TNIEffectiveCapacity again(Path);
  ASSERT_EQ(again.FNIEffectiveCapacityTable.size(), 2u);
  const auto& r = *again.FNIEffectiveCapacityTable.at("tun|vpn|c|ap|dr\\iver|x");
  EXPECT_EQ(r.NIName, "tun|vpn");
  EXPECT_EQ(r.NICaption, "c|ap");
  EXPECT_EQ(r.NIDescription, "dr\\iver|x");
  EXPECT_EQ(r.NILastRawInputValue, 5'002'000'000);
  EXPECT_FLOAT_EQ(r.NIMaxInputRate, 2000);
  EXPECT_FLOAT_EQ(r.NILastInputRateAsPercentOfMax, 100);
  EXPECT_EQ(r.NIInputValuesCount, 2);
  EXPECT_EQ(r.NIMaxOutputQueueLength, 3);
  EXPECT_EQ(r.NILastOutputQueueLength, 0);  // not saved
  EXPECT_EQ(r.NIOutputValuesCount, 1);
  EXPECT_EQ(r.NILastReadingTimestamp, 1'700'000'001'000);
  EXPECT_EQ(again.FNIEffectiveCapacityTable.at("eth0||e1000e")->NILastRawInputValue, 2'147'483'648);
  EXPECT_FALSE(fs::exists(Path + ".tmp"));
}

TEST_F(NIEffectiveCapacityTest, CorruptFileIsLoggedAndDeleted) {
  for (const std::string text : {"[1,2]", "not json", R"({"a||b":"a||b|1|0|0|1|0|0|1","A||B":"a||b|2|0|0|1|0|0|1"})"}) {
    Log.Clear();
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << text;
    TNIEffectiveCapacity cap(Path);
    EXPECT_FALSE(fs::exists(Path)) << text;
    ASSERT_EQ(Log.Entries().size(), 1u) << text;
    EXPECT_EQ(Log.Entries()[0].EventType, etError);
    EXPECT_EQ(LoggedText(Log.Entries()[0].Message).rfind("TNIEffectiveCapacity.ReadValues JSON error: FromJSON Error: ", 0), 0u)
        << Log.Entries()[0].Message;
    EXPECT_NE(Log.Entries()[0].Message.find(". Deleting corrupt file."), std::string::npos);
  }
  // numbers that do not parse are 0
  std::string error;
  TNIEffectiveCapacity cap("");
  cap.FromJSON(R"({"e||d":"e||d|x|1.5|Error|2|3|4|5"})", error);
  EXPECT_EQ(error, "");
  const auto& r = *cap.FNIEffectiveCapacityTable.at("e||d");
  EXPECT_EQ(r.NILastRawInputValue, 0);
  EXPECT_FLOAT_EQ(r.NIMaxInputRate, 1.5f);
  EXPECT_FLOAT_EQ(r.NILastInputRateAsPercentOfMax, 0);
  EXPECT_EQ(r.NILastReadingTimestamp, 5);
}

TEST_F(NIEffectiveCapacityTest, RoundTripFieldsFromRemoteSessionCounters) {
  platform::testing::TFakeRemoteSessionCounters counters;
  counters.FRemoteFx = {{"RDP-Tcp 5", 11, 12, 13, 14}, {"RDP-Tcp 6", 21, 22, 23, 24}};
  counters.FIca = {{"_Server Total bob", "bob", true, 9, 9, 9}, {"ICA bob (1)", "bob", true, 1, 2, 3}};
  counters.FPcoip = {{"pc1", 250}};
  TLmrEvent event;
  event.FWinStationName = "rdp-tcp#5";
  event.FUsername = "Bob";
  event.FComputerName = "PC1";
  TNIEffectiveCapacity::PopulateEventWithRTTData(counters, event);
  EXPECT_FLOAT_EQ(event.FRDPCurrentTCPRTT, 11);
  EXPECT_FLOAT_EQ(event.FRDPCurrentUDPBandwidth, 14);
  EXPECT_FLOAT_EQ(event.FRTTCitrixLatencyLastRecorded, 1);
  EXPECT_FLOAT_EQ(event.FRTTCitrixLatencyStdDev, 3);
  EXPECT_FLOAT_EQ(event.FPCoIPRoundTripLatency, 0.25f);

  counters.FRemoteFxError = "query failed";
  TNIEffectiveCapacity::GetRemoteFXNetworkData(counters, event);
  EXPECT_FLOAT_EQ(event.FRDPCurrentTCPRTT, 0);
  EXPECT_FLOAT_EQ(event.FRDPCurrentUDPBandwidth, 0);

  // this machine has no such counters: all zero
  TNIEffectiveCapacity::PopulateEventWithRTTData(platform::SystemRemoteSessionCounters(), event);
  EXPECT_FLOAT_EQ(event.FRTTCitrixLatencyAvg, 0);
  EXPECT_FLOAT_EQ(event.FPCoIPRoundTripLatency, 0);
}

}  // namespace
}  // namespace lmr::testing
