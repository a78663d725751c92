#include "NIEffectiveCapacity.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "Debug.h"
#include "JSONEncodeDecode.h"
#include "LmrDateConvLib.h"
#include "LmrEvent.h"
#include "LmrJSONBuilder.h"
#include "LmrJSONLimits.h"
#include "LmrLib.h"
#include "LmrLibFiles.h"
#include "ProcessMetrics.h"
#include "RemoteSessionCounters.h"

namespace lmr {

namespace fs = std::filesystem;

namespace {

// The three texts of a record may hold "|" themselves: "\" and "|" inside them are written
// with a backslash before, so the ten fields always split back as they were.
std::string EscapeField(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '|') out += '\\';
    out += c;
  }
  return out;
}

// Splits at unescaped "|" for the first `texts` fields (undoing the escapes), then at plain "|";
// the last field takes the rest of the text.
std::vector<std::string> SplitFields(const std::string& value, size_t texts, size_t count) {
  std::vector<std::string> fields(1);
  size_t i = 0;
  for (; i < value.size() && fields.size() <= texts; ++i) {
    const char c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      fields.back() += value[++i];
    } else if (c == '|') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  if (fields.size() > texts) {
    for (; i < value.size(); ++i) {
      if (value[i] == '|' && fields.size() < count)
        fields.emplace_back();
      else
        fields.back() += value[i];
    }
  }
  fields.resize(count);
  return fields;
}

int64_t ToInt64OrZero(const std::string& text) {
  int64_t v = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  auto r = std::from_chars(first, last, v);
  return (r.ec == std::errc() && r.ptr == last && first != last) ? v : 0;
}

float ToFloatOrZero(const std::string& text) {
  double v = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  auto r = std::from_chars(first, last, v);
  return (r.ec == std::errc() && r.ptr == last && first != last) ? static_cast<float>(v) : 0.0f;
}

}  // namespace

TNIEffectiveCapacity::TNIEffectiveCapacity(std::string PNIEffectiveCapacityFilePath)
    : FNIEffectiveCapacityFilePath(std::move(PNIEffectiveCapacityFilePath)) {
  std::error_code ec;
  if (!FNIEffectiveCapacityFilePath.empty() && fs::exists(FNIEffectiveCapacityFilePath, ec))
    ReadValues(FNIEffectiveCapacityFilePath);
}

TNIEffectiveCapacity::~TNIEffectiveCapacity() { FNIEffectiveCapacityTable.clear(); }

void TNIEffectiveCapacity::AddInputValue(const std::string& PNIName, const std::string& PNICaption,
                                         int64_t PNIRawInputValue, const std::string& PNIDescription) {
  const int64_t now = GetNowAsUTCEpochTimeMilli();
  const std::string key = Key(PNIName, PNICaption, PNIDescription);
  auto it = FNIEffectiveCapacityTable.find(key);
  if (it != FNIEffectiveCapacityTable.end()) {
    TNIEffectiveCapacityRecord& r = *it->second;
    const int64_t dt = now - r.NILastReadingTimestamp;
    if (dt == 0) return;
    ++r.NIInputValuesCount;
    const float rate = static_cast<float>(static_cast<double>(PNIRawInputValue - r.NILastRawInputValue) /
                                          static_cast<double>(dt));
    r.NILastRawInputValue = PNIRawInputValue;
    r.NILastReadingTimestamp = now;
    if (rate > r.NIMaxInputRate) r.NIMaxInputRate = rate;
    if (r.NIMaxInputRate > 0) r.NILastInputRateAsPercentOfMax = rate / r.NIMaxInputRate * 100.0f;
    SaveValues();
    return;
  }
  auto r = std::make_unique<TNIEffectiveCapacityRecord>();
  r->NIName = PNIName;
  r->NICaption = PNICaption;
  r->NIDescription = PNIDescription;
  r->NILastRawInputValue = PNIRawInputValue;
  r->NIInputValuesCount = 1;
  r->NILastReadingTimestamp = now;
  FNIEffectiveCapacityTable.emplace(key, std::move(r));
  SaveValues();
}

