// LmrWebService and LmrDBService run as processes against the throwaway cluster: events posted
// over HTTP are stored in log_dex_events once each, with exactly the values sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "HttpClient.h"
#include "LmrDateConvLib.h"
#include "LmrEvent.h"
#include "ServerInstall.h"

using namespace lmr;
using namespace lmr::e2e;

namespace {

class UploadE2ETest : public TServerProgramsTest {
protected:
  void SetUp() override {
    SetUpPrograms("upload", {"LmrDBService", "LmrWebService"});
    FLogDB = FInstall.LogDB;
    FConfigDB = FInstall.ConfigDB;
  }

  std::string FConfigDB, FLogDB;
};

TEST_F(UploadE2ETest, PostedEventsAreStoredOnceWithTheValuesSent) {
  const pid_t db = Start("LmrDBService");
  // Only the database service creates the databases.
  ASSERT_TRUE(WaitUntil([&] { return Sql(FLogDB, "SELECT count(*) FROM log_dex_events")[0][0].as<int>() == 0; }, 60))
      << Log("LmrDBService");
  ASSERT_TRUE(WaitUntil([&] { return !Sql(FConfigDB, "SELECT 1 FROM config_endpoint").empty(); }, 30));
  const int port = FreeLoopbackPort();
  Sql(FConfigDB, "UPDATE config_endpoint SET configep_prop_value = 'http://127.0.0.1:" + std::to_string(port) +
                     "' WHERE configep_prop_name = 'LmrWebServiceURL'");
  Sql(FConfigDB, "UPDATE config_server SET configsvr_enabled = true, configsvr_prop_value = '1' "
                 "WHERE configsvr_prop_name = 'WebServiceStagingFileInterval'");
  const pid_t web = Start("LmrWebService");

  const std::string title = "it's C:\\tmp\\ \"quoted\" caf\xC3\xA9 \xF0\x9F\x98\x80";
  TLmrEventPrivacy all;
  all.IncludeBrowserURL = all.IncludeBrowserWindowTitle = all.IncludeNonBrowserWindowTitle = true;
  constexpr int kEvents = 5;
  std::vector<std::string> bodies;
  for (int i = 0; i < kEvents; ++i) {
    TLmrEvent e;
    e.FEventType = "ActiveTime";
    e.FEpochTimestamp = 1700000000000LL + i;
    e.FEventTime = EncodeDateTime(2023, 11, 14, 22, 13, 20 + i, 0);
    e.FLocalEventTime = e.FEventTime;
    e.FComputerName = "pc1";
    e.FUsername = "anna";
    e.FExeName = "excel.exe";
    e.FWindowTitle = title;
    e.FActiveTime = 10 + i;
    e.SetPrivacy(all);
    std::string body = e.ToJSON();
    if (i == kEvents - 1) {  // a client that sends NaN
      const std::string key = "\"ActiveTime\":";
      const size_t at = body.find(key);
      ASSERT_NE(at, std::string::npos) << body;
      const size_t end = body.find_first_of(",}", at + key.size());
      body.replace(at + key.size(), end - at - key.size(), "\"NaN\"");
    }
    bodies.push_back(body);
  }
  ASSERT_TRUE(WaitUntil(
      [&] {
        platform::THttpClientRequest r;
        r.Method = "POST";
        r.Url = "http://127.0.0.1:" + std::to_string(port) + "/";
        r.Query = {{"LmrDataFile", "DataOutput-0.json"}};
        r.Body = bodies[0];
        return platform::HttpRequest(r).Status == 200;
      },
      60))
      << Log("LmrWebService");
  for (int i = 1; i < kEvents; ++i) {
    platform::THttpClientRequest r;
    r.Method = "POST";
    r.Url = "http://127.0.0.1:" + std::to_string(port) + "/";
    r.Query = {{"LmrDataFile", "DataOutput-" + std::to_string(i) + ".json"}};
    r.Body = bodies[i];
    auto reply = platform::HttpRequest(r);
    ASSERT_EQ(reply.Status, 200) << reply.Error;
    EXPECT_EQ(reply.Reason, "OK");
  }

  ASSERT_TRUE(WaitUntil([&] { return Sql(FLogDB, "SELECT count(*) FROM log_dex_events")[0][0].as<int>() >= kEvents; },
                        60))
      << Log("LmrDBService");
  EXPECT_EQ(Stop(web), 0);
  EXPECT_EQ(Stop(db), 0);

  pqxx::result rows = Sql(FLogDB,
                          "SELECT lfue_epoch_timestamp, lfue_window_title, lfue_computer_name, lfue_active_time "
                          "FROM log_dex_events ORDER BY lfue_epoch_timestamp");
  ASSERT_EQ(rows.size(), static_cast<size_t>(kEvents));  // each once
  for (int i = 0; i < kEvents; ++i) {
    EXPECT_EQ(rows[i][0].as<int64_t>(), 1700000000000LL + i);
    EXPECT_EQ(rows[i][1].as<std::string>(), title);
    EXPECT_EQ(rows[i][2].as<std::string>(), "pc1");
    EXPECT_FLOAT_EQ(rows[i][3].as<float>(), i == kEvents - 1 ? 0.0f : 10.0f + i);
  }
}

}  // namespace
