#include "LmrStagingFile.h"

#include <gtest/gtest.h>

#include "StagingTestFiles.h"

using namespace lmr;
using namespace lmr::stagingtest;

namespace {

std::vector<std::string> CopyFields(const std::string& copyLine) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t tab = copyLine.find('\t', start);
    if (tab == std::string::npos) {
      fields.push_back(copyLine.substr(start, copyLine.size() - start - 1));  // without "\n"
      return fields;
    }
    fields.push_back(copyLine.substr(start, tab - start));
    start = tab + 1;
  }
}

TEST(StagingFileParserTest, HeaderIsTheInsertHeaderOfTheStagingFile) {
  const std::string& h = StagingInsertHeader();
  EXPECT_EQ(h.rfind("INSERT INTO log_dex_events (lfue_event_type, lfue_epoch_timestamp, lfue_event_time, ", 0), 0u);
  EXPECT_NE(h.find(", lfue_Lmrhub_ver_no, "), std::string::npos);
  EXPECT_EQ(h.substr(h.size() - 65), "rdp_current_udp_bandwidth, lfue_pcoip_round_trip_latency) VALUES ");
  EXPECT_EQ(StagingColumns().size(), 66u);
}

TEST(StagingFileParserTest, WriterRowsDecodeToTheSentValues) {
  TStagingParseResult r;
  ParseStagingFile(FileText({EventRow(1, kNastyTitle), EventRow(2)}), r);
  ASSERT_EQ(r.HeaderError, "");
  ASSERT_TRUE(r.Rejects.empty()) << r.Rejects[0].Reason;
  ASSERT_EQ(r.RowCount(), 2u);
  const auto fields = CopyFields(r.CopyData.substr(0, r.RowEnds[0]));
  ASSERT_EQ(fields.size(), 66u);
  // '' and \\ decoded; then COPY escaping of backslash, tab, CR and LF.
  EXPECT_EQ(fields[31],
            "it's C:\\\\tmp\\\\ \"quoted\" caf\xC3\xA9 \xF0\x9F\x98\x80 tab\\there\\r\\n, (next");
  EXPECT_EQ(fields[0], "UXEvent");
  EXPECT_EQ(fields[1], "1700000000001");
  EXPECT_EQ(fields[2], "2024-03-01 10:00:01");
  EXPECT_EQ(fields[10], "f");
  EXPECT_EQ(fields[36], "1.50");
}

TEST(StagingFileParserTest, MalformedRowIsRejectedWithItsReasonAndTheOthersParse) {
  const std::string good = EventRow(5);
  struct TCase {
    std::string From, To, Reason;
  };
  const TCase cases[] = {
      {"'pc-5'", "'pc\\5'", "column lfue_computer_name: single backslash in quoted value"},
      {"'pc-5'", "'pc-5", "column lfue_computer_name: expected ',' after the value"},
      {",False,", ",Maybe,", "column lfue_portable: not True or False: Maybe"},
      {"1700000000005", "17e5", "column lfue_epoch_timestamp: not an integer: 17e5"},
      {"'2024-03-01 10:00:05'", "'yesterday'", "column lfue_event_time: not a date-time: 'yesterday'"},
      {",1.50,", ",Error,", "column lfue_active_time: not a number: Error"},
      {"'UXEvent'", "'UX\xC3('", "column lfue_event_type: invalid UTF-8 in quoted value"},
  };
  for (const TCase& c : cases) {
    std::string bad = good;
    const size_t at = bad.find(c.From);
    ASSERT_NE(at, std::string::npos) << c.From;
    bad.replace(at, c.From.size(), c.To);
    TStagingParseResult r;
    ParseStagingFile(FileText({EventRow(1), bad, EventRow(3)}), r);
    EXPECT_EQ(r.RowCount(), 2u) << c.Reason;
    ASSERT_EQ(r.Rejects.size(), 1u) << c.Reason;
    EXPECT_EQ(r.Rejects[0].Reason, c.Reason);
    EXPECT_EQ(r.Rejects[0].RowText, "(" + bad + ")\r\n");
  }
}

TEST(StagingFileParserTest, RowCountMismatchAndTrailingTextAreRejected) {
  const std::string good = EventRow(1);
  TStagingParseResult r;
  ParseStagingFile(FileText({good, good + ",'extra'", good.substr(0, good.rfind(','))}), r);
  EXPECT_EQ(r.RowCount(), 1u);
  ASSERT_EQ(r.Rejects.size(), 2u);
  EXPECT_EQ(r.Rejects[0].Reason, "column lfue_pcoip_round_trip_latency: expected ')' after the value");
  EXPECT_EQ(r.Rejects[1].Reason, "column lfue_rdp_current_udp_bandwidth: expected ',' after the value");
}

TEST(StagingFileParserTest, FilesThatAreNotStagingFiles) {
  const std::string good = EventRow(1);
  const std::vector<std::string> texts = {std::string(), "DROP TABLE log_dex_events;",
                                          "INSERT INTO log_dex_events (lfue_event_type) VALUES  ('x')\r\n",
                                          "insert into log_dex_events" + FileText({good}).substr(26)};
  for (const std::string& text : texts) {
    TStagingParseResult r;
    ParseStagingFile(text, r);
    EXPECT_EQ(r.HeaderError, "the file does not start with the staging INSERT header") << text.substr(0, 40);
    EXPECT_EQ(r.RowCount(), 0u);
  }
  // A byte-order mark is allowed.
  TStagingParseResult r;
  ParseStagingFile("\xEF\xBB\xBF" + FileText({good}), r);
  EXPECT_EQ(r.HeaderError, "");
  EXPECT_EQ(r.RowCount(), 1u);
}

}  // namespace
