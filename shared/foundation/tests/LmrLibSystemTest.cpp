#include "LmrLibSystem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "FakeClock.h"
#include "FakeProcessTable.h"
#include "FakeRegistry.h"
#include "FakeSystemInfo.h"
#include "FakeVersionInfo.h"

using namespace lmr;
namespace fakes = lmr::platform::testing;
namespace fs = std::filesystem;

namespace {
class FolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    FDir = fs::temp_directory_path() /
           ("lmr-lib-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(FDir);
    fs::create_directories(FDir);
  }
  void TearDown() override { fs::remove_all(FDir); }
  void Touch(const fs::path& rel) {
    fs::create_directories((FDir / rel).parent_path());
    std::ofstream(FDir / rel) << "x";
  }
  fs::path FDir;
};
}  // namespace

TEST_F(FolderTest, FindFilesInFolder) {
  for (const char* f : {"a.log", "B.LOG", ".hidden.log", "c.txt", "sub/d.log", "sub/deeper/e.log", ".cache/f.log"})
    Touch(f);
  fs::create_directories(FDir / "folder.log");
  std::vector<std::string> list;
  FindFilesInFolder(FDir.string(), "*.log", false, list);
  auto rel = [&](std::vector<std::string> l) {
    for (auto& p : l) p = fs::path(p).lexically_relative(FDir).string();
    std::sort(l.begin(), l.end());
    return l;
  };
  EXPECT_EQ(rel(list), (std::vector<std::string>{".hidden.log", "B.LOG", "a.log"}));
  list.assign({"kept"});
  FindFilesInFolder(FDir.string(), "*.log", true, list);
  EXPECT_EQ(list.front(), "kept");
  list.erase(list.begin());
  EXPECT_EQ(rel(list), (std::vector<std::string>{".hidden.log", "B.LOG", "a.log", "sub/d.log", "sub/deeper/e.log"}));
  list.clear();
  FindFilesInFolder((FDir / "missing").string(), "*", true, list);
  EXPECT_TRUE(list.empty());
}

TEST_F(FolderTest, AppendTextToFile) {
  const std::string file = (FDir / "out.txt").string();
  EXPECT_TRUE(AppendTextToFile(file, "one"));
  EXPECT_TRUE(AppendTextToFile(file, "\r\ntwo"));
  std::ifstream f(file, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_EQ(s.str(), "one\r\ntwo");
  EXPECT_FALSE(AppendTextToFile((FDir / "no" / "such" / "x.txt").string(), "x"));
}

TEST(LmrLibSystem, SpecialFolders) {
  setenv("LMR_COMMON_APPDATA", "/tmp/lmr-common", 1);
  setenv("XDG_DATA_HOME", "/tmp/lmr-user", 1);
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_COMMON_APPDATA), "/tmp/lmr-common");
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA), "/tmp/lmr-user");
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), "/tmp/lmr-user");
  EXPECT_EQ(GetSpecialFolderPath(5), "");
  unsetenv("LMR_COMMON_APPDATA");
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_COMMON_APPDATA), "/var/lib");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(fs::path(GetThisModuleFileName()).filename(), "foundation_tests");
}

TEST(LmrLibSystem, WaitProcessingMessagesUsesClock) {
  fakes::TFakeClock clock;
  int64_t t0 = clock.TickMs();
  WaitProcessingMessages(0, 10, clock);
  EXPECT_EQ(clock.TickMs(), t0);
  WaitProcessingMessages(95, 10, clock);
  EXPECT_EQ(clock.TickMs() - t0, 100);
}

