#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ReportTemplates.h"
#include "TestCertificate.h"

namespace lmr {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class ReportTemplatesTest : public ::testing::Test {
protected:
  void SetUp() override {
    FDir = platform::testing::MakeTempFolder("lmr-rt") + "/";
    std::ofstream(FDir + "Daily.REPORT_TEMPLATE", std::ios::binary) << "<html>daily</html>";
    std::ofstream(FDir + "Weekly.report_template", std::ios::binary) << "\xEF\xBB\xBF<html>weekly</html>";
    std::ofstream(FDir + "notes.txt") << "x";
    std::filesystem::create_directory(FDir + "sub.REPORT_TEMPLATE");
  }
  void TearDown() override { platform::testing::RemoveFolder(FDir); }
  std::string FDir;
};

TEST_F(ReportTemplatesTest, ListsTemplateFilesOnly) {
  EXPECT_EQ(ListReportTemplateNames(FDir), (std::vector<std::string>{"Daily.REPORT_TEMPLATE", "Weekly.report_template"}));
  EXPECT_TRUE(ListReportTemplateNames(FDir + "missing/").empty());
}

TEST_F(ReportTemplatesTest, NewNameRefusals) {
  const std::vector<std::string> names = {"Daily.REPORT_TEMPLATE"};
  const std::pair<const char*, const char*> cases[] = {
      {"", "Please enter a new template name."},
      {"x.report_template", "Ensure new report template name includes the .REPORT_TEMPLATE extensions."},
      {"x", "Ensure new report template name includes the .REPORT_TEMPLATE extensions."},
      {"x.REPORT_TEMPLATE.bak", "Ensure new report template name includes the .REPORT_TEMPLATE extensions."},
      {".REPORT_TEMPLATE", "Mew report template name does not have a filename."},
      {"Daily.REPORT_TEMPLATE", "Report template name already exists. Please enter a new template name."},
      {"ily.REPORT_TEMPLATE", "Report template name already exists. Please enter a new template name."},
      {"../x.REPORT_TEMPLATE", "Invalid report template file name: ../x.REPORT_TEMPLATE"},
      {"a/x.REPORT_TEMPLATE", "Invalid report template file name: a/x.REPORT_TEMPLATE"},
      {"Monthly.REPORT_TEMPLATE", ""},
  };
  for (const auto& [name, message] : cases) EXPECT_EQ(CheckNewReportTemplateName(name, names), message) << name;
}

TEST_F(ReportTemplatesTest, CopyLoadAndSave) {
  std::string message;
  ASSERT_TRUE(CopyReportTemplate(FDir, "Daily.REPORT_TEMPLATE", "Monthly.REPORT_TEMPLATE", message)) << message;
  EXPECT_EQ(ReadAll(FDir + "Monthly.REPORT_TEMPLATE"), "<html>daily</html>");
  // Refusals change nothing.
  EXPECT_FALSE(CopyReportTemplate(FDir, "Daily.REPORT_TEMPLATE", "Monthly.REPORT_TEMPLATE", message));
  EXPECT_EQ(message, "Report template name already exists. Please enter a new template name.");
  EXPECT_FALSE(CopyReportTemplate(FDir, "../etc.REPORT_TEMPLATE", "Yearly.REPORT_TEMPLATE", message));
  EXPECT_FALSE(std::filesystem::exists(FDir + "Yearly.REPORT_TEMPLATE"));
  EXPECT_FALSE(CopyReportTemplate(FDir, "Daily.REPORT_TEMPLATE", "../Yearly.REPORT_TEMPLATE", message));
  EXPECT_FALSE(std::filesystem::exists(FDir + "../Yearly.REPORT_TEMPLATE"));

  std::string text, error;
  ASSERT_TRUE(LoadReportTemplate(FDir, "Weekly.report_template", text, error)) << error;
  EXPECT_EQ(text, "<html>weekly</html>");
  EXPECT_FALSE(LoadReportTemplate(FDir, "../Daily.REPORT_TEMPLATE", text, error));
  EXPECT_FALSE(LoadReportTemplate(FDir, "notes.txt", text, error));

  // Saved as UTF-8 without a byte-order mark, the whole text replacing the file.
  ASSERT_TRUE(SaveReportTemplate(FDir, "Weekly.report_template", "<p>caf\xC3\xA9</p>", error)) << error;
  EXPECT_EQ(ReadAll(FDir + "Weekly.report_template"), "<p>caf\xC3\xA9</p>");
  EXPECT_FALSE(SaveReportTemplate(FDir, "../Weekly.report_template", "x", error));
  EXPECT_FALSE(SaveReportTemplate(FDir, "New.REPORT_TEMPLATE", "x", error));
  EXPECT_FALSE(std::filesystem::exists(FDir + "New.REPORT_TEMPLATE"));
}

}  // namespace
}  // namespace lmr