void TNIEffectiveCapacity::AddOutputValue(const std::string& PNIName, const std::string& PNICaption,
                                          int64_t PNIOutputQueueLength, const std::string& PNIDescription) {
  const std::string key = Key(PNIName, PNICaption, PNIDescription);
  auto it = FNIEffectiveCapacityTable.find(key);
  if (it != FNIEffectiveCapacityTable.end()) {
    TNIEffectiveCapacityRecord& r = *it->second;
    ++r.NIOutputValuesCount;
    r.NILastOutputQueueLength = PNIOutputQueueLength;
    if (PNIOutputQueueLength > r.NIMaxOutputQueueLength) {
      r.NIMaxOutputQueueLength = PNIOutputQueueLength;
      SaveValues();
    }
    return;
  }
  auto r = std::make_unique<TNIEffectiveCapacityRecord>();
  r->NIName = PNIName;
  r->NICaption = PNICaption;
  r->NIDescription = PNIDescription;
  r->NIMaxOutputQueueLength = PNIOutputQueueLength;
  r->NILastOutputQueueLength = PNIOutputQueueLength;
  r->NIOutputValuesCount = 1;
  FNIEffectiveCapacityTable.emplace(key, std::move(r));
  SaveValues();
}

std::string TNIEffectiveCapacity::ToJSON() const {
  TLmrJSONBuilder builder(true);
  for (const auto& [key, r] : FNIEffectiveCapacityTable) {
    const std::string value = EscapeField(r->NIName) + "|" + EscapeField(r->NICaption) + "|" +
                              EscapeField(r->NIDescription) + "|" + std::to_string(r->NILastRawInputValue) + "|" +
                              FloatToStrTwoDecimals(r->NIMaxInputRate) + "|" +
                              FloatToStrTwoDecimals(r->NILastInputRateAsPercentOfMax) + "|" +
                              std::to_string(r->NIInputValuesCount) + "|" + std::to_string(r->NIMaxOutputQueueLength) +
                              "|" + std::to_string(r->NIOutputValuesCount) + "|" +
                              std::to_string(r->NILastReadingTimestamp);
    builder.AddNameValuePair(JSONEscapeString(key), value);  // the builder escapes values only
  }
  return builder.ToJson();
}

void TNIEffectiveCapacity::FromJSON(const std::string& PJsonText, std::string& PErrorText) {
  FNIEffectiveCapacityTable.clear();
  try {
    std::string ascii = PJsonText;
    for (char& c : ascii)
      if (static_cast<unsigned char>(c) > 127) c = '?';
    std::vector<std::string> names;
    nlohmann::json::parser_callback_t onKey = [&names](int depth, nlohmann::json::parse_event_t event,
                                                       nlohmann::json& parsed) {
      if (event == nlohmann::json::parse_event_t::key && depth == 1) names.push_back(parsed.get<std::string>());
      return true;
    };
    CheckJSONLimits(ascii);
    const nlohmann::json j = nlohmann::json::parse(ascii, onKey);
    if (!j.is_object()) throw std::runtime_error("Not a JSON object");
    for (const auto& name : names) {
      const auto& member = j.at(name);
      if (!member.is_string()) throw std::runtime_error("Value of " + name + " is not a text");
      const auto f = SplitFields(member.get<std::string>(), 3, 10);
      auto r = std::make_unique<TNIEffectiveCapacityRecord>();
      r->NIName = f[0];
      r->NICaption = f[1];
      r->NIDescription = f[2];
      r->NILastRawInputValue = ToInt64OrZero(f[3]);
      r->NIMaxInputRate = ToFloatOrZero(f[4]);
      r->NILastInputRateAsPercentOfMax = ToFloatOrZero(f[5]);
      r->NIInputValuesCount = ToInt64OrZero(f[6]);
      r->NIMaxOutputQueueLength = ToInt64OrZero(f[7]);
      r->NIOutputValuesCount = ToInt64OrZero(f[8]);
      r->NILastReadingTimestamp = ToInt64OrZero(f[9]);
      const std::string key = Key(r->NIName, r->NICaption, r->NIDescription);
      if (!FNIEffectiveCapacityTable.emplace(key, std::move(r)).second)
        throw std::runtime_error("Duplicate key: " + key);
    }
  } catch (const std::exception& e) {
    if (!PErrorText.empty()) PErrorText += "\r\n";
    PErrorText += std::string("FromJSON Error: ") + e.what() + "\r\n" + platform::CurrentCallStack();
  }
}