TEST(LmrLibSystem, MachineFacts) {
  fakes::TFakeSystemInfo info;
  info.FComputerName = "WS01";
  info.FDomainName = "CORP";
  EXPECT_EQ(GetLocalComputerName(info), "WS01");
  EXPECT_EQ(GetWorkstationInfoName(info, 0), "WS01");
  EXPECT_EQ(GetWorkstationInfoName(info, 1), "CORP");
  EXPECT_EQ(GetWorkstationInfoName(info, 2), "");
  EXPECT_EQ(GetComputerDomainName(info), "CORP");
  EXPECT_EQ(GetWindowsProductName(info), "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(GetLocaleLanguageCode(info), "en");
  EXPECT_EQ(GetLocaleCountryCode(info), "GBR");
  EXPECT_FALSE(IsPortableComputer(info));
  info.FBattery = true;
  EXPECT_TRUE(IsPortableComputer(info));
  EXPECT_EQ(GetComputerSID(info), "S-1-5-21-1-2-3");
  info.FMachineSID.clear();
  EXPECT_THROW(GetComputerSID(info), std::runtime_error);

  fakes::TFakeProcessTable procs;
  procs.FOwners[77] = {"alice", "WS01"};
  std::string user, domain;
  EXPECT_TRUE(GetProcessUserAndDomain(procs, 77, user, domain));
  EXPECT_EQ(user + "\\" + domain, "alice\\WS01");
  EXPECT_FALSE(GetProcessUserAndDomain(procs, 78, user, domain));
}

TEST(LmrLibSystem, SIDText) {
  // S-1-5-21-1004336348-1177238915-682003330-512
  std::vector<uint8_t> sid = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 0xDC, 0xF4, 0xDC, 0x3B, 0x83, 0x3D, 0x2B, 0x46,
                              0x82, 0x8B, 0xA6, 0x28, 0x00, 0x02, 0x00, 0x00};
  EXPECT_EQ(SIDToString(sid), "S-1-5-21-1004336348-1177238915-682003330-512");
  EXPECT_EQ(SIDToString({1, 1, 0x01, 0x02, 0, 0, 0, 9, 7, 0, 0, 0}), "S-1-0x010200000009-7");
  EXPECT_EQ(SIDToString({1, 2, 0, 0, 0, 0, 0, 5, 1, 0, 0, 0}), "");  // truncated
  EXPECT_EQ(UidToSIDText(1000), "S-1-22-1-1000");
  EXPECT_EQ(GetCurrentUserSIDText(), "S-1-22-1-" + std::to_string(geteuid()));
}

TEST(LmrLibSystem, RegistryLastRootWins) {
  using platform::TRegistryRoot;
  fakes::TFakeRegistry reg;
  const std::vector<TRegistryRoot> both = {TRegistryRoot::LocalMachine, TRegistryRoot::CurrentUser};
  EXPECT_EQ(ReadRegistryString(reg, both, "SOFTWARE\\Lmr", "Port", "80"), "80");
  reg.WriteString(TRegistryRoot::LocalMachine, "SOFTWARE\\Lmr", "Port", "8080");
  EXPECT_EQ(ReadRegistryString(reg, both, "SOFTWARE\\Lmr", "Port", "80"), "8080");
  reg.WriteString(TRegistryRoot::CurrentUser, "SOFTWARE\\Lmr", "Port", "9090");
  EXPECT_EQ(ReadRegistryString(reg, both, "SOFTWARE\\Lmr", "Port", "80"), "9090");
  EXPECT_EQ(ReadRegistryStringWithAccess(reg, {TRegistryRoot::LocalMachine}, "SOFTWARE\\Lmr", "Port", "80", 0x100),
            "8080");
}

TEST(LmrLibSystem, VersionData) {
  fakes::TFakeVersionInfo versions;
  platform::TVersionStrings s;
  s.CompanyName = "Lumarel";
  s.FileVersion = "1.2.3.4";
  versions.FFiles["/opt/lumarel/bin/Lmrhub"] = s;
  TEXEVersionData d = GetEXEVersionData(versions, "/opt/lumarel/bin/Lmrhub");
  EXPECT_EQ(d.CompanyName, "Lumarel");
  EXPECT_EQ(d.FileVersion, "1.2.3.4");
  EXPECT_EQ(d.SpecialBuild, "");
  EXPECT_THROW(GetEXEVersionData(versions, "/bin/true"), std::runtime_error);
  EXPECT_EQ(GetAppVersionString(versions), "1.2.3.4");
  versions.FHasAppVersion = false;
  int major = 9, minor = 9, release = 9, build = 9;
  GetAppVersionNumbers(versions, major, minor, release, build);
  EXPECT_EQ(major + minor + release + build, 36);  // unchanged
  EXPECT_EQ(GetAppVersionString(versions), "0.0.0.0");
}
