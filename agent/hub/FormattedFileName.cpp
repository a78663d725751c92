#include "FormattedFileName.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "LmrAgentLib.h"

namespace lmr {

namespace {

// Local offset (days) in force at a UTC instant.
double OffsetAtUtc(TDateTime utc) { return UTCToLocalDateTime(utc) - utc; }

TDateTime LocalToUTC(TDateTime local) {
  const double first = OffsetAtUtc(local);
  return local - OffsetAtUtc(local - first);
}

std::string Pad(int value, int digits) { return IntToStrZeroPadded(value, digits); }

int ToIntOrZero(const std::string& text) {
  if (text.empty() || text.size() > 9) return 0;
  for (char c : text)
    if (c < '0' || c > '9') return 0;
  return std::stoi(text);
}

}  // namespace

std::string SafeFileNamePart(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|')
      out += '_';
    else
      out += static_cast<char>(c);
  }
  if (out == "." || out == "..") out = "_";
  return out;
}

TFormattedFileName::TFormattedFileName(const std::string& prefix, TDateTime fileTime, const std::string& fileType,
                                       const std::string& eventType, const std::string& dcaName)
    : FDCAName(SafeFileNamePart(dcaName)),
      FEventType(SafeFileNamePart(eventType)),
      FFileTime(fileTime),
      FFileNamePrefix(prefix),
      FPID(GetOwnPIDText()),
      FFileType(SafeFileNamePart(fileType)) {}

TFormattedFileName::TFormattedFileName(const std::string& fileNameOrPath) {
  try {
    const std::filesystem::path path(fileNameOrPath);
    FOrginalFilePath = path.has_parent_path() ? path.parent_path().string() : "";
    const std::string name = path.filename().string();
    std::vector<std::string> fields;
    size_t start = 0;
    while (fields.size() < 11) {
      const size_t dash = name.find('-', start);
      if (dash == std::string::npos) break;
      fields.push_back(name.substr(start, dash - start));
      start = dash + 1;
    }
    fields.push_back(name.substr(start));
    fields.resize(12);
    FFileNamePrefix = fields[0];
    FDCAName = fields[1];
    FEventType = fields[2];
    FPID = fields[10];
    if (FFileNamePrefix != "DataOutput") {
      FIsValid = false;
      return;
    }
    int v[7];
    for (int i = 0; i < 7; ++i) v[i] = ToIntOrZero(fields[3 + i]);
    const std::string& last = fields[11];
    FFileNameSuffix = last.substr(0, last.find('.'));
    const size_t dot1 = name.find('.');
    if (dot1 == std::string::npos) {
      FFileType.clear();
    } else {
      const size_t dot2 = name.find('.', dot1 + 1);
      FFileType = name.substr(dot1 + 1, dot2 == std::string::npos ? std::string::npos : dot2 - dot1 - 1);
    }
    int y, mo, d, h, mi, s, ms;
    const TDateTime utc = EncodeDateTime(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
    DecodeDateTime(utc, y, mo, d, h, mi, s, ms);
    if (y != v[0] || mo != v[1] || d != v[2] || h != v[3] || mi != v[4] || s != v[5] || ms != v[6])
      throw std::invalid_argument("invalid date or time");
    FFileTime = UTCToLocalDateTime(utc);
    FCount = 1;
    FIsValid = true;
  } catch (const std::exception&) {
    FIsValid = false;
  }
}

std::string TFormattedFileName::UTCStamp() const {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(LocalToUTC(FFileTime), y, mo, d, h, mi, s, ms);
  return Pad(y, 4) + "-" + Pad(mo, 2) + "-" + Pad(d, 2) + "-" + Pad(h, 2) + "-" + Pad(mi, 2) + "-" + Pad(s, 2) + "-" +
         Pad(ms, 3);
}

std::string TFormattedFileName::FormatFileNameWithDate(const std::string& suffix) {
  if (!suffix.empty()) FFileNameSuffix = SafeFileNamePart(suffix);
  return FormatFileNameWithDate();
}

std::string TFormattedFileName::FormatFileNameWithDate() const {
  return FFileNamePrefix + "-" + FDCAName + "-" + FEventType + "-" + UTCStamp() + "-" + FPID + "-" + FFileNameSuffix +
         "." + FFileType;
}

std::string TFormattedFileName::FormatFileNameWithName(const std::string& suffix, const std::string& body) {
  if (!suffix.empty()) FFileNameSuffix = SafeFileNamePart(suffix);
  if (!body.empty()) FFileNameBody = SafeFileNamePart(body);
  return FormatFileNameWithName();
}

std::string TFormattedFileName::FormatFileNameWithName() const {
  return FFileNamePrefix + "-" + FDCAName + "-" + FEventType + "-" + (FFileNameBody.empty() ? "NoBody" : FFileNameBody) +
         "-" + FPID + "-" + FFileNameSuffix + "." + FFileType;
}

}  // namespace lmr