void TNIEffectiveCapacity::ReadValues(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return;
  std::string text, readError;
  ReadFileWhole(path, text, readError);  // unreadable counts as empty, as a missing file does
  if (text.empty()) return;
  std::string error;
  FromJSON(text, error);
  if (error.empty()) return;
  WriteErrorOrDiagnosticEntry("TNIEffectiveCapacity.ReadValues JSON error: " + error + ". Deleting corrupt file.",
                              etError, 1);
  fs::remove(path, ec);
}

void TNIEffectiveCapacity::SaveValues() {
  if (!FNIEffectiveCapacityFilePath.empty()) SaveValues(FNIEffectiveCapacityFilePath);
}

void TNIEffectiveCapacity::SaveValues(const std::string& path) {
  WriteFileWholeOrThrow(path, ToJSON(), 0644);
}

void TNIEffectiveCapacity::PopulateEventWithRTTData(const platform::IRemoteSessionCounters& counters,
                                                    TLmrEvent& event) {
  GetCitrixICALatencyData(counters, event);
  GetRemoteFXNetworkData(counters, event);
  GetPCoIPLatencyData(counters, event);
}

void TNIEffectiveCapacity::GetCitrixICALatencyData(const platform::IRemoteSessionCounters& counters,
                                                   TLmrEvent& event) {
  event.FRTTCitrixLatencyLastRecorded = 0;
  event.FRTTCitrixLatencyAvg = 0;
  event.FRTTCitrixLatencyStdDev = 0;
  try {
    std::vector<platform::TIcaSessionRow> rows;
    std::string error;
    if (!counters.IcaSessionRows(rows, error)) return;
    for (const auto& row : rows) {
      if (text::StartsText("_Server Total", row.Name) || !row.Active || row.UserName.empty()) continue;
      if (!text::ContainsText(row.Name, row.UserName) || !text::SameText(row.UserName, event.FUsername)) continue;
      event.FRTTCitrixLatencyLastRecorded = row.LatencyLastRecorded;
      event.FRTTCitrixLatencyAvg = row.LatencySessionAverage;
      event.FRTTCitrixLatencyStdDev = row.LatencySessionDeviation;
    }
  } catch (const std::exception&) {
    event.FRTTCitrixLatencyLastRecorded = 0;
    event.FRTTCitrixLatencyAvg = 0;
    event.FRTTCitrixLatencyStdDev = 0;
  }
}

void TNIEffectiveCapacity::GetRemoteFXNetworkData(const platform::IRemoteSessionCounters& counters,
                                                  TLmrEvent& event) {
  auto zero = [&event] {
    event.FRDPCurrentTCPRTT = 0;
    event.FRDPCurrentUDPRTT = 0;
    event.FRDPCurrentTCPBandwidth = 0;
    event.FRDPCurrentUDPBandwidth = 0;
  };
  try {
    std::vector<platform::TRemoteFxRow> rows;
    std::string error;
    if (!counters.RemoteFxRows(rows, error)) {
      zero();
      return;
    }
    std::string station;
    for (char c : event.FWinStationName)
      if (c != '#') station += c;
    for (const auto& row : rows) {
      std::string name;
      for (char c : row.Name)
        if (c != ' ') name += c;
      if (!text::SameText(name, station)) continue;
      event.FRDPCurrentTCPRTT = row.CurrentTcpRtt;
      event.FRDPCurrentUDPRTT = row.CurrentUdpRtt;
      event.FRDPCurrentTCPBandwidth = row.CurrentTcpBandwidth;
      event.FRDPCurrentUDPBandwidth = row.CurrentUdpBandwidth;
    }
  } catch (const std::exception&) {
    zero();
  }
}

// The PCoIP session of the event is the row named after the event's computer.
void TNIEffectiveCapacity::GetPCoIPLatencyData(const platform::IRemoteSessionCounters& counters, TLmrEvent& event) {
  event.FPCoIPRoundTripLatency = 0;
  try {
    std::vector<platform::TPcoipSessionRow> rows;
    std::string error;
    if (!counters.PcoipSessionRows(rows, error)) return;
    for (const auto& row : rows)
      if (!row.ComputerName.empty() && text::SameText(row.ComputerName, event.FComputerName))
        event.FPCoIPRoundTripLatency = row.RoundTripLatencyMs / 1000.0f;
  } catch (const std::exception&) {
    event.FPCoIPRoundTripLatency = 0;
  }
}

}  // namespace lmr
