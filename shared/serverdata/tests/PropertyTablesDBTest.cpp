#include <stdexcept>

#include "ConfigEndpoint.h"
#include "ConfigServer.h"
#include "ConfigTablesTestDB.h"

using namespace lmr;

namespace {
class PropertyTablesDBTest : public testdb::TConfigTablesTest {
protected:
  void AddServerRow(bool enabled, const std::string& name, const std::string& value) {
    pqxx::work tx(*FConn2);
    tx.exec_params("INSERT INTO config_server (configsvr_enabled, configsvr_prop_name, configsvr_prop_value) "
                   "VALUES ($1, $2, $3)",
                   enabled, name, value);
    tx.commit();
  }
  void AddEndpointRow(bool enabled, const std::string& name, const std::string& value) {
    pqxx::work tx(*FConn2);
    tx.exec_params("INSERT INTO config_endpoint (configep_enabled, configep_prop_name, configep_prop_value) "
                   "VALUES ($1, $2, $3)",
                   enabled, name, value);
    tx.commit();
  }
};
}  // namespace

TEST_F(PropertyTablesDBTest, ServerGettersConvertOrFallBackToTheDefault) {
  AddServerRow(false, "TestDisabled", "77");
  AddServerRow(true, "TestEmpty", "");
  AddServerRow(true, "TestNumber", "61086");
  AddServerRow(true, "TestFloat", "12.5");
  AddServerRow(true, "TestWord", "banana");
  AddServerRow(true, "TestFlag", "fAlSe");
  TConfigServer cfg(*FConn);
  const TDateTime def = 1234.5;

  // Disabled row: the caller's default from every getter.
  EXPECT_EQ(cfg.GetPropertyAsString("TestDisabled", "dflt"), "dflt");
  EXPECT_EQ(cfg.GetPropertyAsInteger("TestDisabled", -1), -1);
  EXPECT_FLOAT_EQ(cfg.GetPropertyAsSingle("TestDisabled", 2.5f), 2.5f);
  EXPECT_TRUE(cfg.GetPropertyAsBoolean("TestDisabled", true));
  EXPECT_EQ(cfg.GetPropertyAsDate("TestDisabled", def), def);
  // Enabled but empty: the empty text is the value; numbers fall back.
  EXPECT_EQ(cfg.GetPropertyAsString("TestEmpty", "dflt"), "");
  EXPECT_EQ(cfg.GetPropertyAsInteger("TestEmpty", 9), 9);
  // Values that convert, and those that do not.
  EXPECT_EQ(cfg.GetPropertyAsInteger("TestNumber", 0), 61086);
  EXPECT_FLOAT_EQ(cfg.GetPropertyAsSingle("TestFloat", 0), 12.5f);
  EXPECT_EQ(cfg.GetPropertyAsInteger("TestFloat", 3), 3);
  EXPECT_EQ(cfg.GetPropertyAsInteger("TestWord", 4), 4);
  EXPECT_TRUE(cfg.GetPropertyAsBoolean("TestWord", true));
  EXPECT_FALSE(cfg.GetPropertyAsBoolean("TestFlag", true));
  EXPECT_TRUE(cfg.GetPropertyAsBoolean("TestNumber", false));
  EXPECT_EQ(cfg.GetPropertyAsString("NoSuchProperty", "x"), "x");
  // Any letter case finds the row.
  EXPECT_TRUE(cfg.GetPropertyAsBoolean("debugenterleavedisabled", false));
  EXPECT_EQ(cfg.GetPropertyAsInteger("TESTNUMBER", 0), 61086);
}

TEST_F(PropertyTablesDBTest, DuplicateNamesKeepTheFirstRowAndWarn) {
  Sql("DROP INDEX config_server_prop_name_idx; DROP INDEX config_endpoint_prop_name_idx;");
  AddServerRow(true, "DupProp", "first");
  AddServerRow(true, "dupprop", "second");
  AddEndpointRow(true, "LmrHubDataPort2", "1");
  AddEndpointRow(true, "LMRHUBDATAPORT2", "2");
  TConfigServer server(*FConn);
  TConfigEndpoint endpoint(*FConn);
  EXPECT_EQ(server.GetPropertyAsString("DupProp", ""), "first");
  EXPECT_EQ(Logged(etWarning, "ConfigServer.LoadFromDBTable Error: Duplicate entry: dupprop"), 1);
  EXPECT_EQ(endpoint.GetPropertyAsString("lmrhubdataport2"), "1");
  EXPECT_EQ(Logged(etWarning, "ConfigEndpoint.LoadFromDBTable Warning: Duplicate property name: LMRHUBDATAPORT2"), 1);
}

