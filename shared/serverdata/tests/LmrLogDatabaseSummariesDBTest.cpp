#include <gtest/gtest.h>

#include <random>

#include "ConfigLmrSummaryDefinitions.h"
#include "LmrDateConvLib.h"
#include "LmrLib.h"
#include "LmrLogDatabaseHandler.h"
#include "LmrMask.h"
#include "LogDBTestDB.h"

using namespace lmr;
using lmr::testdb::TLogDBTest;

namespace {

TConfigLmrSummaryDefinition Definition(const std::string& entityType, const std::string& match = "*",
                                       const std::string& type = "Rolling") {
  TConfigLmrSummaryDefinition d;
  d.confsum_summary_type = type;
  d.confsum_summary_frequency_unit = "Hour";
  d.confsum_summary_entity_type = entityType;
  d.confsum_summary_entity_name_match = match;
  return d;
}

TLogFilteredUXEvent Event(float active, float userWait = 0) {
  TLogFilteredUXEvent e;
  e.lfue_Active_Time = active;
  e.lfue_User_Wait_Time = userWait;
  e.lfue_Computer_Domain_Name = "CORP";
  e.lfue_Computer_Name = "PC1";
  e.lfue_User_Domain_Name = "DOM";
  e.lfue_Username = "ann";
  e.lfue_Exe_Name = "word.exe";
  return e;
}

const TDateTime kStart = EncodeDateTime(2024, 3, 1, 10, 0, 0);
const TDateTime kEnd = EncodeDateTime(2024, 3, 1, 11, 0, 0);

class LogDBSummariesTest : public TLogDBTest {
protected:
  bool Process(const TConfigLmrSummaryDefinition& d, const TLogFilteredUXEvent& e, const std::string& stub = "R|H") {
    return FHandler->ProcessLmrSummaryBucket(stub, d, nullptr, e, kEnd, kStart);
  }
  std::string Row(const std::string& bucket, const std::string& columns) {
    pqxx::work tx(*FCheck);
    pqxx::result r =
        tx.exec_params("SELECT " + columns + " FROM summary_dex_metrics WHERE sument_bucket_name = $1", bucket);
    tx.commit();
    if (r.empty()) return "<none>";
    std::string out;
    for (pqxx::row::size_type i = 0; i < r[0].size(); ++i) out += (i ? "," : "") + std::string(r[0][i].c_str());
    return out;
  }
  std::vector<std::string> Buckets() {
    std::vector<std::string> out;
    for (const auto& r : Sql("SELECT sument_bucket_name FROM summary_dex_metrics ORDER BY 1")) out.emplace_back(r[0].c_str());
    return out;
  }
};

TEST_F(LogDBSummariesTest, TotalsCountsAndMaximaFollowEachMeasuredTime) {
  const auto d = Definition("ComputerName");
  const std::string uat = "sument_uat_total,sument_uat_count,sument_uat_max";
  const std::string uwt = "sument_uwt_total,sument_uwt_count,sument_uwt_max";

  EXPECT_TRUE(Process(d, Event(0, 5)));  // no active time: nothing
  EXPECT_EQ(Count("summary_dex_metrics"), 0);

  ASSERT_TRUE(Process(d, Event(30, 0)));
  EXPECT_EQ(Row("R|H|PC1", uat), "30,1,30");
  EXPECT_EQ(Row("R|H|PC1", uwt), "0,0,0");
  EXPECT_EQ(Row("R|H|PC1",
                "sument_summary_type,sument_summary_frequency,sument_entity_type,sument_entity_name,"
                "sument_entity_friendly_name,sument_time_period_start,sument_time_period_end"),
            "Rolling,Hour,ComputerName|*,PC1,PC1,2024-03-01 10:00:00,2024-03-01 11:00:00");

  ASSERT_TRUE(Process(d, Event(30, 0)));
  EXPECT_EQ(Row("R|H|PC1", uat), "60,2,30");
  EXPECT_EQ(Row("R|H|PC1", uwt), "0,0,0");

  TLogFilteredUXEvent e = Event(10, 4);
  e.lfue_Cursor_Wait_Time = 2;
  e.lfue_resource_bottleneck_count = 2;
  e.lfue_CPU_Bottleneck_Detected = true;
  e.lfue_NET_Bottleneck_Detected = true;
  ASSERT_TRUE(Process(d, e));
  EXPECT_EQ(Row("R|H|PC1", uat), "70,3,30");  // a smaller value keeps the maximum
  EXPECT_EQ(Row("R|H|PC1", uwt), "4,1,4");
  ASSERT_TRUE(Process(d, Event(30, 1)));
  EXPECT_EQ(Row("R|H|PC1", uat), "100,4,30");
  EXPECT_EQ(Row("R|H|PC1", uwt), "5,2,4");
  EXPECT_EQ(Row("R|H|PC1", "sument_cwt_total,sument_cwt_count,sument_cwt_max"), "2,1,2");
  EXPECT_EQ(Row("R|H|PC1",
                "sument_tot_bneck_count,sument_cpu_bneck_count,sument_ram_bneck_count,sument_disk_bneck_count,"
                "sument_net_bneck_count"),
            "2,1,0,0,1");
}

TEST_F(LogDBSummariesTest, EntityNamesFollowTypeAndMatch) {
  struct Case {
    const char* entityType;
    const char* match;
    std::vector<std::string> buckets;
  };
  const Case cases[] = {
      {"UserDomain\\UserName", "*", {"S|DOM\\ann", "S|DOM\\bob", "S|OTHER\\ann"}},
      {"userdomain\\USERNAME", "", {"S|DOM\\ann", "S|DOM\\bob", "S|OTHER\\ann"}},
      {"UserDomain\\UserName", "DOM\\*", {"S|DOM\\ann", "S|DOM\\bob"}},
      {"UserDomain\\UserName", "dom\\BOB", {"S|DOM\\bob"}},
      {"ComputerDomain\\ComputerName on ExeName", "*", {"S|CORP\\PC1 on word.exe"}},
      {"All", "whatever", {"S|All"}},
      {"URLRoot", "*", {}},     // desktop programs have no URL root
      {"UserGroup", "*", {}},   // nor user groups here
  };
  for (const auto& c : cases) {
    Sql("TRUNCATE summary_dex_metrics");
    for (auto [dom, user] : {std::pair{"DOM", "ann"}, {"DOM", "bob"}, {"OTHER", "ann"}}) {
      TLogFilteredUXEvent e = Event(10);
      e.lfue_User_Domain_Name = dom;
      e.lfue_Username = user;
      ASSERT_TRUE(Process(Definition(c.entityType, c.match), e, "S")) << c.entityType;
    }
    EXPECT_EQ(Buckets(), c.buckets) << c.entityType << " / " << c.match;
  }
}

TEST_F(LogDBSummariesTest, EmptyStubIsReportedAndChangesNothing) {
  EXPECT_TRUE(Process(Definition("ComputerName"), Event(10), "  "));
  EXPECT_EQ(Count("summary_dex_metrics"), 0);
  EXPECT_EQ(Traced("ProcessLmrSummaryBucket: BucketNameStub is empty."), 1);
}

TEST_F(LogDBSummariesTest, ConfigurationEntitiesUseHashesAndFriendlyNames) {
  Insert("log_computer_config_index", {{"confxlog_config_hash", "HWHASH1"},
                                       {"confxlog_config_type", "HW"},
                                       {"confxlog_config_friendly_name", "Dell Inc. OptiPlex 16 GB"}});
  TLogFilteredUXEvent e = Event(10);
  e.lfue_hardware_Config_hash = "HWHASH1";
  e.lfue_Software_Config_Hash = "SWHASH9";
  ASSERT_TRUE(Process(Definition("HWSWConfig"), e, "S"));
  EXPECT_EQ(Row("S|HWHASH1#SWHASH9", "sument_entity_name,sument_entity_friendly_name"),
            "HWHASH1#SWHASH9,Dell Inc. OptiPlex 16 GB#SWHASH9");

  std::string name;
  FHandler->ComposeEntityNameFromEvent("SWConfig", "*", name, true, e);
  EXPECT_EQ(name, "SWHASH9");

  // A name learnt later reaches the buckets through the refresh.
  Insert("log_computer_config_index", {{"confxlog_config_hash", "SWHASH9"},
                                       {"confxlog_config_type", "SW"},
                                       {"confxlog_config_friendly_name", "Debian 12 Version: 12.0 Build: 5"}});
  FHandler->UpdateSummaryEntityMetricsConfigFriendlyNames();
  EXPECT_EQ(Row("S|HWHASH1#SWHASH9", "sument_entity_friendly_name"),
            "Dell Inc. OptiPlex 16 GB#Debian 12 Version: 12.0 Build: 5");
}

TEST_F(LogDBSummariesTest, DatabaseFailureIsAFailure) {
  Sql("ALTER TABLE summary_dex_metrics ADD CONSTRAINT no_rows CHECK (sument_uat_count < 0)");
  EXPECT_FALSE(Process(Definition("ComputerName"), Event(10)));
  EXPECT_EQ(Logged(etError, "ProcessLmrSummaryBucket/Insert: Error: Rollback: "), 1);
  Sql("ALTER TABLE summary_dex_metrics DROP CONSTRAINT no_rows");
  ASSERT_TRUE(Process(Definition("ComputerName"), Event(10)));
  Sql("ALTER TABLE summary_dex_metrics ADD CONSTRAINT small CHECK (sument_uat_count < 2)");
  EXPECT_FALSE(Process(Definition("ComputerName"), Event(10)));
  EXPECT_EQ(Logged(etError, "ProcessLmrSummaryBucket/Update: Error: Rollback: "), 1);
  EXPECT_EQ(Row("R|H|PC1", "sument_uat_count"), "1");
}

// Many events gathered per transaction end exactly where one call per event ends.
TEST_F(LogDBSummariesTest, BatchGivesTheSameRowsAsOneEventAtATime) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> time(0, 40);
  std::uniform_int_distribution<int> pick(0, 5);
  std::vector<TLogFilteredUXEvent> events;
  for (int i = 0; i < 400; ++i) {
    TLogFilteredUXEvent e = Event(pick(rng) == 0 ? 0 : time(rng), pick(rng) < 3 ? 0 : time(rng) / 7);
    e.lfue_Cursor_Wait_Time = pick(rng) < 4 ? 0 : time(rng) / 3;
    e.lfue_App_Response_Time = time(rng) / 11;
    e.lfue_Window_Not_Responding_Time = pick(rng) == 5 ? time(rng) : 0;
    e.lfue_Username = "user" + std::to_string(pick(rng));
    e.lfue_resource_bottleneck_count = pick(rng) % 3;
    e.lfue_RAM_Bottleneck_Detected = pick(rng) == 1;
    e.lfue_DISK_Bottleneck_Detected = pick(rng) == 2;
    e.lfue_URL_root = pick(rng) < 2 ? "" : "https://app" + std::to_string(pick(rng)) + ".example";
    events.push_back(e);
  }
  const std::vector<TConfigLmrSummaryDefinition> defs = {
      Definition("UserName"), Definition("URLRoot"), Definition("All"), Definition("UserDomain\\UserName", "DOM\\user1*")};
  auto endOf = [](size_t i) { return kStart + static_cast<double>(i) / 86400.0; };
  for (size_t i = 0; i < events.size(); ++i)
    for (const auto& d : defs) ASSERT_TRUE(FHandler->ProcessLmrSummaryBucket("ONE", d, nullptr, events[i], endOf(i), kStart));
  // The batch path, in three batches so that later ones meet existing rows.
  TLmrSummaryBatch batch;
  for (size_t i = 0; i < events.size(); ++i) {
    for (const auto& d : defs) FHandler->AddEventToSummaryBatch(batch, "BAT", d, events[i], endOf(i), kStart);
    if (i == 10 || i == 250 || i + 1 == events.size()) {
      ASSERT_TRUE(FHandler->ApplySummaryBatch(batch));
      batch.Clear();
    }
  }
  const std::string cols =
      "sument_entity_name, sument_time_period_start, sument_time_period_end, sument_uat_total::text, "
      "sument_uat_count, sument_uat_max::text, sument_uwt_total::text, sument_uwt_count, sument_uwt_max::text, "
      "sument_cwt_total::text, sument_cwt_count, sument_cwt_max::text, sument_art_total::text, sument_art_count, "
      "sument_art_max::text, sument_wnrt_total::text, sument_wnrt_count, sument_wnrt_max::text, "
      "sument_tot_bneck_count, sument_cpu_bneck_count, sument_ram_bneck_count, sument_disk_bneck_count, "
      "sument_net_bneck_count, sument_entity_type";
  auto dump = [&](const char* stub) {
    std::vector<std::string> out;
    pqxx::work tx(*FCheck);
    for (const auto& r : tx.exec_params("SELECT " + cols +
                                            " FROM summary_dex_metrics WHERE sument_bucket_name LIKE $1 ORDER BY "
                                            "sument_entity_type, sument_entity_name",
                                        std::string(stub) + "|%")) {
      std::string line;
      for (const auto& f : r) line += std::string(f.c_str()) + ";";
      out.push_back(line);
    }
    return out;
  };
  const auto one = dump("ONE");
  EXPECT_GT(one.size(), 10u);
  EXPECT_EQ(dump("BAT"), one);
}

