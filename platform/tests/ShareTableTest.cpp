#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "ShareTable.h"

using namespace lmr::platform;

namespace {

TEST(ShareTableTest, SambaSectionsAndPaths) {
  char dir[] = "/tmp/lmr-smbXXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string main = std::string(dir) + "/smb.conf", extra = std::string(dir) + "/extra.conf";
  std::ofstream(main) << "[global]\n   workgroup = WORKGROUP\n   path = /not/a/share\n"
                         "; comment\n# comment\n"
                         "[Lmr-Agent-LAN-Dist]\n   comment = agents\n   Path = /srv/lmr/lan\n"
                         "[printers]\n   path = /var/tmp\n"
                         "include = " << extra << "\n"
                         "[long]\n   directory = /srv/a\\\n/b\r\n";
  std::ofstream(extra) << "[extra]\npath=/srv/extra\n";
  TSambaShareTable table(main);
  std::vector<TShareEntry> shares;
  std::string error;
  ASSERT_TRUE(table.List(shares, error)) << error;
  ASSERT_EQ(shares.size(), 4u);
  EXPECT_EQ(shares[0].Name, "Lmr-Agent-LAN-Dist");
  EXPECT_EQ(shares[0].Path, "/srv/lmr/lan");
  EXPECT_EQ(shares[1].Name, "printers");
  EXPECT_EQ(shares[2].Name, "extra");
  EXPECT_EQ(shares[2].Path, "/srv/extra");
  EXPECT_EQ(shares[3].Path, "/srv/a/b");

  TSambaShareTable missing(std::string(dir) + "/none.conf");
  EXPECT_FALSE(missing.List(shares, error));
  EXPECT_TRUE(shares.empty());
  std::remove(main.c_str());
  std::remove(extra.c_str());
  ::rmdir(dir);
}

}  // namespace