TEST_F(PropertyTablesDBTest, DatesWrittenAsISOAndCachedAsProgramText) {
  AddServerRow(true, "TestDate", "");
  TConfigServer cfg(*FConn);
  const TDateTime d = EncodeDateTime(2024, 2, 15, 13, 45, 30);
  const TDateTime def = EncodeDateTime(2001, 1, 1);
  EXPECT_TRUE(cfg.SetPropertyAsDate("TestDate", d));
  EXPECT_EQ(Value("SELECT configsvr_prop_value FROM config_server WHERE configsvr_prop_name = 'TestDate'"),
            "2024-02-15T13:45:30.000Z");
  EXPECT_EQ(cfg.FindProperty("TestDate")->configsvr_prop_value, "2024-02-15 13:45:30");
  EXPECT_NEAR(cfg.GetPropertyAsDate("TestDate", 0), d, 1e-9);
  EXPECT_EQ(cfg.GetPropertyAsDate("TestDate", def), def);  // cached text has no T
  cfg.Refresh();
  EXPECT_NEAR(cfg.GetPropertyAsDate("TestDate", def), d, 1e-9);
  EXPECT_NEAR(cfg.GetPropertyAsDateTimeFromDB("TestDate", def), d, 1e-9);
  EXPECT_EQ(cfg.GetPropertyAsDateTimeFromDB("NoSuchProperty", def), def);
}

TEST_F(PropertyTablesDBTest, SettersWriteTheRowAndTheCache) {
  TConfigServer cfg(*FConn);
  EXPECT_TRUE(cfg.SetPropertyAsInteger("smtpportno", 2525));
  EXPECT_TRUE(cfg.SetPropertyAsBoolean("SMTPUseTLS", true));
  EXPECT_EQ(cfg.GetPropertyAsInteger("SMTPPortNo", 0), 2525);
  EXPECT_EQ(Value("SELECT configsvr_prop_value FROM config_server WHERE configsvr_prop_name = 'SMTPPortNo'"), "2525");
  EXPECT_EQ(Value("SELECT configsvr_prop_value FROM config_server WHERE configsvr_prop_name = 'SMTPUseTLS'"), "True");
  // A name that is not loaded is an error and writes nothing.
  const std::string before = Value("SELECT count(*) || ':' || md5(string_agg(configsvr_prop_value, ',' ORDER BY configsvr_id)) FROM config_server");
  EXPECT_THROW(cfg.SetPropertyAsString("NoSuchProperty", "x"), std::invalid_argument);
  EXPECT_EQ(Value("SELECT count(*) || ':' || md5(string_agg(configsvr_prop_value, ',' ORDER BY configsvr_id)) FROM config_server"), before);

  TConfigEndpoint ep(*FConn);
  EXPECT_FALSE(ep.SetPropertyAsString("NoSuchProperty", "x"));
  EXPECT_TRUE(ep.SetPropertyAsInteger("lmrhubdebugreportinglevel", 3));
  EXPECT_EQ(ep.GetPropertyAsInteger("LmrHubDebugReportingLevel"), 3);
  EXPECT_EQ(Value("SELECT configep_prop_value FROM config_endpoint WHERE configep_prop_name = 'LmrHubDebugReportingLevel'"), "3");
}

