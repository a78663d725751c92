// Summary buckets of TLmrLogDatabaseHandler.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include <pqxx/pqxx>

#include "ConfigLmrSummaryDefinitions.h"
#include "ConfigValueConv.h"
#include "Debug.h"
#include "LmrDBConnection.h"
#include "LmrLib.h"
#include "LmrLogDatabaseHandler.h"
#include "LmrMask.h"

namespace lmr {

using configvalue::DateTimeToTimestampText;
using configvalue::TimestampTextToDateTime;

void TLmrSummaryBatch::Clear() {
  FBuckets.clear();
  FIndex.clear();
  FFriendlyConfigNames.clear();
  FEventCount = 0;
}

void TLmrLogDatabaseHandler::GetConfigName(const std::string& configHash, bool friendly, std::string& name) {
  name = configHash;
  if (!friendly) return;
  pqxx::read_transaction tx(FLmrLogDBConnRO.Conn());
  pqxx::result r = tx.exec_params(
      "SELECT confxlog_config_friendly_name FROM log_computer_config_index WHERE confxlog_config_hash = $1 LIMIT 1",
      configHash);
  tx.commit();
  if (!r.empty() && !r[0][0].is_null() && *r[0][0].c_str() != '\0') name = r[0][0].c_str();
}

void TLmrLogDatabaseHandler::GetCombinedConfigName(const std::string& hardwareHash, const std::string& softwareHash,
                                                   std::string& name, bool friendly) {
  std::string hw, sw;
  GetConfigName(hardwareHash, friendly, hw);
  GetConfigName(softwareHash, friendly, sw);
  name = hw + "#" + sw;
}

const std::string& TLmrLogDatabaseHandler::SummaryEventColumns() {
  static const std::string columns =
      "lfue_id, lfue_event_time, lfue_local_event_time, lfue_computer_domain_name, lfue_computer_name, "
      "lfue_user_domain_name, lfue_username, lfue_user_groups, lfue_exe_name, lfue_exe_version, lfue_url_root, "
      "lfue_lmr_user_session_id, lfue_hardware_config_hash, lfue_software_config_hash, lfue_active_time, "
      "lfue_user_wait_time, lfue_cursor_wait_time, lfue_app_response_time, lfue_window_not_responding_time, "
      "lfue_resource_bottleneck_count, lfue_cpu_bottleneck_detected, lfue_ram_bottleneck_detected, "
      "lfue_disk_bottleneck_detected, lfue_net_bottleneck_detected";
  return columns;
}

void TLmrLogDatabaseHandler::ComposeEntityNameFromEvent(const std::string& entityType,
                                                        const std::string& entityNameMatch, std::string& entityName,
                                                        bool friendly, const TLogFilteredUXEvent& event) {
  ComposeEntityName(entityType, entityNameMatch, entityName, friendly, event, nullptr);
}

namespace {

// The case fold of text::SameText and ReplaceTextIgnoreCase (std::tolower of the programs' C
// locale), as a table.
const unsigned char* FoldTable() {
  static const auto table = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(std::tolower(c));
    return t;
  }();
  return table.data();
}

// text::ReplaceTextIgnoreCase(in, token, value) written into `out`; false (out untouched) when the
// token is not in `in`.
bool ReplaceIgnoreCaseInto(const std::string& in, std::string_view token, std::string_view value, std::string& out) {
  const unsigned char* fold = FoldTable();
  const size_t n = token.size();
  if (n == 0 || n > in.size()) return false;
  const auto* text = reinterpret_cast<const unsigned char*>(in.data());
  const auto* tok = reinterpret_cast<const unsigned char*>(token.data());
  const unsigned char first = fold[tok[0]];
  bool found = false;
  size_t pos = 0;
  for (size_t i = 0; i + n <= in.size();) {
    size_t j = 0;
    if (fold[text[i]] == first)
      for (j = 1; j < n && fold[text[i + j]] == fold[tok[j]]; ++j) {
      }
    if (j != n) {
      ++i;
      continue;
    }
    if (!found) out.clear();
    found = true;
    out.append(in, pos, i - pos);
    out.append(value);
    i += n;
    pos = i;
  }
  if (found) out.append(in, pos, std::string::npos);
  return found;
}

std::string_view TrimmedView(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string_view(text).substr(b, e - b);
}

// The name tokens, in the order they are replaced: the event's plain values, then the configurations.
constexpr std::string_view kPlainTokens[] = {"ComputerDomain", "ComputerName", "UserDomain",
                                             "UserName",       "UserGroup",    "ExeName",
                                             "ExeVersion",     "URLRoot",      "UserSession"};
constexpr size_t kUserGroup = 4, kURLRoot = 7;
constexpr const char* kConfigTokens[] = {"HWSWConfig", "HWConfig", "SWConfig"};
constexpr uint32_t kHWSWConfigBit = 1u << std::size(kPlainTokens), kHWConfigBit = kHWSWConfigBit << 1,
                   kSWConfigBit = kHWSWConfigBit << 2;

struct TEntityTypeTokens {
  std::string Type;
  bool All = false;  // the type is "All"
  uint32_t Mask = 0;  // bit i: plain token i; then the configuration tokens
};

// What an entity type holds depends on the type alone: looked up once per type and thread (a pass
// asks for the same few types row after row).
const TEntityTypeTokens& TokensOf(const std::string& entityType) {
  thread_local TEntityTypeTokens known[4];
  thread_local size_t nextKnown = 0;
  for (const auto& k : known)
    if (!k.Type.empty() && k.Type == entityType) return k;
  TEntityTypeTokens& k = known[nextKnown++ % std::size(known)];
  k.All = text::SameText(entityType, "All");
  k.Mask = 0;
  for (size_t i = 0; i < std::size(kPlainTokens); ++i)
    if (text::ContainsText(entityType, std::string(kPlainTokens[i]))) k.Mask |= 1u << i;
  for (size_t i = 0; i < std::size(kConfigTokens); ++i)
    if (text::ContainsText(entityType, kConfigTokens[i])) k.Mask |= kHWSWConfigBit << i;
  k.Type = entityType;
  return k;
}

}  // namespace

