// The alert recalculation request of the administration application, honoured and reset by the
// LmrDBService process in its next cycle.
#include <gtest/gtest.h>

#include <string>

#include "ConfigServer.h"
#include "LmrDateConvLib.h"
#include "ServerInstall.h"
#include "ServiceFlags.h"

using namespace lmr;
using namespace lmr::e2e;

namespace {

class RecalcRequestE2ETest : public TServerProgramsTest {
protected:
  void SetUp() override {
    SetUpPrograms("adm", {"LmrDBService"});
    FConfigDB = FInstall.ConfigDB;
    FLogDB = FInstall.LogDB;
  }

  void StartDBService() { Start("LmrDBService"); }
  std::string Log() { return TServerProgramsTest::Log("LmrDBService"); }
  std::string Flag() {
    return Sql(FConfigDB, "SELECT configsvr_prop_value FROM config_server WHERE configsvr_prop_name = "
                          "'DBServiceRecalcAlerts'")[0][0]
        .as<std::string>();
  }

  std::string FConfigDB, FLogDB;
};

TEST_F(RecalcRequestE2ETest, ConfirmedAlertRecalculationIsHonouredAndReset) {
  StartDBService();
  // The database service creates both databases.
  ASSERT_TRUE(WaitUntil([&] { return Sql(FLogDB, "SELECT count(*) FROM log_dex_alerts")[0][0].as<int>() >= 0; }, 90))
      << Log();
  ASSERT_TRUE(WaitUntil([&] { return Flag() == "False"; }, 30)) << Log();
  Sql(FLogDB, "INSERT INTO log_dex_alerts (uxalog_alert_name, uxalog_alert_timestamp) VALUES "
              "('adm-old', '2024-02-15 11:00:00'), ('adm-kept', '2024-02-15 09:00:00')");

  // Yes to the confirmation: the date, then the flag.
  pqxx::connection conn("dbname=" + FConfigDB);
  TConfigServer configServer(conn);
  std::string message;
  ASSERT_TRUE(SetOneShotRequest(configServer, TOneShotRequest::RecalcAlerts, EncodeDateTime(2024, 2, 15, 10, 25),
                                message))
      << message;
  EXPECT_EQ(Flag(), "True");

  ASSERT_TRUE(WaitUntil([&] { return Flag() == "False"; }, 120)) << Log();
  ASSERT_TRUE(WaitUntil(
      [&] {
        return Sql(FLogDB, "SELECT count(*) FROM log_dex_alerts WHERE uxalog_alert_name = 'adm-old'")[0][0].as<int>() ==
               0;
      },
      30))
      << Log();
  EXPECT_EQ(Sql(FLogDB, "SELECT count(*) FROM log_dex_alerts WHERE uxalog_alert_name = 'adm-kept'")[0][0].as<int>(), 1);
}

}  // namespace
