#include "LogonSource.h"

#include <gtest/gtest.h>
#include <utmp.h>

#include <cstring>
#include <fstream>

#include "FakeSessionManager.h"
#include "PlatformFixtureDir.h"

namespace lmr::platform {
namespace {

using testing::TFakeSessionManager;
using tests::TFixtureDir;

void AddRecord(std::ofstream& out, short type, const std::string& user, const std::string& host, int64_t sec) {
  utmp u{};
  u.ut_type = type;
  u.ut_pid = 100;
  std::strncpy(u.ut_line, "pts/1", sizeof(u.ut_line));
  std::strncpy(u.ut_user, user.c_str(), sizeof(u.ut_user));
  std::strncpy(u.ut_host, host.c_str(), sizeof(u.ut_host));
  u.ut_tv.tv_sec = static_cast<int32_t>(sec);
  out.write(reinterpret_cast<const char*>(&u), sizeof(u));
}

TEST(LogonSourceTest, SessionLogonTypeFromTheRemoteFlag) {
  TFakeSessionManager sessions;
  sessions.AddSession(2, "alice", 1000, 0);
  auto remote = sessions.AddSession(3, "bob", 1001, 0);
  remote.Remote = true;
  sessions.Put(remote);
  TUnixLogonSource source(sessions, "pc01", "WORKGROUP", "/nonexistent/wtmp");
  EXPECT_EQ(source.SessionLogonType(2), 2);
  EXPECT_EQ(source.SessionLogonType(3), 10);
  EXPECT_EQ(source.SessionLogonType(4), 0);
  EXPECT_TRUE(source.LogonRecordsSince(0).empty());
}

TEST(LogonSourceTest, LogonRecordsFromWtmp) {
  TFixtureDir dir;
  const std::string path = dir.Path() + "/wtmp";
  {
    std::ofstream out(path, std::ios::binary);
    AddRecord(out, USER_PROCESS, "old", "", 1709000000);       // before the limit
    AddRecord(out, USER_PROCESS, "alice", "", 1709280000);     // console login
    AddRecord(out, DEAD_PROCESS, "", "", 1709280500);          // logout
    AddRecord(out, USER_PROCESS, "bob", "192.168.1.9", 1709281000);
    AddRecord(out, USER_PROCESS, "carol", ":0", 1709282000);   // local X display
  }
  TFakeSessionManager sessions;
  TUnixLogonSource source(sessions, "pc01", "WORKGROUP", path);
  const auto records = source.LogonRecordsSince(1709280000000);
  ASSERT_EQ(records.size(), 3u);
  const std::tuple<std::string, std::string, int64_t> expected[] = {
      {"alice", "2", 1709280000000}, {"bob", "10", 1709281000000}, {"carol", "2", 1709282000000}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(records[i].UserName, std::get<0>(expected[i]));
    EXPECT_EQ(records[i].LogonType, std::get<1>(expected[i]));
    EXPECT_EQ(records[i].TimeUtcMs, std::get<2>(expected[i]));
    EXPECT_EQ(records[i].ComputerName, "pc01");
    EXPECT_EQ(records[i].DomainName, "WORKGROUP");
  }
}

}  // namespace
}  // namespace lmr::platform
