#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "AdminAppModule.h"
#include "WorkbenchTestDB.h"

using namespace lmr;
using nlohmann::json;

namespace {

class ConfigGridsRoutesTest : public webtest::TWebServerDBTest {
protected:
  void SetUp() override {
    TWorkbenchDBTest::SetUp();
    if (IsSkipped()) return;
    ::setenv("LMR_COMMON_APPDATA", (FDir + "common").c_str(), 1);
    FReports = FDir + "common/Lumarel/LmrData/Reports/";
    std::filesystem::create_directories(FReports);
    std::ofstream(FReports + "Daily.REPORT_TEMPLATE", std::ios::binary) << "<h1>Daily</h1>";
    ASSERT_NO_FATAL_FAILURE(StartAndLogOn(ServerSettings(AdminServerSettings()), RegisterAdminFrame));
  }
  void TearDown() override {
    TWebServerDBTest::TearDown();
    ::unsetenv("LMR_COMMON_APPDATA");
  }
  std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string FReports;
};

TEST_F(ConfigGridsRoutesTest, GridsThroughTheirRoutes) {
  json model = FBrowser->GetJson("/api/page/tabServerConfig");
  EXPECT_EQ(model["columns"][4]["caption"], "Property Value");
  for (const auto& row : model["rows"]) EXPECT_NE(row["configsvr_prop_section"], "Infrastructure");

  const std::string boolId =
      ConfigValue("SELECT configsvr_id FROM config_server WHERE configsvr_prop_name = 'WebAppDebugEnabled'");
  json check = FBrowser->PostJson("/api/page/tabServerConfig/CheckCell",
                                  {{"id", std::stoll(boolId)}, {"field", "configsvr_prop_value"}, {"value", "yes"}});
  EXPECT_EQ(check["ok"], false);
  EXPECT_EQ(check["message"], "Illegal boolean value. Reverting to original boolean value.");
  json posted = FBrowser->PostJson("/api/page/tabServerConfig/Post",
                                   {{"id", std::stoll(boolId)}, {"changes", {{"configsvr_prop_value", "TRUE"}}}});
  EXPECT_EQ(posted["row"]["configsvr_prop_value"], "TRUE");

  // "admin" cannot reach an infrastructure row by its identifier.
  const std::string infraId =
      ConfigValue("SELECT configsvr_id FROM config_server WHERE configsvr_prop_section = 'Infrastructure' LIMIT 1");
  auto refused = FBrowser->Post("/api/page/tabServerConfig/Post",
                                {{"id", std::stoll(infraId)}, {"changes", {{"configsvr_enabled", true}}}});
  EXPECT_EQ(refused.Status, 404);

  json dup = FBrowser->PostJson("/api/page/tabAlertConfig/DuplicateSelectedRow", {{"id", nullptr}});
  EXPECT_EQ(dup["message"], "No row selected");
  json inserted = FBrowser->PostJson("/api/page/tabAlertConfig/Post", {{"id", nullptr}, {"changes", json::object()}});
  EXPECT_EQ(inserted["row"]["confacheck_alert_name"], "NEW_ALERT");
  json del = FBrowser->PostJson("/api/page/tabAlertConfig/Delete", {{"id", inserted["row"]["confacheck_id"]}});
  EXPECT_EQ(del["message"], "Cannot delete all records. Use enable/disable field on the last record if necessary.");
}

TEST_F(ConfigGridsRoutesTest, ReportTemplatesThroughTheirRoutes) {
  const std::string base = "/api/page/tabReportConfig/Templates";
  EXPECT_EQ(FBrowser->GetJson(base)["names"], json::array({"Daily.REPORT_TEMPLATE"}));
  json refused = FBrowser->PostJson(base + "/Copy", {{"source", "Daily.REPORT_TEMPLATE"}, {"newName", "../x.REPORT_TEMPLATE"}});
  EXPECT_EQ(refused["ok"], false);
  EXPECT_FALSE(std::filesystem::exists(FReports + "../x.REPORT_TEMPLATE"));
  json copied = FBrowser->PostJson(base + "/Copy", {{"source", "Daily.REPORT_TEMPLATE"}, {"newName", "Weekly.REPORT_TEMPLATE"}});
  ASSERT_EQ(copied["ok"], true) << copied.dump();
  json loaded = FBrowser->PostJson(base + "/Load", {{"name", "Weekly.REPORT_TEMPLATE"}});
  EXPECT_EQ(loaded["text"], "<h1>Daily</h1>");
  EXPECT_EQ(loaded["caption"], "Lmr Report Template Editor");
  json missing = FBrowser->PostJson(base + "/Load", {{"name", "../../ServerConfig.json"}});
  EXPECT_EQ(missing["ok"], false);
  json tested = FBrowser->PostJson(base + "/TestReport", {{"text", "<p>$PeriodStart$</p><!--{{ SELECT 1 AS one }}-->"},
                                                          {"periodStart", "2026-12-10T00:00:00"},
                                                          {"periodEnd", "2026-12-17T00:00:00"}});
  EXPECT_EQ(tested["message"], "");
  EXPECT_NE(tested["html"].get<std::string>().find("2026-12-10"), std::string::npos) << tested.dump();
  EXPECT_EQ(ReadFile(FReports + "Weekly.REPORT_TEMPLATE"), "<h1>Daily</h1>");
  json saved = FBrowser->PostJson(base + "/Save", {{"name", "Weekly.REPORT_TEMPLATE"}, {"text", "<h1>Weekly</h1>"}});
  EXPECT_EQ(saved["ok"], true);
  EXPECT_EQ(ReadFile(FReports + "Weekly.REPORT_TEMPLATE"), "<h1>Weekly</h1>");
}

}  // namespace
