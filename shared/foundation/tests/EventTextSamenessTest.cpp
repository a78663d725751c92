// The event's fast readers and writers against the general ones they stand in for: the flat JSON
// reader against the full parser, on awkward values.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Debug.h"
#include "FakeClock.h"
#include "FakeProcessMetrics.h"
#include "LmrEvent.h"
#include "MemorySinks.h"
#include "LmrCSVBuilder.h"
#include "LmrDateConvLib.h"
#include "LmrLib.h"
#include "LmrTextBuilderValues.h"

using namespace lmr;

namespace {

template <class T>
bool SameBits(T a, T b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every field of two events, numbers compared bit for bit; the first difference, or "".
std::string FirstDifference(const TLmrEvent& a, const TLmrEvent& b) {
#define LMR_SAME(field) \
  if (!SameBits(a.field, b.field)) return #field;
#define LMR_SAME_TEXT(field) \
  if (a.field != b.field) return std::string(#field) + ": \"" + a.field + "\" / \"" + b.field + "\"";
  LMR_SAME(FID) LMR_SAME_TEXT(FEventType) LMR_SAME(FEpochTimestamp) LMR_SAME(FEventTime) LMR_SAME(FLocalEventTime)
  LMR_SAME(FTimeZoneBias) LMR_SAME_TEXT(FComputerName) LMR_SAME_TEXT(FComputerDomainName) LMR_SAME_TEXT(FIPAddress)
  LMR_SAME_TEXT(FManufacturer) LMR_SAME_TEXT(FWinVersion) LMR_SAME(FPortable) LMR_SAME_TEXT(FLmrHubVerNo)
  LMR_SAME_TEXT(FUserDomainName) LMR_SAME_TEXT(FUsername) LMR_SAME(FDCAPID) LMR_SAME_TEXT(FDCAName)
  LMR_SAME_TEXT(FUserGroups) LMR_SAME_TEXT(FLanguageCode) LMR_SAME_TEXT(FCountryCode) LMR_SAME_TEXT(FWinSessionName)
  LMR_SAME_TEXT(FWinStationName) LMR_SAME(FWinSessionNo) LMR_SAME_TEXT(FLmrUserSessionID)
  LMR_SAME(FUserSessionEpochStartTime) LMR_SAME_TEXT(FHTTPIpAddress) LMR_SAME(FExePID) LMR_SAME_TEXT(FExeName)
  LMR_SAME_TEXT(FExePath) LMR_SAME_TEXT(FExeVersion) LMR_SAME(FExeIsABrowser) LMR_SAME_TEXT(FURL)
  LMR_SAME_TEXT(FWindowTitle) LMR_SAME_TEXT(FWindowClass) LMR_SAME_TEXT(FWindowRect) LMR_SAME(FLogonEventType)
  LMR_SAME(FLogonDelayTime) LMR_SAME(FActiveTime) LMR_SAME(FCursorWaitTime) LMR_SAME(FWindowNotRespondingTime)
  LMR_SAME(FAppResponseTime) LMR_SAME(FProgLaunchTime) LMR_SAME(FRUCPUUtil) LMR_SAME(FRURAMUtil)
  LMR_SAME(FRULongestDiskQueue) LMR_SAME_TEXT(FRULongestDiskQueueName) LMR_SAME(FRULargestNetInputUtil)
  LMR_SAME_TEXT(FRULargestNetInputUtilName) LMR_SAME(FRULongestNetOutputQueue)
  LMR_SAME_TEXT(FRULongestNetOutputQueueName) LMR_SAME_TEXT(FHardwareConfigHash) LMR_SAME_TEXT(FHardwareConfig)
  LMR_SAME_TEXT(FHardwareConfigDiffs) LMR_SAME_TEXT(FHardwareConfigPrevHash) LMR_SAME_TEXT(FSoftwareConfigHash)
  LMR_SAME_TEXT(FSoftwareConfig) LMR_SAME_TEXT(FSoftwareConfigDiffs) LMR_SAME_TEXT(FSoftwareConfigPrevHash)
  LMR_SAME(FRTTCitrixLatencyLastRecorded) LMR_SAME(FRTTCitrixLatencyAvg) LMR_SAME(FRTTCitrixLatencyStdDev)
  LMR_SAME(FRDPCurrentTCPRTT) LMR_SAME(FRDPCurrentUDPRTT) LMR_SAME(FRDPCurrentTCPBandwidth)
  LMR_SAME(FRDPCurrentUDPBandwidth) LMR_SAME(FPCoIPRoundTripLatency) LMR_SAME_TEXT(FOrignalLmrEventFilePath)
  LMR_SAME_TEXT(FOrignalPayloadType)
#undef LMR_SAME
#undef LMR_SAME_TEXT
  return "";
}

// The document read as it is (an endpoint's flat object) and with a nested member of an unknown name
// added, which only the full parser reads: both must set every field alike.
void ExpectFlatAsFull(const std::string& members) {
  TLmrEvent flat, full;
  std::string flatError, fullError;
  flat.FromJSON("{" + members + "}", flatError);
  full.FromJSON("{" + members + (members.empty() ? "" : ",") + "\"NotAField\":[0]}", fullError);
  EXPECT_EQ(flatError, fullError) << members;
  EXPECT_EQ(FirstDifference(flat, full), "") << members;
}

std::string Literal(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

class EventTextSamenessTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetDebugOutput();
    SetDebugEnvironment({&FClock, &FDebug, &FLog, &FMetrics});
  }
  void TearDown() override { ResetDebugOutput(); }

  platform::testing::TFakeClock FClock{1708004740123};
  platform::testing::TMemoryDebugSink FDebug;
  platform::testing::TMemoryEventLogSink FLog;
  platform::testing::TFakeProcessMetrics FMetrics;
};

TEST_F(EventTextSamenessTest, FlatReaderSetsWhatTheFullParserSets) {
  const char* values[] = {
      "0", "-0", "0.0", "-0.0", "0e0", "-0e5", "1", "-1", "42.50", "1.25", "1e-7", "1E-7", "-1e-7", "123456789.0",
      "123456789", "16777217", "3.4028234663852886e38", "3.4028235677973366e38", "3.402823669209385e38", "1e39",
      "-1e39", "1e300", "1.1754943508222875e-38", "1.1754942e-38", "1.401298464324817e-45", "7e-46", "1e-50",
      "-1e-50", "2147483647", "2147483648", "-2147483648", "-2147483649", "9223372036854775807",
      "9223372036854775808", "18446744073709551615", "-9223372036854775808", "0.1", "0.30000000000000004",
      "45244.92", "1699990000000", "1.0000000596046448", "1.0000001788139343", "0.50000002980232239",
      "true", "false", "null", "\"\"", "\"1e60\"", "\"+5\"", "\" 5\"", "\"0x10\"", "\"-0\"", "\"-0.0\"", "\"TRUE\"",
      "\"FaLsE\"", "\"2.5\"", "\"nan\"", "\"inf\"", "\"1e-50\"", "\"12abc\"",
      R"("a\"b\\c\/d\b\f\n\r\t")", R"("\u0000\u0001\u001f \u007f")", R"("caf\u00e9 \u00E9 \ud83d\ude00 \u20ac")",
      R"("O'Brien \\x ' '' \\\\")", R"("CR\rLF\nCRLF\r\n")", R"("\"CPU\"=\"i7\",\"RAM\"=\"16\"")",
  };
  // the names in the endpoint's spelling and in others; the last three are computed and ignored
  const char* names[] = {"ActiveTime", "activetime", "RDPCurrentUDPRTT", "WinSessionNo", "TimeZoneBias",
                         "EpochTimestamp", "LogonEventType", "Portable", "ExeIsABrowser", "URL", "windowTITLE",
                         "HardwareConfig", "softwareconfigdiffs", "HardwareConfigHash", "UserSessionEpochStartTime",
                         "ID", "PID", "DXR", "EventTime", "ResourceBottleneckCount"};
  for (const char* name : names)
    for (const char* value : values) ExpectFlatAsFull(std::string("\"") + name + "\":" + value);
  // A whole document of them at once, and names given twice (in the same or another case).
  std::string all;
  size_t v = 0;
  for (const char* name : names) all += (all.empty() ? "\"" : ",\"") + std::string(name) + "\":" + values[v++ % 60];
  ExpectFlatAsFull(all);
  ExpectFlatAsFull(R"("URL":"a","url":"b","URL":"c","ActiveTime":1.5,"ACTIVETIME":2.5)");
  ExpectFlatAsFull(R"("TimeZoneBias":2,"EpochTimestamp":1708004730123,"timezonebias":-3,"Unknown":1,"Unknown":2)");
  ExpectFlatAsFull("");
  // Long texts with escapes throughout.
  std::string longText;
  for (int i = 0; longText.size() < 20000; ++i) longText += "\\\"Key" + std::to_string(i) + "\\\"=\\u00e9\\/\\n,";
  ExpectFlatAsFull("\"HardwareConfig\":\"" + longText + "\",\"WindowTitle\":\"" + longText + "\"");
  // More members than the reader keeps slots for, twice (the second read uses the slots left).
  std::string many;
  for (int i = 0; i < 3000; ++i) many += "\"N" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  ExpectFlatAsFull(many + "\"URL\":\"u\",\"ActiveTime\":2.5");
  ExpectFlatAsFull(many + "\"URL\":\"v\",\"ActiveTime\":3.5");
  // Raw UTF-8 and Latin-1 bytes (folded to "?" before reading), spaces and line ends between tokens.
  ExpectFlatAsFull("\"WindowTitle\":\"caf\xC3\xA9 \xE9t\xE9\" , \"URL\" :\r\n\t\"\xF0\x9F\x98\x80\" ");
}

