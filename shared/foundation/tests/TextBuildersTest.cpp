#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "JSONEncodeDecode.h"
#include "LmrCSVBuilder.h"
#include "LmrDateConvLib.h"
#include "LmrHTMLTableBuilder.h"
#include "LmrJSONBuilder.h"
#include "LmrNVPBuilder.h"
#include "LmrNVPParser.h"
#include "LmrXMLBuilder.h"

using namespace lmr;

TEST(JSONBuilderTest, EscapingOnAndOff) {
  TLmrJSONBuilder on(true);
  on.AddNameValuePair("a", "x\"y/z");
  EXPECT_EQ(on.ToJson(), R"({"a":"x\"y\/z"})");
  TLmrJSONBuilder off(false);
  off.AddNameValuePair("a", "x\"y/z");
  EXPECT_EQ(off.ToJson(), R"({"a":"x"y/z"})");
}

TEST(JSONBuilderTest, ValueKindsAndEmpty) {
  EXPECT_EQ(TLmrJSONBuilder(true).ToJson(), "{}");
  TLmrJSONBuilder b(true);
  b.AddNameValuePair("I", int32_t{-3});
  b.AddNameValuePair("L", int64_t{1700000000123});
  b.AddNameValuePair("F", 12.5f);
  b.AddNameValuePair("D", 45678.534);
  b.AddNameValuePair("T", true);
  b.AddNameValuePair("N", std::numeric_limits<double>::quiet_NaN());
  const std::string expected = R"({"I":-3,"L":1700000000123,"F":12.50,"D":45678.53,"T":true,"N":Error})";
  EXPECT_EQ(b.ToJson(), expected);
  EXPECT_EQ(b.ToJson(), expected);  // buffer kept
}

TEST(NVPBuilderTest, DelimiterAndKinds) {
  TLmrNVPBuilder b("\r\n");
  b.AddNameValuePair("N", "V");
  b.AddNameValuePair("Count", 3);
  EXPECT_EQ(b.ToNVP(), "\"N\"=\"V\"\r\nCount=3");
  EXPECT_EQ(b.ToNVP(), "\"N\"=\"V\"\r\nCount=3");

  TLmrNVPBuilder c(",");
  c.AddNameValuePair("ActiveTime", 12.5f);
  c.AddNameValuePair("Portable", false);
  c.AddNameValuePair("Q", "a\"b");  // nothing escaped
  EXPECT_EQ(c.ToNVP(), "ActiveTime=12.50,Portable=False,\"Q\"=\"a\"b\"");
}

TEST(XMLBuilderTest, ElementsWithoutRootAndEscapedText) {
  TLmrXMLBuilder b;
  b.AddNameValuePair("A", "x<y & \"z\"");
  b.AddNameValuePair("B", int64_t{-7});
  b.AddNameValuePair("C", true);
  b.AddNameValuePair("D", 0.005);
  EXPECT_EQ(b.ToXML(), "<A>x&lt;y &amp; &quot;z&quot;</A><B>-7</B><C>True</C><D>0.01</D>");
}

TEST(CSVBuilderTest, QuotingRules) {
  struct Case {
    bool doubleQuotes;
    std::string header;
    std::string values;
  };
  const Case cases[] = {
      {false, "'T','N','F','B'", R"('O''Neil\\x',42,1.25,True)"},
      {true, R"("T","N","F","B")", R"("O''Neil\\x",42,1.25,True)"},
  };
  for (const auto& c : cases) {
    TLmrCSVBuilder b(c.doubleQuotes);
    b.AddNameValuePair("T", "O'Neil\\x");
    b.AddNameValuePair("N", 42);
    b.AddNameValuePair("F", 1.25f);
    b.AddNameValuePair("B", true);
    EXPECT_EQ(b.ToCSVHeader(), c.header);
    EXPECT_EQ(b.ToCSVHeader(), "");
    EXPECT_EQ(b.ToCSVValues(), c.values);
    EXPECT_EQ(b.ToCSVValues(), c.values);
  }
}

TEST(CSVBuilderTest, DoubleQuoteKeptNulDroppedDateRendered) {
  TLmrCSVBuilder b(false);
  b.AddNameValuePair("T", std::string("a\"b\0c", 5));
  b.AddNameValueDatePair("D", EncodeDateTime(2024, 2, 15, 13, 45, 30));
  EXPECT_EQ(b.ToCSVValues(), "'a\"bc','2024-02-15 13:45:30'");
}

