#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "LmrHTMLReportExpander.h"
#include "LmrLib.h"
#include "TestCertificate.h"

using namespace lmr;
namespace lt = lmr::platform::testing;

TEST(HTMLReportFormat, CellTextByColumnType) {
  const struct {
    unsigned Oid;
    bool Null;
    const char* Text;
    const char* Cell;
  } cases[] = {
      {16, false, "t", "True"},         {16, false, "f", "False"},       {16, true, "", "False"},
      {23, false, "-17", "-17"},        {20, false, "9007199254740993", "9007199254740993"},
      {23, true, "", "0"},              {20, true, "", "0"},             {700, false, "0.1", "0.1"},
      {700, false, "7.25", "7.25"},     {701, false, "0.30000000000000004", "0.30000000000000004"},
      {701, false, "1e+20", "1e+20"},   {701, false, "NaN", "NaN"},      {701, false, "-Infinity", "-Infinity"}, {701, true, "", "0"},
      {1700, false, "2.500", "2.5"},    {1700, false, "10.000", "10"},   {1700, false, "1200", "1200"},
      {1700, true, "", "0"},            {25, false, "<b>x</b>", "<b>x</b>"},
      {25, true, "", ""},               {1114, false, "2024-02-15 13:45:30", "2024/02/15 13:45:30"},
      {1114, false, "2024-02-15 13:45:30.25", "2024/02/15 13:45:30"},
      {1114, false, "infinity", "infinity"},
      {1114, true, "", ""},             {1082, false, "2024-02-15", "2024/02/15"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReportCellText(c.Oid, c.Null, c.Text), c.Cell) << c.Oid << " " << c.Text;
}

TEST(HTMLReportFormat, ExtractSQLQueriesKeysEachDistinctSection) {
  const std::string a = "SELECT 1", b = "SELECT 2 -- }} not the end";
  // The same query in other letter case shares the first one's key.
  const std::string tmpl = "x<!--{{" + a + "}}-->y<!--{{" + b + "}}-->z<!--{{select 1}}--><!--{{ }}--><!--{{open";
  std::string intermediate;
  std::map<std::string, std::string> queries;
  TLmrHTMLReportExpander::ExtractSQLQueries(tmpl, intermediate, queries);
  const std::string ka = MD5OfString(a), kb = MD5OfString(b);
  EXPECT_EQ(queries, (std::map<std::string, std::string>{{ka, a}, {kb, b}}));
  EXPECT_EQ(intermediate,
            "x<!--{{" + ka + "}}-->y<!--{{" + kb + "}}-->z<!--{{" + ka + "}}--><!--{{ }}--><!--{{open");
}

TEST(HTMLReportFormat, TemplateFilesReadInTheirEncoding) {
  std::string folder = lt::MakeTempFolder("lmr-report");
  const std::string text = "<p>Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80 $PeriodStart$</p>";  // ü ß and an emoji
  const std::string utf16le("\xFF\xFE<\0p\0>\0\xFC\0\xDF\0 \0\x3D\xD8\x00\xDE", 18);
  const std::string utf16be("\xFE\xFF\0<\0p\0>\0\xFC\0\xDF\0 \xD8\x3D\xDE\x00", 18);
  const struct {
    const char* Name;
    std::string Bytes;
    std::string Text;
  } cases[] = {
      {"utf8", text, text},
      {"utf8 bom", "\xEF\xBB\xBF" + text, text},
      {"utf16le", utf16le, "<p>\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80"},
      {"utf16be", utf16be, "<p>\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    std::string path = folder + "/" + c.Name + ".REPORT_TEMPLATE";
    std::ofstream(path, std::ios::binary) << c.Bytes;
    std::string got, error;
    EXPECT_TRUE(ReadReportTemplateFile(path, got, error)) << c.Name << ": " << error;
    EXPECT_EQ(got, c.Text) << c.Name;
  }

  // Written as UTF-8 without a mark, replacing the old file whole.
  std::string path = folder + "/Saved.REPORT_TEMPLATE", error, got;
  ASSERT_TRUE(WriteReportTemplateFile(path, "old", error)) << error;
  ASSERT_TRUE(WriteReportTemplateFile(path, text, error)) << error;
  ASSERT_TRUE(ReadReportTemplateFile(path, got, error)) << error;
  EXPECT_EQ(got, text);
  EXPECT_EQ(std::filesystem::file_size(path), text.size());
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 5);

  EXPECT_FALSE(ReadReportTemplateFile(folder + "/missing.REPORT_TEMPLATE", got, error));
  EXPECT_NE(error.find("missing.REPORT_TEMPLATE"), std::string::npos);
  EXPECT_FALSE(WriteReportTemplateFile(folder + "/no/such/folder/x.REPORT_TEMPLATE", "x", error));
  EXPECT_FALSE(error.empty());
  lt::RemoveFolder(folder);
}