// Reals read into float fields without their text: against the text's way, on values near every
// rounding hazard (halfway between floats, the ends of the normal range) and on random ones.
TEST_F(EventTextSamenessTest, RealsReachFloatFieldsAsThroughTheirText) {
  std::vector<double> reals;
  for (float f : {1.0f, 0.1f, 123456789.0f, 42.5f, std::numeric_limits<float>::max(),
                  std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(), 16777216.0f}) {
    const float up = std::nextafter(f, std::numeric_limits<float>::infinity());
    const double mid = (static_cast<double>(f) + static_cast<double>(up)) / 2;
    for (double d : {static_cast<double>(f), mid, std::nextafter(mid, 0.0), std::nextafter(mid, 1e300), -mid})
      if (std::isfinite(d)) reals.push_back(d);
  }
  std::mt19937_64 random(41);
  for (int i = 0; i < 3000; ++i) {
    uint64_t bits = random();
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    if (std::isfinite(d)) reals.push_back(d);
    uint32_t fbits = static_cast<uint32_t>(random());
    float f = 0;
    std::memcpy(&f, &fbits, sizeof f);
    if (std::isfinite(f)) {
      const float up = std::nextafter(f, std::numeric_limits<float>::infinity());
      reals.push_back(f);
      if (std::isfinite(up)) reals.push_back((static_cast<double>(f) + static_cast<double>(up)) / 2);
    }
    reals.push_back(std::ldexp(static_cast<double>(random() % 100000) / 100.0, static_cast<int>(random() % 40) - 20));
  }
  // short decimals as endpoints write them, up to 20 digits
  for (int i = 0; i < 3000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 20);
    std::string text;
    for (int k = 0; k < digits; ++k) text += static_cast<char>('0' + random() % 10);
    while (text.size() > 1 && text[0] == '0') text.erase(0, 1);
    const size_t point = 1 + random() % text.size();
    if (point < text.size()) text.insert(point, ".");
    else text += ".0";
    if (random() % 4 == 0) text = "-" + text;
    ExpectFlatAsFull("\"ActiveTime\":" + text + ",\"URL\":" + text + ",\"RUCPUUtil\":" + text);
  }
  for (const char* text : {"0.000000000000001", "999999999999999.9", "9007199254740993.0", "0.1000000000000000",
                           "1.000000000000000000001", "-0.0000", "123456.789012345", "1234567890.12345"})
    ExpectFlatAsFull(std::string("\"ActiveTime\":") + text + ",\"URL\":" + text);
  for (double d : reals) {
    ExpectFlatAsFull("\"ActiveTime\":" + Literal(d));
    const std::string shortest = nlohmann::json(d).dump();
    ExpectFlatAsFull("\"RUCPUUtil\":" + shortest + ",\"URL\":" + shortest);
  }
}

}  // namespace

