#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "AdminSetupFiles.h"
#include "ConfigServer.h"
#include "LmrConfigDatabaseHandler.h"
#include "LmrServerJSONConfig.h"
#include "ServerAddress.h"
#include "ServiceFlags.h"
#include "SmtpTestServer.h"
#include "WorkbenchTestDB.h"

using namespace lmr;
namespace pt = lmr::platform::testing;
namespace fs = std::filesystem;

namespace {

class AdminSetupDBTest : public webtest::TWorkbenchDBTest {
protected:
  void SetUp() override {
    TWorkbenchDBTest::SetUp();
    if (IsSkipped()) return;
    FConn = std::make_unique<pqxx::connection>("dbname=" + FConfigDB);
    FServer = std::make_unique<TConfigServer>(*FConn);
  }
  void TearDown() override {
    FServer.reset();
    FConn.reset();
    TWorkbenchDBTest::TearDown();
  }
  std::string Prop(const std::string& name) {
    return ConfigValue("SELECT configsvr_prop_value FROM config_server WHERE configsvr_prop_name = '" + name + "'");
  }
  void SetProp(const std::string& name, const std::string& value) {
    pqxx::connection c("dbname=" + FConfigDB);
    pqxx::work tx(c);
    tx.exec_params("UPDATE config_server SET configsvr_prop_value = $1 WHERE configsvr_prop_name = $2", value, name);
    tx.commit();
  }