TEST_F(PropertyTablesDBTest, FromDBReadsSeeOtherProgramsChanges) {
  TConfigServer cfg(*FConn);
  EXPECT_FALSE(cfg.GetPropertyAsBoolean("DBServiceRecalcAlerts", true));
  Sql("UPDATE config_server SET configsvr_prop_value = ' TRUE ' WHERE configsvr_prop_name = 'DBServiceRecalcAlerts'");
  EXPECT_FALSE(cfg.GetPropertyAsBoolean("DBServiceRecalcAlerts", true));  // the cache is as loaded
  EXPECT_TRUE(cfg.GetPropertyAsBooleanFromDB("DBServiceRecalcAlerts", false));
  EXPECT_EQ(cfg.FindProperty("DBServiceRecalcAlerts")->configsvr_prop_value, "True");
  // The database compares the name exactly; a missing or unreadable value gives the default.
  EXPECT_TRUE(cfg.GetPropertyAsBooleanFromDB("dbservicerecalcalerts", true));
  EXPECT_FALSE(cfg.GetPropertyAsBooleanFromDB("SMTPHost", false));
  Sql("UPDATE config_server SET configsvr_prop_value = '2024-03-01T00:00:00Z' "
      "WHERE configsvr_prop_name = 'DBServiceRecalcAlertsStartDate'");
  EXPECT_NEAR(cfg.GetPropertyAsDateTimeFromDB("DBServiceRecalcAlertsStartDate", 0), EncodeDateTime(2024, 3, 1), 1e-9);
  Sql("UPDATE config_server SET configsvr_prop_value = '2024-03-02 06:00:00' "
      "WHERE configsvr_prop_name = 'DBServiceRecalcAlertsStartDate'");
  EXPECT_NEAR(cfg.GetPropertyAsDateTimeFromDB("DBServiceRecalcAlertsStartDate", 7), EncodeDateTime(2024, 3, 2, 6), 1e-9);
}

TEST_F(PropertyTablesDBTest, ConsequentialCost) {
  Sql("UPDATE config_server SET configsvr_prop_value = '£' WHERE configsvr_prop_name = 'ConsequentialCostMonetarySymbol';"
      "UPDATE config_server SET configsvr_prop_value = '40' WHERE configsvr_prop_name = 'ConsequentialCostRatePerHour'");
  TConfigServer cfg(*FConn);
  std::string symbol, text;
  float rate = 0;
  cfg.GetFormattedConsequentialCost(5400, symbol, rate, text);
  EXPECT_EQ(symbol, "£");
  EXPECT_FLOAT_EQ(rate, 40.0f);
  EXPECT_EQ(text, "£60.00");
  EXPECT_EQ(cfg.GetFormattedConsequentialCostOnly(0), "£0.00");
  EXPECT_EQ(cfg.GetFormattedConsequentialCostOnly(45), "£0.50");
}

TEST_F(PropertyTablesDBTest, EndpointJSONHasEnabledKnownSettingsAsStrings) {
  Sql("DELETE FROM config_endpoint");
  AddEndpointRow(true, "LmrHubDataPort", "61086");
  AddEndpointRow(false, "LmrHubDebugEnabled", "True");
  AddEndpointRow(true, "NotASetting", "1");
  AddEndpointRow(true, "LmrWebServiceURL", "http://127.0.0.1:86/\"x\"\xE2\x82\xAC");
  AddEndpointRow(true, "lmrhubuploadinterval", "30");
  TConfigEndpoint ep(*FConn);
  EXPECT_EQ(ep.ToJSON(),
            "{\"LmrHubDataPort\":\"61086\",\"LmrWebServiceURL\":\"http:\\/\\/127.0.0.1:86\\/\\\"x\\\"\\u20AC\","
            "\"lmrhubuploadinterval\":\"30\"}");
  EXPECT_EQ(Logged(etWarning, "TConfigEndpoint.ToJSONFromDBTable Error: Unknown property name NotASetting"), 1);
  // A disabled row still answers the plain getters, but not the date getter.
  EXPECT_EQ(ep.GetPropertyAsString("LmrHubDebugEnabled"), "True");
  EXPECT_TRUE(ep.GetPropertyAsBoolean("lmrhubdebugenabled"));
  EXPECT_EQ(ep.GetPropertyAsInteger("LmrHubDataPort"), 61086);
  EXPECT_EQ(ep.GetPropertyAsInteger("NoSuchSetting"), 0);
  EXPECT_EQ(ep.GetPropertyAsDate("LmrHubDebugEnabled", 5.0), 5.0);
  // ToJSON reads the table as it is now.
  Sql("UPDATE config_endpoint SET configep_enabled = false");
  EXPECT_EQ(ep.ToJSON(), "{}");
}

TEST_F(PropertyTablesDBTest, EndpointJSONFailureGivesEmptyText) {
  TConfigEndpoint ep(*FConn);
  Sql("DROP TABLE config_endpoint");
  EXPECT_EQ(ep.ToJSON(), "");
  EXPECT_EQ(Logged(etError, "TConfigEndpoint.ToJSONFromDBTable Error: "), 1);
}
