#include "LmrLib.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>
#include <set>

using namespace lmr;

namespace {

struct TCommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

// Puts a "," decimal locale in place for C++ streams and, where the machine has one, for the C library.
class TCommaLocale {
public:
  TCommaLocale() : FOld(std::locale::global(std::locale(std::locale::classic(), new TCommaDecimal))) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
      if (std::setlocale(LC_NUMERIC, name)) break;
  }
  ~TCommaLocale() {
    std::locale::global(FOld);
    std::setlocale(LC_NUMERIC, "C");
  }

private:
  std::locale FOld;
};

}  // namespace

TEST(LmrLibNumbers, FloatToStrTwoDecimals) {
  TCommaLocale comma;
  struct {
    double value;
    const char* text;
  } cases[] = {{1234567.891, "1234567.89"}, {12.5, "12.50"}, {-0.004, "-0.00"}, {0, "0.00"}, {2.675, "2.67"},
               {-15.126, "-15.13"}, {1e15, "1000000000000000.00"}};
  for (const auto& c : cases) EXPECT_EQ(FloatToStrTwoDecimals(c.value), c.text) << c.value;
  EXPECT_EQ(FloatToStrTwoDecimals(std::nan("")), "Error");
  EXPECT_EQ(FloatToStrTwoDecimals(HUGE_VAL), "Error");
}

TEST(LmrLibNumbers, FormatSettings) {
  InitialiseLmrFormatSettings(true, true);
  const auto& fs = LmrFormatSettings();
  EXPECT_EQ(fs.DecimalSeparator, '.');
  EXPECT_EQ(fs.ThousandSeparator, ',');
  EXPECT_EQ(fs.DateSeparator, '-');
  EXPECT_EQ(fs.TimeSeparator, ':');
  EXPECT_EQ(fs.ShortDateFormat, "yyyy/mm/dd");
  EXPECT_EQ(fs.ShortTimeFormat, "hh:nn:ss");
}

TEST(LmrLibNumbers, SeverityAndBool) {
  struct {
    int severity, level;
    const char* name;
  } cases[] = {{1, 1, "Info"}, {2, 2, "Notice"}, {3, 3, "Warning"}, {4, 4, "High"},
               {5, 5, "Critical"}, {9, 1, "Info"}, {0, 1, "Info"}, {-3, 1, "Info"}};
  for (const auto& c : cases) {
    int level = -1;
    std::string name;
    GetSeverityName(c.severity, level, name);
    EXPECT_EQ(level, c.level) << c.severity;
    EXPECT_EQ(name, c.name) << c.severity;
  }
  EXPECT_EQ(BoolToInt(true), 1);
  EXPECT_EQ(BoolToInt(false), 0);
}

TEST(LmrLibNumbers, GUIDFormatAndUniqueness) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, upper-case hexadecimal
  auto wellFormed = [](const std::string& g) {
    const std::string shape = "{........-....-....-....-............}";
    if (g.size() != shape.size()) return false;
    for (size_t i = 0; i < g.size(); ++i) {
      if (shape[i] != '.' ? g[i] != shape[i] : !std::isxdigit(static_cast<unsigned char>(g[i])) || std::islower(static_cast<unsigned char>(g[i])))
        return false;
    }
    return true;
  };
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string g = CreateGUIDString();
    EXPECT_TRUE(wellFormed(g)) << g;
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(LmrLibDelimited, CountAndExtract) {
  EXPECT_EQ(CountDelimitedFields("a;b;;c", ";"), 4);
  EXPECT_EQ(CountDelimitedFields("", ";"), 0);
  EXPECT_EQ(CountDelimitedFields("abc", ";"), 1);
  EXPECT_EQ(CountDelimitedFields("a||b|||c", "||"), 3);  // non-overlapping
  struct {
    const char* text;
    const char* delim;
    int n;
    const char* field;
  } cases[] = {{"a,b,c", ",", 1, "a"}, {"a,b,c", ",", 2, "b"}, {"a,b,c", ",", 3, "c"},
               {"a,b,c", ",", 5, "c"}, {"a::b::c", "::", 2, "b"}, {"abc", ",", 3, "abc"}, {"", ",", 1, ""}};
  for (const auto& c : cases) EXPECT_EQ(ExtractDelimitedField(c.text, c.delim, c.n), c.field) << c.text << " " << c.n;
}