  std::unique_ptr<pqxx::connection> FConn;
  std::unique_ptr<TConfigServer> FServer;
};

TEST_F(AdminSetupDBTest, OneShotRequestsWriteDatesThenFlags) {
  struct Case {
    TOneShotRequest request;
    const char* confirm;
    std::vector<std::string> flags, dates;
    const char* firstLine;
  } cases[] = {
      {TOneShotRequest::RecalcAlerts, "Confirm Recalculate and Replace UX Alerts from date: 2024-03-01",
       {"DBServiceRecalcAlerts"}, {"DBServiceRecalcAlertsStartDate"},
       "The flag to recalculate UX Alerts by the Lmr DB Service has been set."},
      {TOneShotRequest::RecalcSummaries, "Confirm Recalculate and Replace UX Summaries from date: 2024-03-01",
       {"DBServiceRecalcPeriodicSummaries", "DBServiceRecalcRollingSummaries"},
       {"DBServiceRecalcRollingSummariesStartDate", "DBServiceRecalcPeriodicSummariesStartDate"},
       "The flag to recalculate DEX Summaries by the Lmr DB Service has been set."},
      {TOneShotRequest::ResendEmails, "Confirm Resend Emails from date: 2024-03-01", {"DBServiceResendEmails"},
       {"DBServiceResendEmailsStartDate"}, "The flag to resend emails by the Lmr DB Service has been set."},
      {TOneShotRequest::RecreateReports, "Confirm Recreate Reports from date: 2024-03-01", {"DBServiceRecreateReports"},
       {"DBServiceRecreateReportsStartDate"}, "The flag to recreate reports by the Lmr DB Service has been set."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OneShotConfirmationText(c.request, EncodeDateTime(2024, 3, 1)), c.confirm);
    std::string message;
    ASSERT_TRUE(SetOneShotRequest(*FServer, c.request, EncodeDateTime(2024, 3, 1), message)) << message;
    EXPECT_EQ(message.rfind(std::string(c.firstLine) + "\r\nThe flag will be reset once the ", 0), 0u) << message;
    for (const auto& f : c.flags) EXPECT_EQ(Prop(f), "True") << f;
    for (const auto& d : c.dates) EXPECT_EQ(Prop(d).rfind("2024-03-01T00:00:00", 0), 0u) << d << " " << Prop(d);
  }
  std::string message;
  SetOneShotRequest(*FServer, TOneShotRequest::RecalcAlerts, EncodeDateTime(2024, 3, 1), message);
  EXPECT_EQ(message,
            "The flag to recalculate UX Alerts by the Lmr DB Service has been set.\r\n"
            "The flag will be reset once the recalculation process is complete.\r\n"
            "Use the File -> Restart Lmr Services menu option to start the recalculation process...");
}

TEST_F(AdminSetupDBTest, ARequestWithoutItsDateRowIsNotSet) {
  ConfigValue("DELETE FROM config_server WHERE configsvr_prop_name = 'DBServiceResendEmailsStartDate' RETURNING 1");
  std::string message;
  EXPECT_FALSE(SetOneShotRequest(*FServer, TOneShotRequest::ResendEmails, EncodeDateTime(2024, 3, 1), message));
  EXPECT_EQ(message, "The request was not set: config_server has no property DBServiceResendEmailsStartDate");
  EXPECT_EQ(Prop("DBServiceResendEmails"), "False");
}

TEST_F(AdminSetupDBTest, PasswordsAndSuspensions) {
  pqxx::connection ro("dbname=" + FConfigDB), rw("dbname=" + FConfigDB);
  TLmrConfigDatabaseHandler handler(ro, rw);
  std::string message, hash;
  EXPECT_FALSE(ChangeLogonPassword(handler, "admin", "", message));
  EXPECT_EQ(message, "Enter a new Administrator password...");
  EXPECT_FALSE(ChangeLogonPassword(handler, "super", "", message));
  EXPECT_EQ(message, "Enter a new Supervisor password...");
  EXPECT_EQ(ReallyChangePasswordText("super"), "Really change Supervisor password?");

  ASSERT_TRUE(ChangeLogonPassword(handler, "admin", "n3w-pass", message)) << message;
  EXPECT_EQ(message, "The Administrator password has been changed.");
  EXPECT_TRUE(handler.CheckUserPassword("admin", "n3w-pass", hash));
  EXPECT_FALSE(handler.CheckUserPassword("admin", "adm-first", hash));

  handler.SetLogonSuspendedTimestamp("super", EncodeDateTime(2024, 3, 1));
  handler.SetFailedLogonCount("super", 7);
  ASSERT_TRUE(ResumeSuspendedLogons(handler, "super", message));
  EXPECT_EQ(message, "Super logons resumed...");
  EXPECT_EQ(handler.GetLogonSuspendedTimestamp("super"), 0);
  EXPECT_EQ(ConfigValue("SELECT configauth_failed_logon_count FROM config_authentication WHERE "
                        "configauth_username = 'super'"),
            "0");
  ASSERT_TRUE(ResumeSuspendedLogons(handler, "admin", message));
  EXPECT_EQ(message, "Admin logons resumed...");
}

TEST_F(AdminSetupDBTest, DatabasePasswordIsSavedProtected) {
  TLmrServerJSONConfig settings(FProtector);
  std::string error;
  settings.LoadFromFile(FDir + "ServerConfig.json", error);
  ASSERT_EQ(error, "");
  std::string message;
  ASSERT_TRUE(SaveDatabasePassword(settings, "pg-n3w", message)) << message;
  std::string bytes;
  ASSERT_TRUE(setup::ReadFileBytes(FDir + "ServerConfig.json", bytes));
  EXPECT_EQ(bytes.find("pg-n3w"), std::string::npos);
  EXPECT_NE(bytes.find("FAKESP:w3n-gp"), std::string::npos);
  TLmrServerJSONConfig reread(FProtector);
  reread.LoadFromFile(FDir + "ServerConfig.json", error);
  EXPECT_EQ(reread.FDBPString, "pg-n3w");
  EXPECT_EQ(reread.FConfigDBName, FConfigDB);
}

TEST_F(AdminSetupDBTest, TestEmailGoesOutWithTheCurrentSMTPSettings) {
  pt::TSmtpTestServerOptions o;
  o.RejectRecipients = {"nobody@lmr.test"};
  pt::TSmtpTestServer smtp(o);
  std::string error;
  ASSERT_TRUE(smtp.Start(error)) << error;
  // Changed after the session read config_server.
  SetProp("SMTPHost", "127.0.0.1");
  SetProp("SMTPPortNo", std::to_string(smtp.Port()));
  SetProp("SMTPFromAddress", "lmr@lmr.test");
  SetProp("SMTPFromName", "Lmr Server");
  TSendEmailOptions options;
  options.ConnectTimeoutMs = 5000;
  options.TotalTimeoutMs = 10000;
  std::string message = "stale";
  ASSERT_TRUE(SendTestEmail(*FServer, "ann@lmr.test", "", message, options)) << message;
  EXPECT_EQ(message, "");
  auto mails = smtp.Messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].Recipients, std::vector<std::string>{"ann@lmr.test"});
  EXPECT_EQ(mails[0].MailFrom, "lmr@lmr.test");
  EXPECT_NE(mails[0].Data.find("Subject: \r\n"), std::string::npos) << mails[0].Data;
  EXPECT_EQ(mails[0].Data.find("Cc:"), std::string::npos);
  EXPECT_EQ(TestEmailBody("ann@lmr.test"),
            "<h1>Lumarel Lmr - User Experience Performance Measurement</h1>\r\n"
            "<h2>Test Email to Recipient: ann@lmr.test </h2>\r\n");
  EXPECT_NE(mails[0].Data.find("Test Email to Recipient: ann@lmr.test"), std::string::npos);

  EXPECT_FALSE(SendTestEmail(*FServer, "nobody@lmr.test", "", message, options));
  ASSERT_EQ(message.rfind("Error sending email: ", 0), 0u) << message;
  EXPECT_GT(message.size(), std::string("Error sending email: ").size());
  EXPECT_EQ(Logged(etError, "btnSendTestEmailClick Error: " + message.substr(21)), 1);
  smtp.Stop();
}