void TLmrLogDatabaseHandler::ComposeEntityName(const std::string& entityType, const std::string& entityNameMatch,
                                               std::string& entityName, bool friendly,
                                               const TLogFilteredUXEvent& event,
                                               std::unordered_map<std::string, std::string>* friendlyCache) {
  static const std::string anyName = "*";
  const std::string& match = entityNameMatch.empty() ? anyName : entityNameMatch;
  entityName.clear();
  const TEntityTypeTokens& tokens = TokensOf(entityType);
  if (tokens.All) {
    entityName = "All";
    return;
  }
  auto configName = [&](const std::string& hash) {
    std::string name;
    if (friendly && friendlyCache) {
      auto it = friendlyCache->find(hash);
      if (it != friendlyCache->end()) return it->second;
      GetConfigName(hash, true, name);
      friendlyCache->emplace(hash, name);
      return name;
    }
    GetConfigName(hash, friendly, name);
    return name;
  };
  const std::string* const values[] = {&event.lfue_Computer_Domain_Name, &event.lfue_Computer_Name,
                                       &event.lfue_User_Domain_Name,     &event.lfue_Username,
                                       &event.lfue_User_Groups,          &event.lfue_Exe_Name,
                                       &event.lfue_Exe_Version,          &event.lfue_URL_root,
                                       &event.lfue_Lmr_User_Session_ID};
  static_assert(std::size(values) == std::size(kPlainTokens));
  const uint32_t mask = tokens.Mask;
  // Each token replaced in the text so far, in this order (a value may hold a later token): the
  // text moves between two buffers that keep their memory from call to call.
  thread_local std::string buffers[2];
  std::string* composed = &buffers[0];
  std::string* next = &buffers[1];
  composed->assign(entityType);
  auto replace = [&](std::string_view token, std::string_view value) {
    if (ReplaceIgnoreCaseInto(*composed, token, value, *next)) std::swap(composed, next);
  };
  for (size_t i = 0; i < std::size(kPlainTokens); ++i) {
    if (!(mask & (1u << i))) continue;
    if ((i == kUserGroup || i == kURLRoot) && values[i]->empty()) return;
    replace(kPlainTokens[i], *values[i]);
  }
  if (mask & kHWSWConfigBit)
    replace("HWSWConfig",
            configName(event.lfue_hardware_Config_hash) + "#" + configName(event.lfue_Software_Config_Hash));
  if (mask & kHWConfigBit) replace("HWConfig", configName(event.lfue_hardware_Config_hash));
  if (mask & kSWConfigBit) replace("SWConfig", configName(event.lfue_Software_Config_Hash));
  if (MatchesMaskOrText(*composed, match)) entityName.assign(*composed);
}