namespace {

// The builders' two-decimal numbers against FloatToStrTwoDecimals (printf's "%.2f"): ties, signs,
// values of many digits, the ends of the ranges and random floats and doubles.
TEST(TwoDecimalsSamenessTest, BuildersWriteWhatFloatToStrTwoDecimalsWrites) {
  std::vector<double> values = {0.0, -0.0, 0.005, 0.015, 0.025, 0.125, 0.375, -0.125, 2.675, 1.005, 1e-7, -1e-7,
                                0.5, 1.5, 2.5, -2.5, 0.994999, 0.995, 99.995, 123456789.0, 16777217.0,
                                4503599627370495.5, 4503599627370496.0, 9007199254740991.0, 9007199254740992.0,
                                1e300, -1e300, 5e-324, -5e-324, 2.2250738585072014e-308,
                                std::numeric_limits<double>::max(), std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (float f : {42.5f, 1.25f, 0.1f, 123456789.0f, 3.4028235e38f, 1.17549435e-38f, 1e-45f, -0.005f, 0.015f})
    values.push_back(f);
  std::mt19937_64 random(4141);
  for (int i = 0; i < 200000; ++i) {
    uint64_t bits = random();
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    values.push_back(d);
    uint32_t fbits = static_cast<uint32_t>(bits >> 32);
    float f = 0;
    std::memcpy(&f, &fbits, sizeof f);
    values.push_back(f);
    // cents and halves of cents, as measured times are
    values.push_back(static_cast<float>(static_cast<double>(random() % 2000000) / 200.0 - 5000.0));
    values.push_back(std::ldexp(static_cast<double>(random() % (1u << 20)), static_cast<int>(random() % 60) - 40));
  }
  for (double v : values) ASSERT_EQ(textbuilder::TwoDecimals(v), FloatToStrTwoDecimals(v)) << Literal(v);
}

// Stamps against printf's "%04d-%02d-%02d %02d:%02d:%02d" of the decoded date, in and out of the
// four-digit years.
TEST_F(EventTextSamenessTest, StagingRowStampsAsPrintfWritesThem) {
  for (double day : {0.0, 1.0, -1.0, -693593.0, -693594.5, 45244.9999999, 45244.92, 2958465.99999, 2958466.0,
                     3e6, 1e8, -1e8, 45337.573263888889, 0.5 / 86400000.0}) {
    TLmrEvent e;
    e.FEventTime = day;
    e.FLocalEventTime = -day;
    const std::string row = e.EventFieldsOnlyToCSV(false);
    for (double value : {day, -day}) {
      int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
      DecodeDateTime(value, y, mo, d, h, mi, s, ms);
      char expected[80];
      std::snprintf(expected, sizeof expected, "'%04d-%02d-%02d %02d:%02d:%02d'", y, mo, d, h, mi, s);
      EXPECT_NE(row.find(expected), std::string::npos) << day << " " << row.substr(0, 60);
    }
  }
}

}  // namespace

namespace {

// CSV text values against the rule written out: in the quote character, backslash and single quote
// doubled, NUL dropped, every other byte as it is; short and long values, both quote characters.
TEST(CSVSamenessTest, TextValuesAreQuotedAndEscapedByTheRule) {
  std::vector<std::string> texts = {"", "plain", "O'Brien", "a\\b", "\\\\''", "say \"hi\"", std::string("nul\0in", 6),
                                    std::string(1, '\0'), "CR\rLF\nCRLF\r\n", "\x01\x02\x1f\x7f", "caf\xC3\xA9 \xF0\x9F\x98\x80",
                                    "Latin-1 \xE9t\xE9 \xFF", "''''", "\\"};
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  texts.push_back(all);
  for (size_t n : {511u, 512u, 513u, 4000u}) {
    std::string t;
    for (size_t i = 0; t.size() < n; ++i) t += "ab'\\\"\0c"[i % 7];
    texts.push_back(t.substr(0, n));
  }
  for (bool doubleQuotes : {false, true}) {
    const char q = doubleQuotes ? '"' : '\'';
    TLmrCSVBuilder b(doubleQuotes);
    std::string expected;
    for (const std::string& t : texts) {
      b.AddNameValuePair("Name", t);
      expected += q;
      for (char c : t) {
        if (c == '\\' || c == '\'') expected += c;
        if (c != '\0') expected += c;
      }
      expected += q;
      expected += ',';
      b.AddNameValuePair("N", int64_t{-42});
      b.AddNameValuePair("R", 2.675);
      expected += "-42,2.67,";
    }
    expected.pop_back();
    EXPECT_EQ(b.ToCSVValues(), expected);
    TLmrCSVBuilder valuesOnly(doubleQuotes, 16);
    for (const std::string& t : texts) {
      valuesOnly.AddNameValuePair("Name", t);
      valuesOnly.AddNameValuePair("N", int64_t{-42});
      valuesOnly.AddNameValuePair("R", 2.675);
    }
    EXPECT_EQ(valuesOnly.TakeCSVValues(), expected);
  }
}

}  // namespace

namespace {

std::string CSVText(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\\' || c == '\'') out += c;
    if (c != '\0') out += c;
  }
  return out + "'";
}

// The event's URL root and the staging row's against GetURLRoot.
TEST_F(EventTextSamenessTest, URLRootsAreGetURLRootsOnes) {
  const char* urls[] = {"", "https://www.example.com/a/b?c=1", "http://srv:8080/app/page", "http://user@host.local",
                        "intranet/app/page", "www.example.com", "//server/share/file", "intranet:81/x",
                        "://", "://x", "https://", "https://a@b@c:1/d", "http://[::1]:8080/x", "http://[::1",
                        "http://[fe80::1]/", "file:///etc/passwd", "HTTPS://Example.COM?q#f", "a://b#c/d",
                        "x://:80/", "mailto:someone@example.com", "https://O'Brien\\x/", "http://h\xC3\xA9/\x01"};
  for (const char* url : urls) {
    TLmrEvent e;
    e.FURL = url;
    e.FWindowTitle = "T";
    EXPECT_EQ(e.URLRoot(), GetURLRoot(url)) << url;
    const std::string row = e.EventFieldsOnlyToCSV(false);
    EXPECT_NE(row.find("," + CSVText(url) + "," + CSVText(GetURLRoot(url)) + ",'T',"), std::string::npos)
        << url << "\n" << row;
  }
}

}  // namespace