TEST_F(AdminSetupDBTest, AddressIsSavedAndPublishedWhole) {
  bool changed = false;
  std::string error;
  ASSERT_TRUE(SaveWebServiceURL(*FConn, "https://srv1:86", true, changed, error)) << error;
  EXPECT_TRUE(changed);
  EXPECT_EQ(LoadWebServiceURL(*FConn), "https://srv1:86");
  ASSERT_TRUE(SaveWebServiceURL(*FConn, "https://srv1:86", true, changed, error));
  EXPECT_FALSE(changed);

  const std::string data = FDir + "LmrData/", lan = FDir + "lan/";
  fs::create_directories(data);
  fs::create_directories(lan);
  const std::string serverSide = data + "EndpointConfigServerSide.json";
  // Another program reads the file the whole time it is being published.
  std::ofstream(serverSide) << R"({"LmrWebServiceURL":"old"})";
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0}, partial{0};
  std::thread reader([&] {
    while (!stop) {
      std::string text;
      if (!setup::ReadFileBytes(serverSide, text)) {
        ++partial;  // the file must never be missing either
        continue;
      }
      ++reads;
      if (!nlohmann::json::accept(text)) ++partial;
    }
  });
  FClock.Set(1700000000123);
  std::string message;
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(PublishEndpointConfigChangesToEndpoints(*FConn, *FServer, FClock, serverSide, lan, "", message))
        << message;
  }
  stop = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(partial.load(), 0);
  EXPECT_EQ(message,
            "The flag to publish the latest endpoint config to Lmr endpoints by the Lmr Web Service has been set.\r\n"
            "The Lmr endpoints will collect the latest endpoint config when they next contact the Lmr server.");
  EXPECT_EQ(Prop("EndpointConfigLastPublishedTimestamp"), "1700000000123");
  std::string published, copy;
  ASSERT_TRUE(setup::ReadFileBytes(serverSide, published));
  ASSERT_TRUE(setup::ReadFileBytes(lan + "EndpointConfig.json", copy));
  EXPECT_EQ(published, copy);
  EXPECT_EQ(nlohmann::json::parse(published)["LmrWebServiceURL"], "https://srv1:86");
  EXPECT_FALSE(fs::exists(FDir + "EndpointConfig.json"));
  for (const auto& e : fs::directory_iterator(data))  // no temporary file left behind
    EXPECT_EQ(e.path().filename(), "EndpointConfigServerSide.json");
}

}  // namespace