TEST(LmrLibDelimited, StringLists) {
  using V = std::vector<std::string>;
  EXPECT_EQ(CreateStringListFromDelimitedText("b;a c;\"x;y\";", ';', false), (V{"b", "a c", "x;y", ""}));
  EXPECT_EQ(CreateStringListFromDelimitedText("\"say \"\"hi\"\"\",z", ',', false), (V{"say \"hi\"", "z"}));
  EXPECT_EQ(CreateStringListFromDelimitedText("b;A;a;c;B", ';', true), (V{"A", "b", "c"}));
  EXPECT_EQ(CreateStringListFromDelimitedText("", ';', false), V{});
  EXPECT_EQ(DelimitedTextToStringList("", ";", true), V{});
  EXPECT_EQ(DelimitedTextToStringList("ab", ";", false), V{"ab"});  // two characters: its one element
  EXPECT_EQ(DelimitedTextToStringList("x;b;a", ";,", true), (V{"x", "b", "a"}));
}

TEST(LmrLibDelimited, MergeAndDuplicates) {
  int count = -1;
  EXPECT_EQ(MergeDelimitedLists(" a;b; ", ";c", count, ';'), "a;b;c");
  EXPECT_EQ(count, 3);
  EXPECT_EQ(MergeDelimitedLists("", "", count, ';'), "");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(MergeDelimitedLists("x", "", count, ';'), "x");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(RemoveDuplicateDelimiters(";;a;;;b;;", ';'), "a;b");
  EXPECT_EQ(RemoveDuplicateDelimiters(";", ';'), "");
}

TEST(LmrLibDelimited, MasksAndQuotes) {
  EXPECT_TRUE(MatchesMaskOrText("chrome.exe", "CHROME*"));
  EXPECT_FALSE(MatchesMaskOrText("chrome.exe", "*.com"));
  EXPECT_TRUE(MatchesMaskOrText("a[1]", "A[1]"));
  EXPECT_TRUE(MatchesMaskOrText("notepad.exe", "note?ad.*"));
  EXPECT_EQ(FindMaskMatchingText({"*.exe", "x*", "CHROME*", "*.com"}, "chrome.exe"), "CHROME*");
  EXPECT_EQ(FindMaskMatchingText({"*.com"}, "chrome.exe"), "");
  EXPECT_EQ(RemoveEnclosingChar("\"", '"'), "\"");
  EXPECT_EQ(RemoveEnclosingChar("\"\"", '"'), "");
  EXPECT_EQ(RemoveEnclosingChar("\"\"x\"\"", '"'), "\"x\"");
  EXPECT_EQ(RemoveEnclosingChar("\"x", '"'), "\"x");
  EXPECT_EQ(StripEnclosingChar("'v'", '\''), "v");
}

TEST(LmrLibDelimited, ReplacePlaceholder) {
  struct {
    const char* text;
    const char* placeholder;
    const char* marker;
    const char* result;
  } cases[] = {{"Hi $Name$, $NAME$!", "Name", "$", "Hi Bo, Bo!"},
               {"Hi $Name$", "$name$", "$", "Hi Bo"},
               {"Hi %%USER%%", "user", "%%", "Hi Bo"},
               {"Name stays", "Name", "$", "Name stays"},
               {"abcABC", "b", "", "aBocABoC"}};
  for (const auto& c : cases) {
    std::string text = c.text;
    ReplacePlaceholder(text, c.placeholder, "Bo", c.marker);
    EXPECT_EQ(text, c.result) << c.text;
  }
}

