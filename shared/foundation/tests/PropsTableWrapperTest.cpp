#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Debug.h"
#include "FakeClock.h"
#include "FakeInventorySource.h"
#include "FakeProcessMetrics.h"
#include "HardwarePropsTableWrapper.h"
#include "JSONEncodeDecode.h"
#include "MemorySinks.h"
#include "SoftwarePropsTableWrapper.h"

using namespace lmr;
namespace fs = std::filesystem;
using platform::testing::TFakeInventorySource;

namespace {

class PropsTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetDebugOutput();
    SetDebugEnvironment({&FClock, &FDebug, &FLog, &FMetrics});
    DebugSettings().ProgramName = "Lmrhub";
    DebugSettings().EventSource = "Lmr";
    DebugSettings().EventLogOn = true;
    DebugSettings().TraceOn = true;
    InitialiseDebugOutput();
    FDir = fs::temp_directory_path() /
           ("lmr-props-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(FDir);
    fs::create_directories(FDir);
    FInventory.FHardware = {"PC-042", " Contoso ", "Box 9000", 1, "Intel", "Intel(R) Core(TM) i7", 3, 8,
                            16384ULL * 1048576};
    FInventory.FOS = {"Debian GNU/Linux 12 (bookworm)", "bookworm", 6, 1, 0};
  }
  void TearDown() override {
    ResetDebugOutput();
    fs::remove_all(FDir);
  }
  std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  platform::testing::TFakeClock FClock;
  platform::testing::TMemoryDebugSink FDebug;
  platform::testing::TMemoryEventLogSink FLog;
  platform::testing::TFakeProcessMetrics FMetrics;
  TFakeInventorySource FInventory;
  fs::path FDir;
};

}  // namespace

TEST_F(PropsTableTest, HardwareTableFromInventory) {
  THardwarePropsTableWrapper w;
  w.PopulateHardwarePropsTableFromHardware(FInventory);
  EXPECT_EQ(w.HardwarePropsCurrentTableToSortedNVP(),
            "\"Computer_CPU-CoreCount\"=\"8\",\"Computer_CPU-Name\"=\"Intel(R) Core(TM) i7\","
            "\"Computer_CPU-PhysCount\"=\"1\",\"Computer_CPU-Stepping\"=\"3\",\"Computer_CPU-Vendor\"=\"Intel\","
            "\"Computer_Manufacturer\"=\"Contoso\",\"Computer_Memory\"=\"16384MB\",\"Computer_Model\"=\"Box 9000\","
            "\"Computer_System\"=\"PC-042\"");
  EXPECT_EQ(w.FHardwarePropsKeysArray.size(), 9u);
  FInventory.FailWith = "SMBIOS not readable";
  try {
    w.PopulateHardwarePropsTableFromHardware(FInventory);
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "SMBIOS not readable");
  }
}

TEST_F(PropsTableTest, FirstRunMakesEveryPropertyAdded) {
  THardwarePropsTableWrapper w;
  w.PopulateHardwarePropsTableFromHardware(FInventory);
  w.PopulateHardwarePropsPrevTableFromFile((FDir / "HardwareSavedValues.json").string());
  w.GenerateDiffsTableForCurrentAndPrevTables();
  ASSERT_EQ(w.FHardwarePropsDiffsTable.size(), 9u);
  for (const auto& [name, value] : w.FHardwarePropsCurrentTable)
    EXPECT_EQ(w.FHardwarePropsDiffsTable.at("AddedProp-" + name), value);
}

TEST_F(PropsTableTest, ChangedAddedRemovedAndLetterCase) {
  THardwarePropsTableWrapper w;
  std::string err;
  w.PopulateHardwarePropsPrevTableFromJson(
      R"({"Computer_Memory":"8192MB","computer_model":"Box 9000","Computer_CPU-Vendor":"intel","Old":"x"})", err);
  ASSERT_EQ(err, "");
  w.PopulateHardwarePropsTableFromHardware(FInventory);
  w.GenerateDiffsTableForCurrentAndPrevTables();
  EXPECT_EQ(w.FHardwarePropsDiffsTable.at("ChangedProp-Computer_Memory"), "8192MB?16384MB");
  EXPECT_EQ(w.FHardwarePropsDiffsTable.at("ChangedProp-Computer_CPU-Vendor"), "intel?Intel");
  EXPECT_EQ(w.FHardwarePropsDiffsTable.count("ChangedProp-Computer_Model"), 0u);
  EXPECT_EQ(w.FHardwarePropsDiffsTable.count("AddedProp-Computer_Model"), 0u);
  EXPECT_EQ(w.FHardwarePropsDiffsTable.at("RemovedProp-Old"), "x");
  EXPECT_EQ(w.FHardwarePropsDiffsTable.at("AddedProp-Computer_System"), "PC-042");
  EXPECT_EQ(w.FHardwarePropsDiffsTable.size(), 9u);  // 2 changed, 6 added, 1 removed
}