TEST_F(LogDBSummariesTest, RecalculationDeletesOnlyItsTypeAfterTheDate) {
  const TDateTime day1 = EncodeDateTime(2024, 3, 1), day2 = EncodeDateTime(2024, 3, 2);
  for (const char* type : {"Rolling", "Periodic"})
    for (TDateTime start : {day1, day2})
      ASSERT_TRUE(FHandler->ProcessLmrSummaryBucket(std::string(type) + std::to_string(start), Definition("All", "*", type),
                                                    nullptr, Event(5), start + 1, start));
  EXPECT_TRUE(FHandler->DeleteDXRollingSummariesFromDate(day1));
  EXPECT_EQ(Value("SELECT string_agg(t, ',' ORDER BY t) FROM (SELECT sument_summary_type || ' ' || "
                  "sument_time_period_start::date AS t FROM summary_dex_metrics) s"),
            "Periodic 2024-03-01,Periodic 2024-03-02,Rolling 2024-03-01");
  EXPECT_TRUE(FHandler->DeleteUXPeriodicSummariesFromDate(day1 - 1));
  EXPECT_EQ(Count("summary_dex_metrics"), 1);
  EXPECT_TRUE(FHandler->CheckIfSummaryBucketNameExists("Rolling" + std::to_string(day1) + "|All"));
}