namespace {

bool IsConfigEntityType(const std::string& entityType) {
  return (TokensOf(entityType).Mask & (kHWConfigBit | kSWConfigBit)) != 0;
}

// Stored state of one bucket row: the five measured times, then the bottleneck counts.
struct TBucketState {
  double Total[5] = {0, 0, 0, 0, 0};
  int32_t Count[5] = {0, 0, 0, 0, 0};
  float Max[5] = {0, 0, 0, 0, 0};
  int32_t Bottlenecks[5] = {0, 0, 0, 0, 0};  // total, cpu, ram, disk, net
};

const char* const kMeasures[5] = {"uat", "uwt", "cwt", "art", "wnrt"};
const char* const kBottlenecks[5] = {"sument_tot_bneck_count", "sument_cpu_bneck_count", "sument_ram_bneck_count",
                                     "sument_disk_bneck_count", "sument_net_bneck_count"};

std::string DoubleText(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}
std::string FloatText(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

// A PostgreSQL text[] literal, passed as a parameter.
std::string TextArrayLiteral(const std::vector<std::string>& values) {
  std::string out = "{";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    out += '"';
    for (char c : values[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

std::string MetricColumns() {
  std::string cols;
  for (const char* m : kMeasures) {
    const std::string p = std::string("sument_") + m;
    cols += p + "_total, " + p + "_count, " + p + "_max, ";
  }
  for (int i = 0; i < 5; ++i) cols += std::string(kBottlenecks[i]) + (i < 4 ? ", " : "");
  return cols;
}

// The 20 metric values as statement parameters, in the order of MetricColumns.
void AppendMetricParams(const TBucketState& s, std::vector<std::string>& params) {
  for (int i = 0; i < 5; ++i) {
    params.push_back(DoubleText(s.Total[i]));
    params.push_back(std::to_string(s.Count[i]));
    params.push_back(FloatText(s.Max[i]));
  }
  for (int i = 0; i < 5; ++i) params.push_back(std::to_string(s.Bottlenecks[i]));
}

pqxx::result ExecWithParams(pqxx::work& tx, const std::string& sql, const std::vector<std::string>& params) {
  return tx.exec_params(sql, pqxx::prepare::make_dynamic_params(params));
}

}  // namespace

TLmrLogDatabaseHandler::TSummaryAddResult TLmrLogDatabaseHandler::ComposeSummaryBucket(
    TLmrSummaryBatch& batch, const std::string& bucketNameStub, const TConfigLmrSummaryDefinition& definition,
    const TLogFilteredUXEvent& event, std::string& name, std::string& friendlyName) {
  if (TrimmedView(bucketNameStub).empty()) {
    WriteErrorOrDiagnosticEntry("ProcessLmrSummaryBucket: BucketNameStub is empty.", etDiagnostic, 1);
    return TSummaryAddResult::NoBucket;
  }
  // Nothing below changes a bucket for an event without active time.
  if (event.lfue_Active_Time == 0) return TSummaryAddResult::NoBucket;
  const std::string& entityType = definition.confsum_summary_entity_type;
  const std::string& match = definition.confsum_summary_entity_name_match;
  try {
    ComposeEntityName(entityType, match, name, false, event, nullptr);
    // Only configuration names differ between the two forms.
    if (IsConfigEntityType(entityType))
      ComposeEntityName(entityType, match, friendlyName, true, event, &batch.FFriendlyConfigNames);
    else
      friendlyName.assign(name);
  } catch (const std::exception& e) {
    ReportException("ProcessLmrSummaryBucket", e);
    return TSummaryAddResult::Failed;
  }
  const std::string_view trimmed = TrimmedView(name);
  if (trimmed.empty() || TrimmedView(friendlyName).empty() || trimmed == "|") return TSummaryAddResult::NoBucket;
  return TSummaryAddResult::Added;
}

TLmrLogDatabaseHandler::TSummaryAddResult TLmrLogDatabaseHandler::SummaryBucketName(
    TLmrSummaryBatch& batch, const std::string& bucketNameStub, const TConfigLmrSummaryDefinition& definition,
    const TLogFilteredUXEvent& event, std::string& bucketName) {
  std::string& name = batch.FName;
  const TSummaryAddResult r = ComposeSummaryBucket(batch, bucketNameStub, definition, event, name, batch.FFriendlyName);
  bucketName.clear();
  if (r == TSummaryAddResult::Added) bucketName.append(bucketNameStub).append("|").append(name);
  return r;
}

TLmrLogDatabaseHandler::TSummaryAddResult TLmrLogDatabaseHandler::AddEventToSummaryBatch(
    TLmrSummaryBatch& batch, const std::string& bucketNameStub, const TConfigLmrSummaryDefinition& definition,
    const TLogFilteredUXEvent& event, TDateTime bucketEnd, TDateTime bucketStart) {
  // The names are composed into the batch's working texts, which keep their memory from event to event.
  std::string& name = batch.FName;
  std::string& friendlyName = batch.FFriendlyName;
  const TSummaryAddResult composed =
      ComposeSummaryBucket(batch, bucketNameStub, definition, event, name, friendlyName);
  if (composed != TSummaryAddResult::Added) return composed;
  const std::string& entityType = definition.confsum_summary_entity_type;
  const std::string& match = definition.confsum_summary_entity_name_match;

  std::string& bucketName = batch.FBucketName;
  bucketName.assign(bucketNameStub).append("|").append(name);
  auto it = batch.FIndex.find(bucketName);
  if (it == batch.FIndex.end()) {
    it = batch.FIndex.emplace(bucketName, batch.FBuckets.size()).first;
    TLmrSummaryBatch::TBucket b;
    b.SummaryType = definition.confsum_summary_type;
    b.Frequency = definition.confsum_summary_frequency_unit;
    b.EntityType = entityType + "|" + match;
    b.EntityName = name;
    b.FriendlyName = friendlyName;
    b.BucketName = bucketName;
    b.BucketStart = bucketStart;
    batch.FBuckets.push_back(std::move(b));
  }
  TLmrSummaryBatch::TContribution c;
  c.Values[0] = event.lfue_Active_Time;
  c.Values[1] = event.lfue_User_Wait_Time;
  c.Values[2] = event.lfue_Cursor_Wait_Time;
  c.Values[3] = event.lfue_App_Response_Time;
  c.Values[4] = event.lfue_Window_Not_Responding_Time;
  c.BottleneckCount = event.lfue_resource_bottleneck_count;
  c.Flags[0] = event.lfue_CPU_Bottleneck_Detected;
  c.Flags[1] = event.lfue_RAM_Bottleneck_Detected;
  c.Flags[2] = event.lfue_DISK_Bottleneck_Detected;
  c.Flags[3] = event.lfue_NET_Bottleneck_Detected;
  c.BucketEnd = bucketEnd;
  batch.FBuckets[it->second].Events.push_back(c);
  ++batch.FEventCount;
  return TSummaryAddResult::Added;
}

bool TLmrLogDatabaseHandler::ApplySummaryBatch(TLmrSummaryBatch& batch,
                                               const std::function<void(pqxx::transaction_base&)>& alsoInTransaction) {
  if (batch.FBuckets.empty() && !alsoInTransaction) return true;
  std::string stage;
  try {
    pqxx::work tx(FLmrLogDBConnRW.Conn());
    if (alsoInTransaction) alsoInTransaction(tx);
    if (batch.FBuckets.empty()) {
      tx.commit();
      return true;
    }
    std::vector<std::string> names;
    names.reserve(batch.FBuckets.size());
    for (const auto& b : batch.FBuckets) names.push_back(b.BucketName);
    const std::string columns = MetricColumns();
    pqxx::result stored = tx.exec_params("SELECT sument_bucket_name, " + columns +
                                             " FROM summary_dex_metrics WHERE sument_bucket_name = ANY($1::text[]) "
                                             "FOR UPDATE",
                                         TextArrayLiteral(names));
    std::unordered_map<std::string, TBucketState> existing;
    for (const auto& row : stored) {
      TBucketState s;
      int col = 1;
      for (int i = 0; i < 5; ++i) {
        s.Total[i] = row[col++].as<double>();
        s.Count[i] = row[col++].as<int32_t>();
        s.Max[i] = row[col++].as<float>();
      }
      for (int i = 0; i < 5; ++i) s.Bottlenecks[i] = row[col++].as<int32_t>();
      existing.emplace(row[0].c_str(), s);
    }

    // Rows are written with array parameters: one UPDATE for the existing buckets, one INSERT for the new.
    const std::vector<std::string> metricNames = [] {
      std::vector<std::string> n;
      for (const char* m : kMeasures)
        for (const char* part : {"_total", "_count", "_max"}) n.push_back(std::string("sument_") + m + part);
      for (const char* b : kBottlenecks) n.push_back(b);
      return n;
    }();
    const char* const metricTypes[] = {"float8", "int4", "float4"};
    std::vector<std::vector<std::string>> upd(22), ins(28);  // columns of each statement
    for (const auto& b : batch.FBuckets) {
      auto found = existing.find(b.BucketName);
      TBucketState s = found != existing.end() ? found->second : TBucketState{};
      for (const auto& c : b.Events) {
        for (int i = 0; i < 5; ++i) {
          const float v = c.Values[i];
          if (v > 0) {
            s.Total[i] += v;
            s.Count[i] += 1;
            if (v > s.Max[i]) s.Max[i] = v;
          }
        }
        s.Bottlenecks[0] += c.BottleneckCount;
        for (int i = 0; i < 4; ++i)
          if (c.Flags[i]) s.Bottlenecks[i + 1] += 1;
      }
      std::vector<std::string> metrics;
      AppendMetricParams(s, metrics);
      const std::string end = DateTimeToTimestampText(b.Events.back().BucketEnd);
      if (found != existing.end()) {
        upd[0].push_back(b.BucketName);
        upd[1].push_back(end);
        for (size_t i = 0; i < metrics.size(); ++i) upd[2 + i].push_back(metrics[i]);
      } else {
        const std::string head[] = {b.SummaryType, b.Frequency,  b.EntityType, b.EntityName,
                                    b.FriendlyName, b.BucketName, DateTimeToTimestampText(b.BucketStart), end};
        for (size_t i = 0; i < 8; ++i) ins[i].push_back(head[i]);
        for (size_t i = 0; i < metrics.size(); ++i) ins[8 + i].push_back(metrics[i]);
      }
    }
    auto metricType = [&](size_t i) { return std::string(i < 15 ? metricTypes[i % 3] : "int4"); };
    if (!upd[0].empty()) {
      stage = "/Update";
      std::string sql = "UPDATE summary_dex_metrics m SET sument_time_period_end = v.e";
      std::string unnest = "unnest($1::text[], $2::timestamp[]";
      std::string alias = "v(b, e";
      for (size_t i = 0; i < metricNames.size(); ++i) {
        sql += ", " + metricNames[i] + " = v.c" + std::to_string(i);
        unnest += ", $" + std::to_string(i + 3) + "::" + metricType(i) + "[]";
        alias += ", c" + std::to_string(i);
      }
      sql += " FROM " + unnest + ") AS " + alias + ") WHERE m.sument_bucket_name = v.b";
      std::vector<std::string> params;
      for (const auto& col : upd) params.push_back(TextArrayLiteral(col));
      ExecWithParams(tx, sql, params);
    }
    if (!ins[0].empty()) {
      stage = "/Insert";
      std::string sql =
          "INSERT INTO summary_dex_metrics (sument_summary_type, sument_summary_frequency, sument_entity_type, "
          "sument_entity_name, sument_entity_friendly_name, sument_bucket_name, sument_time_period_start, "
          "sument_time_period_end, " +
          columns + ") SELECT * FROM unnest($1::text[], $2::text[], $3::text[], $4::text[], $5::text[], $6::text[], "
                    "$7::timestamp[], $8::timestamp[]";
      for (size_t i = 0; i < metricNames.size(); ++i) sql += ", $" + std::to_string(i + 9) + "::" + metricType(i) + "[]";
      sql += ")";
      std::vector<std::string> params;
      for (const auto& col : ins) params.push_back(TextArrayLiteral(col));
      ExecWithParams(tx, sql, params);
    }
    tx.commit();
    return true;
  } catch (const std::exception& e) {
    ReportException("ProcessLmrSummaryBucket" + stage, e, etError, stage.empty() ? " Error: " : ": Error: Rollback: ");
    return false;
  }
}

bool TLmrLogDatabaseHandler::ProcessLmrSummaryBucket(const std::string& bucketNameStub,
                                                     const TConfigLmrSummaryDefinition& definition,
                                                     const TConfigServer* /*serverProps*/,
                                                     const TLogFilteredUXEvent& event, TDateTime bucketEnd,
                                                     TDateTime bucketStart) {
  TEnterLeave trace("TLmrLogDatabaseHandler.ProcessLmrSummaryBucket");
  TLmrSummaryBatch batch;
  switch (AddEventToSummaryBatch(batch, bucketNameStub, definition, event, bucketEnd, bucketStart)) {
    case TSummaryAddResult::NoBucket: return true;
    case TSummaryAddResult::Failed: return false;
    case TSummaryAddResult::Added: break;
  }
  return ApplySummaryBatch(batch);
}

bool TLmrLogDatabaseHandler::DeleteDXRollingSummariesFromDate(TDateTime deleteFromDate) {
  return ExecDateStatement(
      "DELETE FROM summary_dex_metrics WHERE sument_summary_type = 'Rolling' and sument_time_period_start > $1;",
      deleteFromDate, "DeleteDXRollingSummariesFromDate");
}

void TLmrLogDatabaseHandler::DeleteSummaryBuckets(const std::vector<std::string>& bucketNames) {
  pqxx::work tx(FLmrLogDBConnRW.Conn());
  constexpr size_t kChunk = 1000;
  for (size_t i = 0; i < bucketNames.size(); i += kChunk) {
    const auto first = bucketNames.begin() + static_cast<std::ptrdiff_t>(i);
    const auto last = bucketNames.begin() + static_cast<std::ptrdiff_t>(std::min(bucketNames.size(), i + kChunk));
    tx.exec_params("DELETE FROM summary_dex_metrics WHERE sument_bucket_name = ANY($1::text[])",
                   TextArrayLiteral(std::vector<std::string>(first, last)));
  }
  tx.commit();
}

bool TLmrLogDatabaseHandler::DeleteUXPeriodicSummariesFromDate(TDateTime deleteFromDate) {
  return ExecDateStatement(
      "DELETE FROM summary_dex_metrics WHERE sument_summary_type = 'Periodic' and sument_time_period_start > $1;",
      deleteFromDate, "DeleteUXPeriodicSummariesFromDate");
}

void TLmrLogDatabaseHandler::UpdateSummaryEntityMetricsConfigFriendlyNames() {
  try {
    std::vector<std::pair<std::string, std::string>> names;  // hash -> friendly name, last one wins
    pqxx::result rows;
    {
      pqxx::read_transaction tx(FLmrLogDBConnRO.Conn());
      pqxx::result idx = tx.exec("SELECT confxlog_config_hash, confxlog_config_friendly_name FROM log_computer_config_index");
      rows = tx.exec("SELECT sument_id, sument_entity_friendly_name FROM summary_dex_metrics");
      tx.commit();
      std::unordered_map<std::string, size_t> pos;
      for (const auto& r : idx) {
        if (r[0].is_null() || r[1].is_null() || *r[1].c_str() == '\0' || *r[0].c_str() == '\0') continue;
        auto [it, isNew] = pos.try_emplace(r[0].c_str(), names.size());
        if (isNew)
          names.emplace_back(r[0].c_str(), r[1].c_str());
        else
          names[it->second].second = r[1].c_str();
      }
    }
    for (const auto& r : rows) {
      const std::string stored = r[1].is_null() ? std::string() : r[1].c_str();
      std::string updated = stored;
      for (const auto& [hash, friendly] : names) updated = text::ReplaceTextIgnoreCase(updated, hash, friendly);
      if (!text::SameText(updated, stored))
        UpdateEntityFiendlyNameInSummaryEntityMetrics(r[0].as<int64_t>(), updated, FLmrLogDBConnRW);
    }
  } catch (const std::exception& e) {
    ReportException("UpdateSummaryEntityMetricsConfigFriendlyNames", e, etError, ": Error: Rollback: ");
  }
}

bool TLmrLogDatabaseHandler::UpdateEntityFiendlyNameInSummaryEntityMetrics(int64_t rowID,
                                                                           const std::string& friendlyName,
                                                                           TLmrDBConnection& readWrite) {
  try {
    pqxx::work tx(readWrite.Conn());
    tx.exec_params(
        "UPDATE summary_dex_metrics SET sument_entity_friendly_name = $1   WHERE sument_id = $2", friendlyName, rowID);
    tx.commit();
    return true;
  } catch (const std::exception& e) {
    ReportException("UpdateEntityFiendlyNameInSummaryEntityMetrics", e, etError, ": Error: Rollback: ");
    return false;
  }
}

}  // namespace lmr