TEST_F(PropsTableTest, SortedTextIsOrdinalAndHashed) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> entries;
    std::string sorted;
    std::string md5;
  } cases[] = {
      {{}, "", "D41D8CD98F00B204E9800998ECF8427E"},
      {{{"b", "2"}, {"A", "1"}}, "\"A\"=\"1\",\"b\"=\"2\"", "D2778C1AC66B471EF86D8E90232E9BE5"},
      {{{"a", "1"}, {"B", "2"}}, "\"B\"=\"2\",\"a\"=\"1\"", ""},
      // Characters the ANSI code page lacks hash as '?'.
      {{{"N", "caf\xC3\xA9 \xE2\x9C\x93 \xE2\x82\xAC"}}, "\"N\"=\"caf\xC3\xA9 \xE2\x9C\x93 \xE2\x82\xAC\"",
       "5531267F2F360AB31EA567643AE3A47C"},
  };
  for (const auto& c : cases) {
    THardwarePropsTableWrapper w;
    for (const auto& [n, v] : c.entries) w.FHardwarePropsCurrentTable[n] = v;
    EXPECT_EQ(w.HardwarePropsCurrentTableToSortedNVP(), c.sorted);
    if (!c.md5.empty()) {
      EXPECT_EQ(w.HardwarePropsCurrentTableToMD5(), c.md5) << c.sorted;
    }
  }
  // Beyond the basic plane sorts by UTF-16 code units: U+1F600 (D83D ...) before U+FF21.
  THardwarePropsTableWrapper w;
  w.FHardwarePropsCurrentTable["\xEF\xBC\xA1"] = "1";
  w.FHardwarePropsCurrentTable["\xF0\x9F\x98\x80"] = "2";
  w.HardwarePropsCurrentTableToSortedNVP();
  EXPECT_EQ(w.FHardwarePropsKeysArray, (std::vector<std::string>{"\xF0\x9F\x98\x80", "\xEF\xBC\xA1"}));
}

TEST_F(PropsTableTest, SavedFileReloadsUnchanged) {
  const fs::path file = FDir / "SoftwareSavedValues.json";
  TSoftwarePropsTableWrapper w;
  FInventory.FPrograms = {{"Editor \"Pro\"", "2.0"}, {"C:\\Tools\\x", "1/2"}, {"Caf\xC3\xA9", "1.0"},
                          {"Editor \"Pro\"", "2.0"}};
  w.PopulateSoftwarePropsCurrentTableFromSystem(FInventory);
  EXPECT_EQ(w.FSoftwarePropsCurrentTable.size(), 8u);  // five OS properties and three programs
  EXPECT_EQ(w.FSoftwarePropsCurrentTable.at("Software_Name-Editor \"Pro\"-2.0"), "2.0");
  w.SoftwarePropsCurrentTableToFile(file.string());
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
  EXPECT_EQ(ReadFile(file), w.SoftwarePropsCurrentTableToJson());

  TSoftwarePropsTableWrapper next;
  next.PopulateSoftwarePropsCurrentTableFromSystem(FInventory);
  next.PopulateSoftwarePropsPrevTableFromFile(file.string());
  EXPECT_EQ(next.FSoftwarePropsPrevTable, w.FSoftwarePropsCurrentTable);
  next.GenerateDiffsTableForCurrentAndPrevTables();
  EXPECT_TRUE(next.FSoftwarePropsDiffsTable.empty()) << next.SoftwarePropsDiffsTableToSortedNVP();
  EXPECT_EQ(next.SoftwarePropsPrevTableToMD5(), next.SoftwarePropsCurrentTableToMD5());
  EXPECT_TRUE(FLog.Entries().empty());
}