// The entity name as first written: every token the type holds replaced in turn in the text so
// far, with the general text helpers.
std::string NameByTextHelpers(TLmrLogDatabaseHandler& handler, const std::string& type, const std::string& match,
                              bool friendly, const TLogFilteredUXEvent& e) {
  if (text::SameText(type, "All")) return "All";
  auto config = [&](const std::string& hash) {
    std::string name;
    handler.GetConfigName(hash, friendly, name);
    return name;
  };
  const std::pair<std::string, std::string> plain[] = {
      {"ComputerDomain", e.lfue_Computer_Domain_Name}, {"ComputerName", e.lfue_Computer_Name},
      {"UserDomain", e.lfue_User_Domain_Name},         {"UserName", e.lfue_Username},
      {"UserGroup", e.lfue_User_Groups},               {"ExeName", e.lfue_Exe_Name},
      {"ExeVersion", e.lfue_Exe_Version},              {"URLRoot", e.lfue_URL_root},
      {"UserSession", e.lfue_Lmr_User_Session_ID}};
  std::string composed = type;
  for (const auto& [token, value] : plain) {
    if (!text::ContainsText(type, token)) continue;
    if ((token == "UserGroup" || token == "URLRoot") && value.empty()) return "";
    composed = text::ReplaceTextIgnoreCase(composed, token, value);
  }
  const std::string hw = e.lfue_hardware_Config_hash, sw = e.lfue_Software_Config_Hash;
  if (text::ContainsText(type, "HWSWConfig"))
    composed = text::ReplaceTextIgnoreCase(composed, "HWSWConfig", config(hw) + "#" + config(sw));
  if (text::ContainsText(type, "HWConfig")) composed = text::ReplaceTextIgnoreCase(composed, "HWConfig", config(hw));
  if (text::ContainsText(type, "SWConfig")) composed = text::ReplaceTextIgnoreCase(composed, "SWConfig", config(sw));
  return MatchesMaskOrText(composed, match.empty() ? "*" : match) ? composed : "";
}

