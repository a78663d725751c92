#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <fstream>

#include "AdminSetupFiles.h"
#include "AgentDistribution.h"
#include "FakeRegistry.h"
#include "TestCertificate.h"

using namespace lmr;
namespace pt = lmr::platform::testing;
namespace fs = std::filesystem;

namespace {

std::string Read(const std::string& path) {
  std::string bytes;
  return setup::ReadFileBytes(path, bytes) ? bytes : "<missing>";
}

class AgentDistributionTest : public ::testing::Test {
protected:
  void SetUp() override {
    FDir = pt::MakeTempFolder("lmr-dist") + "/";
    FProgram = FDir + "bin/";
    FLan = FDir + "lan/";
    FWan = FDir + "wan/";
    for (const auto& d : {FProgram, FLan, FWan}) fs::create_directories(d);
    // A template may carry the placeholder in any case.
    std::ofstream(FProgram + "RemoteInstallTemplate.sh") << "#!/bin/sh\nLMR_SERVER=LMRSERVERHOSTNAME\n"
                                                            "smbclient //LmrServerHostName/Lmr-Agent-LAN-Dist\n";
    std::ofstream(FProgram + "RemoteUnInstallTemplate.sh") << "\xEF\xBB\xBFserver=lmrserverhostname\n";
    std::ofstream(FProgram + "AgentInstallTemplate.sh") << "install LmrServerHostName stays\n";
    std::ofstream(FProgram + "AgentUnInstallTemplate.sh") << "uninstall\n";
    FRegistry.WriteString(platform::TRegistryRoot::LocalMachine, "Software\\Lumarel", "LmrAgentLANDistFolder", FLan);
    FRegistry.WriteString(platform::TRegistryRoot::LocalMachine, "Software\\Lumarel", "LmrAgentWANDistFolder", FWan);
  }
  void TearDown() override { pt::RemoveFolder(FDir); }