TEST(HTMLTableBuilderTest, TableWithEscapedCells) {
  TLmrHTMLTableBuilder b;
  b.InitialiseTable("Disks");
  b.AddColumnTitles({"Name", "Size"});
  b.AddColumnValues({"<script>", "a&b"});
  EXPECT_EQ(b.ToHTMLTableString(),
            "<style>table,th,td{border:1px solid black;}</style><h2>Disks</h2><table>"
            "<tr><th>Name</th><th>Size</th></tr><tr><td>&lt;script&gt;</td><td>a&amp;b</td></tr></table>");
  TLmrHTMLTableBuilder untitled;
  untitled.InitialiseTable("");
  EXPECT_EQ(untitled.ToHTMLTableString(), "<style>table,th,td{border:1px solid black;}</style><table></table>");
}

TEST(BuildersTest, InterleavedBuildersKeepTheirOwnPairs) {
  TLmrJSONBuilder a(true);
  TLmrJSONBuilder b(true);
  a.AddNameValuePair("a1", 1);
  b.AddNameValuePair("b1", 1);
  a.AddNameValuePair("a2", 2);
  b.AddNameValuePair("b2", 2);
  EXPECT_EQ(a.ToJson(), R"({"a1":1,"a2":2})");
  EXPECT_EQ(b.ToJson(), R"({"b1":1,"b2":2})");
}

TEST(JSONEscapeTest, Escape) {
  const std::pair<std::string, std::string> cases[] = {
      {"\xE2\x82\xAC", "\\u20AC"},
      {"\x1F", "\\u001F"},
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
      {"a\"/\\b", "a\\\"\\/\\\\b"},
      {"\xC3\xA9", "\\u00E9"},
      {"\xF0\x9F\x98\x80", "\\uD83D\\uDE00"},
      {"\x7F", "\x7F"},
      {"\xFF", "\\uFFFD"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(JSONEscapeString(in), out) << in;
}

TEST(JSONEscapeTest, Unescape) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(C:\\temp)", R"(C:\temp)"},
      {R"(\\n)", R"(\n)"},
      {R"(a\"b)", R"(a\"b)"},
      {R"(\u00E9)", R"(\u00E9)"},
      {R"(\/\b\t\n\f\r)", "/\b\t\n\f\r"},
      {"end\\", "end\\"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(JSONUnescapeString(in), out) << in;
}

TEST(NVPParserTest, ParsesEscapedPairs) {
  TLmrNVPParser p(R"(\"a\"=\"1\",\"b\"=\"2\")", false, false);
  const TLmrNVPParser::TNVPTable expected{{"a", "\"1\""}, {"b", "\"2\""}};
  EXPECT_EQ(p.NVPTable(), expected);
  EXPECT_EQ(p.ErrorText(), "");
  EXPECT_EQ(p.FormattedNVPText(), "\"a\"=\"\"1\"\"\r\n\"b\"=\"\"2\"\"\r\n");

  TLmrNVPParser q(R"(\"a\"=\"1\",\"b\"=\"2\")", true, false);
  const TLmrNVPParser::TNVPTable expectedQ{{"\"a\"", "1"}, {"\"b\"", "2"}};
  EXPECT_EQ(q.NVPTable(), expectedQ);
}

TEST(NVPParserTest, BadPiecesSkippedAndNamed) {
  TLmrNVPParser p(R"(\"a\"=\"1\",\"junk\",\"b\"=\"2\",\"b\"=\"3\")", false, false);
  const TLmrNVPParser::TNVPTable expected{{"a", "\"1\""}, {"b", "\"3\""}};
  EXPECT_EQ(p.NVPTable(), expected);
  EXPECT_EQ(p.ErrorText(), "NVP Syntax Error: junk");
}

TEST(NVPParserTest, EmptyAndUnescapeAndReparse) {
  TLmrNVPParser empty("", false, false);
  EXPECT_TRUE(empty.NVPTable().empty());
  EXPECT_EQ(empty.ErrorText(), "");

  TLmrNVPParser p(R"(\"path\"=\"C:\\temp\")", false, true);
  EXPECT_EQ(p.NVPTable().at("path"), "\"C:\\temp\"");
  p.ParseNVPTextToNVPTable();
  EXPECT_EQ(p.NVPTable().size(), 1u);
}