// Names and bucket names for types and values in any case, with blanks, non-ASCII bytes (UTF-8 and
// Latin-1) and values that hold tokens themselves, equal the names the text helpers give.
TEST_F(LogDBSummariesTest, EntityNamesEqualTheTextHelpersComposition) {
  Insert("log_computer_config_index", {{"confxlog_config_hash", "HWHASH1"},
                                       {"confxlog_config_type", "HW"},
                                       {"confxlog_config_friendly_name", "Dell SWConfig for UserName"}});
  const std::vector<std::string> types = {
      "ComputerName", "computername", "COMPUTERNAME", "CoMpUtErNaMe", " ComputerName ", "Computer Name",
      "UserDomain\\UserName", "userdomain\\USERNAME", "ComputerDomain\\ComputerName on ExeName",
      "ExeName ExeVersion", "ExeNameExeName", "UserNameUserNameuSERNAME", "URLRoot", "urlroot|UserName", "UserGroup",
      "UserSession", "\xC3\x84" "ComputerName\xC3\x9F", "\xC4" "ComputerName\xD6", "Exe", "All", "all", " All",
      "HWSWConfig", "hwconfig", "SWConfig/UserName", "HWConfig-SWConfig", "ComputerNameHWConfig", "|", "*"};
  struct Values {
    const char* Computer;
    const char* User;
    const char* Exe;
    const char* Url;
    const char* Groups;
  };
  const Values values[] = {
      {"PC1", "ann", "word.exe", "", ""},
      {"pc1", "ANN", "WORD.EXE", "https://app.example", "Staff"},
      {"UserName", "ExeName", "ComputerName", "URLROOT", "UserGroup"},  // values that hold later tokens
      {"J\xC3\xBCrgens-PC", "J\xC3\xBCrgen", "\xC4nderung.exe", "https://\xC3\xA9t\xC3\xA9.example", "\xC4"},
      {"  ", " ", "", "|", " "},
      {"|", "*", "?", "", "x"},
  };
  const std::vector<std::string> matches = {"*", "", "pc*", "PC1", "*\xC3\xBC*", "?ser*", "ann", "|"};
  int compared = 0, named = 0;
  for (const auto& type : types)
    for (const auto& v : values)
      for (const auto& match : matches) {
        TLogFilteredUXEvent e = Event(10);
        e.lfue_Computer_Name = v.Computer;
        e.lfue_Username = v.User;
        e.lfue_Exe_Name = v.Exe;
        e.lfue_Exe_Version = "1.0 ExeName";
        e.lfue_URL_root = v.Url;
        e.lfue_User_Groups = v.Groups;
        e.lfue_Lmr_User_Session_ID = "S-\xC3\xA4";
        e.lfue_hardware_Config_hash = "HWHASH1";
        e.lfue_Software_Config_Hash = "swhash9";
        for (bool friendly : {false, true}) {
          std::string name = "left over";
          FHandler->ComposeEntityNameFromEvent(type, match, name, friendly, e);
          ASSERT_EQ(name, NameByTextHelpers(*FHandler, type, match, friendly, e))
              << type << " / " << match << " / " << v.Computer << " / friendly " << friendly;
          ++compared;
        }
        // The bucket name the summary pass uses.
        const std::string plainName = NameByTextHelpers(*FHandler, type, match, false, e);
        const std::string friendlyName = NameByTextHelpers(*FHandler, type, match, true, e);
        const bool bucket = !text::Trim(plainName).empty() && !text::Trim(friendlyName).empty() &&
                            text::Trim(plainName) != "|";
        TLmrSummaryBatch batch;
        std::string bucketName = "left over";
        const auto r = FHandler->SummaryBucketName(batch, "Periodic|P|2024", Definition(type, match), e, bucketName);
        ASSERT_EQ(r == TLmrLogDatabaseHandler::TSummaryAddResult::Added, bucket) << type << " / " << match;
        EXPECT_EQ(bucketName, bucket ? "Periodic|P|2024|" + plainName : "") << type << " / " << match;
        named += bucket;
      }
  EXPECT_GT(named, 200);
  EXPECT_EQ(compared, static_cast<int>(types.size() * std::size(values) * matches.size() * 2));
}