  pt::TFakeRegistry FRegistry;
  std::string FDir, FProgram, FLan, FWan;
};

TEST_F(AgentDistributionTest, ScriptsCarryTheCheckedServerName) {
  TAgentDistribution dist(FRegistry, FProgram);
  dist.LoadFoldersFromRegistry();
  EXPECT_EQ(dist.FLmrAgentLANDistPathFromRegistry, FLan);
  EXPECT_EQ(dist.FLmrAgentWANDistPathFromRegistry, FWan);
  std::string error;
  ASSERT_TRUE(dist.CreateLmrAgentDistributionFoldersAndFiles("srv1", false, error)) << error;
  EXPECT_EQ(Read(FLan + "RemoteInstall.sh"), "#!/bin/sh\nLMR_SERVER=srv1\nsmbclient //srv1/Lmr-Agent-LAN-Dist\n");
  EXPECT_EQ(Read(FLan + "RemoteUnInstall.sh"), "server=srv1\n");  // no byte-order mark written
  EXPECT_EQ(Read(FWan + "AgentInstall.sh"), "install LmrServerHostName stays\n");
  EXPECT_EQ(Read(FWan + "AgentUnInstall.sh"), "uninstall\n");
  struct stat st{};
  ASSERT_EQ(::stat((FLan + "RemoteInstall.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // A new name rewrites the LAN scripts; the WAN scripts stay equal to their templates.
  ASSERT_TRUE(dist.CreateLmrAgentDistributionFoldersAndFiles("lmr.example.org", false, error));
  EXPECT_EQ(Read(FLan + "RemoteUnInstall.sh"), "server=lmr.example.org\n");
  EXPECT_EQ(Read(FWan + "AgentInstall.sh"), "install LmrServerHostName stays\n");

  // Text that is not a host name never reaches a script.
  EXPECT_FALSE(dist.CreateLmrAgentDistributionFoldersAndFiles("srv1 & x", false, error));
  EXPECT_EQ(error, "Invalid Lmr Server or IP Address: srv1 & x");
  EXPECT_EQ(Read(FLan + "RemoteUnInstall.sh"), "server=lmr.example.org\n");

  EXPECT_TRUE(SearchRemoteInstallFile(FLan + "RemoteInstall.sh", "LMR.EXAMPLE.ORG"));
  EXPECT_FALSE(SearchRemoteInstallFile(FLan + "RemoteInstall.sh", "LmrServerHostName"));
}

TEST_F(AgentDistributionTest, MissingFoldersAndTemplatesAreSkipped) {
  pt::TFakeRegistry empty;
  TAgentDistribution none(empty, FProgram);
  none.LoadFoldersFromRegistry();
  EXPECT_EQ(none.FLmrAgentLANDistPathFromRegistry, "");
  std::string error;
  EXPECT_TRUE(none.CreateLmrAgentDistributionFoldersAndFiles("srv1", false, error));

  fs::remove(FProgram + "RemoteUnInstallTemplate.sh");
  std::ofstream(FLan + "RemoteUnInstall.sh") << "old";
  TAgentDistribution dist(FRegistry, FProgram);
  dist.LoadFoldersFromRegistry();
  EXPECT_TRUE(dist.CreateLmrAgentDistributionFoldersAndFiles("srv1", false, error));
  EXPECT_EQ(Read(FLan + "RemoteUnInstall.sh"), "old");
}

TEST_F(AgentDistributionTest, WANKitHoldsTheFilesInOrder) {
  for (const auto& f : WANKitFiles()) std::ofstream(FWan + f) << "content of " << f;
  TAgentDistribution dist(FRegistry, FProgram);
  dist.LoadFoldersFromRegistry();
  const std::string zipPath = FDir + "kit.zip";
  std::ofstream(zipPath) << "stale";
  std::string error;
  ASSERT_TRUE(dist.BuildWANInstallationKit(zipPath, error)) << error;

  int err = 0;
  zip_t* zip = zip_open(zipPath.c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &err);
  ASSERT_NE(zip, nullptr) << err;
  ASSERT_EQ(zip_get_num_entries(zip, 0), 5);
  const std::vector<std::string> expected = {"AgentInstall.sh", "AgentUnInstall.sh", "EndpointConfig.json",
                                             "HOW TO - Install Lmr Agent Software.txt", "LmrAgentSetup.deb"};
  for (zip_int64_t i = 0; i < 5; ++i) {
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(zip, i, 0, &st), 0);
    EXPECT_EQ(st.name, expected[i]);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(zip, i, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(zip_fread(f, data.data(), st.size), static_cast<zip_int64_t>(st.size));
    zip_fclose(f);
    EXPECT_EQ(data, "content of " + expected[i]);
  }
  zip_close(zip);
}

TEST_F(AgentDistributionTest, AMissingKitFileGivesAMessageAndNoKit) {
  for (const auto& f : WANKitFiles())
    if (f != "LmrAgentSetup.deb") std::ofstream(FWan + f) << f;
  TAgentDistribution dist(FRegistry, FProgram);
  dist.LoadFoldersFromRegistry();
  const std::string zipPath = FDir + "kit.zip";
  std::string error;
  EXPECT_FALSE(dist.BuildWANInstallationKit(zipPath, error));
  EXPECT_EQ(error, "The Lmr Agent WAN Installation Kit cannot be created, this file is missing: " + FWan +
                       "LmrAgentSetup.deb");
  EXPECT_FALSE(fs::exists(zipPath));
}

TEST_F(AgentDistributionTest, InstallationGuide) {
  TAgentDistribution dist(FRegistry, FProgram);
  dist.LoadFoldersFromRegistry();
  std::string text, error;
  EXPECT_FALSE(dist.ReadInstallationGuide(text, error));
  EXPECT_NE(error.find("HOW TO - Install Lmr Agent Software.txt"), std::string::npos);
  std::ofstream(FWan + "HOW TO - Install Lmr Agent Software.txt") << "\xEF\xBB\xBFStep 1";
  ASSERT_TRUE(dist.ReadInstallationGuide(text, error));
  EXPECT_EQ(text, "Step 1");
}

}  // namespace