TEST(LmrLibDelimited, EndpointSettingNames) {
  for (const char* n : {"LmrHubDebugEnabled", "lmrhubdataport", "IncludesRTTData", "IncludeRTTData",
                        "DXRHighValueCutoff", "URLFieldMatches"})
    EXPECT_TRUE(IsEndpointConfigSettingName(n)) << n;
  for (const char* n : {"", "LmrHubDebug", "ServerDataFolder", "DXRHighValueCutoff "})
    EXPECT_FALSE(IsEndpointConfigSettingName(n)) << n;
}

TEST(LmrLibHTML, DecodeAndPlainText) {
  EXPECT_EQ(HTMLEntityDecode("&quot;a&quot; &gt; &lt;b&amp;c"), "\"a\" > <b&c");
  EXPECT_EQ(HTMLEntityDecode("&amp;lt;"), "&lt;");  // "&amp;" last: no double decoding
  EXPECT_EQ(HTMLToPlainText("a&NBSP;b&#10;&LT;x&Gt;&amp;"), "a b <x>&");
  EXPECT_EQ(NVPTextToHTML("\\\"A\\\"=\\\"1\\\",\\\"B\\\"=\\\"2\\\""), "\"A\"=\"1\"<br>\"B\"=\"2\"");
  EXPECT_EQ(HTMLEncode("<a href=\"x\">O'Neil & co</a>"),
            "&lt;a href=&quot;x&quot;&gt;O&#39;Neil &amp; co&lt;/a&gt;");
}

TEST(LmrLibHTML, URLEncodeDecode) {
  EXPECT_EQ(URLEncode("a b&c=d/é~"), "a%20b%26c%3Dd%2F%C3%A9~");
  EXPECT_EQ(URLDecode("a%20b+c%26%3d%C3%A9"), "a b c&=é");
  EXPECT_EQ(URLDecode("100%"), "100%");
  EXPECT_EQ(URLDecode("%zz%4"), "%zz%4");
  EXPECT_EQ(URLDecode(URLEncode("x y?z#1")), "x y?z#1");
}

TEST(LmrLibHTML, URLRootAndPort) {
  struct {
    const char* url;
    const char* root;
    const char* port;
  } cases[] = {
      {"", "", ""},
      {"https://www.example.com/a/b?c=1", "https://www.example.com/", ""},
      {"http://srv:8080/app/page", "http://srv/", "8080"},
      {"http://user@host.local", "http://host.local/", ""},
      {"intranet/app/page", "intranet", ""},
      {"www.example.com", "www.example.com", ""},
      {"//server/share/file", "//server", ""},
      {"intranet:81/x", "intranet:81", "81"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetURLRoot(c.url), c.root) << c.url;
    EXPECT_EQ(GetURLPort(c.url), c.port) << c.url;
  }
}

TEST(LmrLibDates, SQLAndStampStrings) {
  TDateTime t = EncodeDateTime(2024, 2, 15, 13, 45, 30, 999);
  EXPECT_EQ(DateTimeToSQLString(t), "'2024-02-15 13:45:30'");
  EXPECT_EQ(DateTimeToStampString(t), "2024-02-15:13:45:30");
  EXPECT_EQ(DateTimeToStampString(EncodeDateTime(1999, 12, 31)), "1999-12-31:00:00:00");
}

TEST(LmrLibHashes, MD5AndSHA256) {
  EXPECT_EQ(MD5OfString(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(MD5OfString("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(GetSHA256Hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(GetSHA256Hash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // UTF-8 bytes as they are, no "?" folding of non-ASCII characters
  EXPECT_NE(GetSHA256Hash("p\xC3\xA4ss"), GetSHA256Hash("p?ss"));
  EXPECT_EQ(GetSHA256Hash("\xC3\xA4"), "33e6d73fee82904c8d7afb78de1154d1e8dc2a0edb08120e63df5b9385c2d9cc");
}