TEST_F(PropsTableTest, EmptyTableSavesAndLoadsWithoutCorruption) {
  const fs::path file = FDir / "HardwareSavedValues.json";
  THardwarePropsTableWrapper w;
  EXPECT_EQ(w.HardwarePropsCurrentTableToJson(), "");
  w.HardwarePropsCurrentTableToFile(file.string());
  EXPECT_EQ(fs::file_size(file), 0u);
  THardwarePropsTableWrapper next;
  next.PopulateHardwarePropsPrevTableFromFile(file.string());
  EXPECT_TRUE(next.FHardwarePropsPrevTable.empty());
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(FDebug.Contains("Deleting corrupt file"));
}

TEST_F(PropsTableTest, CorruptFileIsLoggedAndDeleted) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"{\"a\":\"1\",", "FromJSON Error: "},
      {"[\"a\"]", "FromJSON Error: The text is not a JSON object"},
      {"{\"a\":\"1\",\"A\":\"2\"}", "FromJSON Error: Duplicate name: A"},
  };
  for (const auto& c : cases) {
    const fs::path file = FDir / "SoftwareSavedValues.json";
    std::ofstream(file, std::ios::binary) << c.text;
    FDebug.Clear();
    TSoftwarePropsTableWrapper w;
    w.PopulateSoftwarePropsPrevTableFromFile(file.string());
    EXPECT_FALSE(fs::exists(file)) << c.text;
    EXPECT_TRUE(FDebug.Contains("PopulateSoftwarePropsPrevTableFromFile JSON error: " + c.error)) << c.text;
    EXPECT_TRUE(FDebug.Contains(". Deleting corrupt file.")) << c.text;
  }
  std::string err = "first";
  THardwarePropsTableWrapper h;
  h.PopulateHardwarePropsPrevTableFromJson("", err);
  EXPECT_EQ(err.rfind("first\r\nFromJSON Error: ", 0), 0u) << err;
}

TEST_F(PropsTableTest, NVPTextFromAnEventRebuildsTheTable) {
  THardwarePropsTableWrapper sender;
  sender.PopulateHardwarePropsTableFromHardware(FInventory);
  sender.FHardwarePropsCurrentTable["Path"] = "C:\\temp";
  // Inside the event JSON the sorted text travels escaped.
  const std::string wire = JSONEscapeString(sender.HardwarePropsCurrentTableToSortedNVP());
  THardwarePropsTableWrapper server;
  std::string formatted, err;
  server.PopulateHardwarePropsPrevTableFromNVP(wire, formatted, err);
  EXPECT_EQ(err, "");
  EXPECT_EQ(server.FHardwarePropsPrevTable, sender.FHardwarePropsCurrentTable);
  EXPECT_NE(formatted.find("\"Computer_Memory\"=\"\"16384MB\"\"\r\n"), std::string::npos) << formatted;
  EXPECT_EQ(server.HardwarePropsPrevTableToMD5(), sender.HardwarePropsCurrentTableToMD5());
  ASSERT_NE(server.FLmrNVPParser, nullptr);

  server.PopulateHardwarePropsPrevTableFromNVP("\\\"a\\\"=\\\"1\\\",\\\"A\\\"=\\\"2\\\"", formatted, err);
  EXPECT_EQ(err.rfind("FromNVP Error: Duplicate name: ", 0), 0u) << err;
}

TEST_F(PropsTableTest, ThisMachine) {
  auto source = platform::CreateLinuxInventorySource();
  THardwarePropsTableWrapper hw;
  hw.PopulateHardwarePropsTableFromHardware(*source);
  EXPECT_FALSE(hw.FHardwarePropsCurrentTable.at("Computer_CPU-Name").empty());
  EXPECT_NE(hw.FHardwarePropsCurrentTable.at("Computer_Memory"), "0MB");
  TSoftwarePropsTableWrapper sw;
  sw.PopulateSoftwarePropsCurrentTableFromSystem(*source);
  EXPECT_FALSE(sw.FSoftwarePropsCurrentTable.at("OS_Name").empty());
  EXPECT_GE(sw.FSoftwarePropsCurrentTable.size(), 105u);
}
