#include "PropsTableWrapper.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

#include "Debug.h"
#include "JSONEncodeDecode.h"
#include "LmrJSONBuilder.h"
#include "LmrJSONLimits.h"
#include "LmrLib.h"
#include "LmrLibFiles.h"
#include "LmrNVPBuilder.h"

namespace lmr {
namespace {

using json = nlohmann::json;

std::u16string ToUTF16(const std::string& s) {
  std::u16string out;
  size_t pos = 0;
  while (pos < s.size()) {
    char32_t cp = 0;
    if (!DecodeUTF8CodePoint(s, pos, cp)) cp = 0xFFFD;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

void AppendUTF8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The Windows-1252 code page stands for the system's ANSI code page: characters it cannot hold
// become '?'.
std::string ThroughAnsiCodePage(const std::string& s) {
  static const std::set<char32_t> extra = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                                           0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                           0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) {
    char32_t cp = 0;
    bool ok = DecodeUTF8CodePoint(s, pos, cp);
    bool held = ok && (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF) || extra.count(cp) > 0);
    if (held)
      AppendUTF8(out, cp);
    else
      out += '?';
  }
  return out;
}

// Characters outside ASCII become '?' (the saved text is ASCII; its escapes keep every character).
std::string ToAscii(const std::string& s) {
  std::string out;
  size_t pos = 0;
  while (pos < s.size()) {
    char32_t cp = 0;
    bool ok = DecodeUTF8CodePoint(s, pos, cp);
    out += (ok && cp < 0x80) ? static_cast<char>(cp) : '?';
  }
  return out;
}

void AppendError(std::string& errorText, const std::string& text) {
  if (!errorText.empty()) errorText += "\r\n";
  errorText += text;
}

bool IsBlank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

TPropsTableWrapper::TPropsTableWrapper(std::string routinePrefix) : FRoutinePrefix(std::move(routinePrefix)) {}
TPropsTableWrapper::~TPropsTableWrapper() = default;

std::string TPropsTableWrapper::GetMd5(const std::string& text) { return MD5OfString(ThroughAnsiCodePage(text)); }

void TPropsTableWrapper::GenerateDiffs() {
  for (const auto& [name, value] : FCurrent) {
    auto prev = FPrev.find(name);
    if (prev == FPrev.end())
      FDiffs["AddedProp-" + name] = value;
    else if (prev->second != value)
      FDiffs["ChangedProp-" + name] = prev->second + "?" + value;
  }
  for (const auto& [name, value] : FPrev)
    if (FCurrent.find(name) == FCurrent.end()) FDiffs["RemovedProp-" + name] = value;
}

std::string TPropsTableWrapper::ToSortedNVP(const TPropsTable& table, std::vector<std::string>& keys) {
  keys.clear();
  if (table.empty()) return "";
  for (const auto& entry : table) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end(),
            [](const std::string& a, const std::string& b) { return ToUTF16(a) < ToUTF16(b); });
  TLmrNVPBuilder builder(",");
  for (const auto& k : keys) builder.AddNameValuePair(k, table.at(k));
  return builder.ToNVP();
}

std::string TPropsTableWrapper::CurrentToJson() const {
  if (FCurrent.empty()) return "";
  TLmrJSONBuilder builder(true);
  // Names are escaped too, so that any name reloads.
  for (const auto& [name, value] : FCurrent) builder.AddNameValuePair(JSONEscapeString(name), value);
  return builder.ToJson();
}

void TPropsTableWrapper::CurrentToFile(const std::string& path) const {
  WriteFileWholeOrThrow(path, CurrentToJson(), 0644);
}

void TPropsTableWrapper::PrevFromJson(const std::string& jsonText, std::string& errorText) {
  FPrev.clear();
  try {
    std::set<std::string, TCaseInsensitiveLess> names;
    std::string duplicate;
    json::parser_callback_t onEvent = [&](int depth, json::parse_event_t event, json& parsed) {
      if (event == json::parse_event_t::key && depth == 1) {
        const std::string name = parsed.get<std::string>();
        if (!names.insert(name).second && duplicate.empty()) duplicate = name;
      }
      return true;
    };
    CheckJSONLimits(jsonText);
    json value = json::parse(ToAscii(jsonText), onEvent);
    if (!value.is_object()) throw std::runtime_error("The text is not a JSON object");
    if (!duplicate.empty()) throw std::runtime_error("Duplicate name: " + duplicate);
    for (const auto& [name, v] : value.items()) FPrev[name] = v.is_string() ? v.get<std::string>() : v.dump();
  } catch (const std::exception& e) {
    AppendError(errorText, std::string("FromJSON ") + "Error" + ": " + e.what());
  }
}

void TPropsTableWrapper::PrevFromFile(const std::string& path) {
  FPrev.clear();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  std::string errorText, text;
  if (!ReadFileWhole(path, text, errorText))
    errorText = "Cannot read the file";
  else if (IsBlank(text))
    return;  // saved from an empty table
  else
    PrevFromJson(text, errorText);
  if (!errorText.empty()) {
    WriteErrorOrDiagnosticEntry(FRoutinePrefix + " JSON error: " + errorText + ". Deleting corrupt file.", etError, 1);
    std::filesystem::remove(path, ec);
  }
}

void TPropsTableWrapper::PrevFromNVP(const std::string& nvpText, std::string& formattedNVPText,
                                     std::string& errorText) {
  FPrev.clear();
  try {
    FParser = std::make_unique<TLmrNVPParser>(nvpText, false, false);
    formattedNVPText = FParser->FormattedNVPText();
    for (const auto& [rawName, rawValue] : FParser->NVPTable()) {
      const std::string name = RemoveEnclosingChar(rawName, '"');
      const std::string value = JSONUnescapeString(RemoveEnclosingChar(rawValue, '"'));
      if (!FPrev.emplace(name, value).second) throw std::runtime_error("Duplicate name: " + name);
    }
  } catch (const std::exception& e) {
    AppendError(errorText, std::string("FromNVP ") + "Error" + ": " + e.what());
  }
}

}  // namespace lmr