// Rows read with the summary columns alone give exactly the summary rows whole rows give: every
// field a bucket uses (names of every token, measured times, bottlenecks) is among them.
TEST_F(LogDBSummariesTest, SummaryColumnsGiveTheSummaryRowsOfWholeRows) {
  Insert("log_computer_config_index", {{"confxlog_config_hash", "HWHASH1"},
                                       {"confxlog_config_type", "HW"},
                                       {"confxlog_config_friendly_name", "Dell OptiPlex"}});
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    const auto flag = [&](int k) { return i == k ? "true" : "false"; };
    InsertEvent({{"lfue_event_time", "2024-03-01 10:0" + n + ":00"},
                 {"lfue_local_event_time", "2024-03-01 11:0" + n + ":00"},
                 {"lfue_computer_domain_name", "CORP" + n},
                 {"lfue_computer_name", "PC" + n},
                 {"lfue_user_domain_name", "DOM" + n},
                 {"lfue_username", "user" + n},
                 {"lfue_user_groups", "Group" + n},
                 {"lfue_exe_name", "prog" + n + ".exe"},
                 {"lfue_exe_version", "1." + n},
                 {"lfue_url_root", "https://app" + n + ".example"},
                 {"lfue_lmr_user_session_id", "S" + n},
                 {"lfue_hardware_config_hash", i % 2 ? "HWHASH1" : "HWHASH2"},
                 {"lfue_software_config_hash", "SWHASH" + n},
                 {"lfue_active_time", std::to_string(10 + i)},
                 {"lfue_user_wait_time", std::to_string(1 + i)},
                 {"lfue_cursor_wait_time", std::to_string(2 + i)},
                 {"lfue_app_response_time", std::to_string(3 + i)},
                 {"lfue_window_not_responding_time", std::to_string(4 + i)},
                 {"lfue_resource_bottleneck_count", std::to_string(i)},
                 {"lfue_cpu_bottleneck_detected", flag(0)},
                 {"lfue_ram_bottleneck_detected", flag(1)},
                 {"lfue_disk_bottleneck_detected", flag(2)},
                 {"lfue_net_bottleneck_detected", flag(3)},
                 {"lfue_window_title", "not summarised"}});
  }
  auto read = [&](const std::string& columns) {
    std::vector<TLogFilteredUXEvent> out;
    pqxx::work tx(*FCheck);
    const pqxx::result r = tx.exec("SELECT " + columns + " FROM view_dex_events ORDER BY lfue_id");
    tx.commit();
    TLogFilteredUXEventReader reader(r);
    for (const auto& row : r) reader.Read(row, out.emplace_back());
    return out;
  };
  const auto whole = read("*");
  const auto summary = read(TLmrLogDatabaseHandler::SummaryEventColumns());
  ASSERT_EQ(summary.size(), 4u);
  const std::vector<TConfigLmrSummaryDefinition> defs = {
      Definition("ComputerDomain\\ComputerName UserDomain\\UserName UserGroup ExeName ExeVersion URLRoot UserSession"),
      Definition("HWSWConfig"), Definition("HWConfig SWConfig"), Definition("All")};
  for (const auto& [stub, rows] : {std::pair{"WHOLE", &whole}, {"SUMMARY", &summary}}) {
    TLmrSummaryBatch batch;
    for (const auto& e : *rows)
      for (const auto& d : defs)
        ASSERT_EQ(FHandler->AddEventToSummaryBatch(batch, stub, d, e, e.lfue_Local_Event_Time, e.lfue_Event_Time),
                  TLmrLogDatabaseHandler::TSummaryAddResult::Added);
    ASSERT_TRUE(FHandler->ApplySummaryBatch(batch));
  }
  for (size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(summary[i].lfue_ID, whole[i].lfue_ID);
    EXPECT_EQ(summary[i].lfue_Event_Time, whole[i].lfue_Event_Time);
    EXPECT_EQ(summary[i].lfue_Local_Event_Time, whole[i].lfue_Local_Event_Time);
  }
  auto dump = [&](const std::string& stub) {
    std::vector<std::string> out;
    pqxx::work tx(*FCheck);
    for (const auto& r : tx.exec_params("SELECT substr(sument_bucket_name, length($1) + 1), (m::text) FROM "
                                        "summary_dex_metrics m WHERE sument_bucket_name LIKE $1 || '|%' ORDER BY 1",
                                        stub))
      out.push_back(std::string(r[0].c_str()) + " " + r[1].c_str());
    tx.commit();
    return out;
  };
  const auto expected = dump("WHOLE");
  ASSERT_EQ(expected.size(), 13u);  // 4 names, 4 combined configurations, 4 pairs, All
  const auto got = dump("SUMMARY");
  ASSERT_EQ(got.size(), expected.size());
  // Each row's text without its id and bucket name, which differ by the stub alone.
  for (size_t i = 0; i < got.size(); ++i) {
    auto strip = [](std::string row) {
      row = row.substr(row.find("(") + 1);
      row = row.substr(row.find(",") + 1);
      for (const char* stub : {"WHOLE|", "SUMMARY|"})
        for (size_t at; (at = row.find(stub)) != std::string::npos;) row.erase(at, std::string(stub).size());
      return row;
    };
    EXPECT_EQ(strip(got[i]), strip(expected[i]));
  }
}

}  // namespace
