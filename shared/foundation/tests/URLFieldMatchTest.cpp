#include <gtest/gtest.h>

#include "LmrIniFile.h"
#include "ServerAddressObject.h"
#include "URLFieldMatch.h"

using namespace lmr;

TEST(URLFieldMatchTest, RoleExeAndNameDecideTheMatch) {
  TURLFieldMatch rule("BuiltInURLFieldMatch#1", "EN", "1033", "Chrome.exe", "", "Address and search bar", "", 42);
  EXPECT_EQ(rule.FUFMLanguageCodeMatch, "en");
  EXPECT_EQ(rule.FUFMExeNameMatch, "chrome.exe");
  struct Case {
    std::string exe, name, value;
    int role;
    std::string expected;
  } cases[] = {
      {"chrome.exe", "Address and search bar", "", 42, "en"},
      {"CHROME.EXE", "address and search bar", "https://x", 42, "en"},
      {"chrome.exe", "Address and search bar", "", 15, ""},
      {"firefox.exe", "Address and search bar", "", 42, ""},
      {"chrome.exe", "Bookmarks", "", 42, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rule.HasURLFieldNameMatch(c.exe, "", c.name, c.value, c.role), c.expected) << c.exe << "/" << c.name;
}

TEST(URLFieldMatchTest, MaskListsAreTrimmedAndQuotedEntriesKeepSemicolons) {
  TURLFieldMatch rule("S", "de", "", "", "", "Address ; Search", "\"a;b\";http*", 0);
  EXPECT_EQ(rule.FUFMNameMatches, (std::vector<std::string>{"address", "search"}));
  EXPECT_EQ(rule.FUFMValueMatches, (std::vector<std::string>{"a;b", "http*"}));
  EXPECT_EQ(rule.HasURLFieldNameMatch("any", "1.0", "search", "http://h", 7), "de");
  EXPECT_EQ(rule.HasURLFieldNameMatch("any", "1.0", "search", "ftp://h", 7), "");
  EXPECT_EQ(rule.HasURLFieldNameMatch("any", "1.0", "search", "A;B", 7), "de");
}

TEST(URLFieldMatchTest, EnglishRuleWithEmptyFieldsMatchesEveryAcceptedRole) {
  TURLFieldMatch rule("S");
  rule.FUFMLanguageCodeMatch = "en";
  EXPECT_EQ(rule.HasURLFieldNameMatch("x", "", "", "", 99), "en");
  rule.FUFMRoleCodeMatch = 42;
  EXPECT_EQ(rule.HasURLFieldNameMatch("x", "", "", "", 99), "");
}

TEST(URLFieldMatchTest, ToStringText) {
  TURLFieldMatch rule("Sec", "en", "1033", "firefox*", "1*", "a;b", "v", 42);
  EXPECT_EQ(rule.ToString(),
            "FUFMSectionName: Sec  FUFMLanguageMatch: en  FUFMExeNameMatch: firefox*  FUFMExeVersionMatch: 1*  "
            "FUFMNameMatchesString: a;b FUFMValueMatchesString: v  FUFMRoleCodeMatch: 42");
}

TEST(ServerAddressObjectTest, IsValid) {
  struct Case {
    std::string scope, protocol, address, url;
    bool expected;
  } cases[] = {
      {"All", "lmrhttpserver", "", "", false},
      {"All", "lmrhttpserver", "", "http://h:86", true},
      {"All", "lmrhttpserver", "h", "", true},
      {"All", "eventlog", "", "", true},
      {"All", "LocalFile", "", "", true},
      {"All", "FILEAPPEND", "", "", true},
      {"", "EVENTLOG", "", "", false},
      {"All", "", "h", "u", false},
  };
  for (const auto& c : cases) {
    TServerAddressObject sao("D");
    sao.FCollectionScope = c.scope;
    sao.FProtocol = c.protocol;
    sao.FAddress = c.address;
    sao.FURL = c.url;
    EXPECT_EQ(sao.IsValid(), c.expected) << c.scope << "/" << c.protocol << "/" << c.address << "/" << c.url;
  }
}

TEST(ServerAddressObjectTest, HtmlRowOfUnusedDestinationEscapesCells) {
  TServerAddressObject sao("Out<1>");
  sao.FCollectionScope = "All";
  sao.FProtocol = "LmrHTTPServer";
  sao.FAddress = "a&b";
  sao.FPort = 86;
  EXPECT_EQ(sao.ToHTMLSummaryTableRow(),
            "<tr><td>Out&lt;1&gt;</td><td>LmrHTTPServer</td><td>a&amp;b</td><td>86</td><td>-1</td><td></td>"
            "<td>0</td><td></td><td>0</td></tr>");
  EXPECT_EQ(sao.AddressWithPort(), "a&b:86");
}

TEST(ServerAddressObjectTest, ToStringMasksCredentials) {
  TServerAddressObject sao("Out");
  sao.FProtocol = "LmrHTTPServer";
  sao.FAddress = "srv";
  sao.FPort = 86;
  EXPECT_EQ(sao.ToString(), "SAOEntryName: Out  Protocol: LmrHTTPServer  Address: srv  Port: 86 EscapeEncodeJSONData: True");
  sao.FUsername = "u1";
  sao.FPassword = "s3cret";
  sao.FURL = "http://srv:86";
  sao.FAuthorization = "Basic dXNlcjpwYXNz";
  sao.FEscapeEncodeJSONData = false;
  const std::string s = sao.ToString();
  EXPECT_EQ(s, "SAOEntryName: Out  Protocol: LmrHTTPServer  Address: srv  Port: 86 Username: u1 Password: ******** "
               "URL: http://srv:86 Authorization: ******** EscapeEncodeJSONData: False");
  EXPECT_EQ(s.find("s3cret"), std::string::npos);
  EXPECT_EQ(s.find("dXNlcjpwYXNz"), std::string::npos);
}

TEST(LmrIniFileTest, SectionsKeysCommentsAndDefaults) {
  TLmrIniFile ini;
  ini.LoadFromText(
      "\xEF\xBB\xBF; comment\r\n[Main]\r\nName = \"quoted value\" \r\nnumber=12\r\nbad=12x\r\n# other comment\r\n"
      "[main]\r\nName=second\r\nExtra=1\r\n[BuiltInURLFieldMatch#3]\r\nKey=v=w\r\n");
  EXPECT_TRUE(ini.SectionExists("MAIN"));
  EXPECT_TRUE(ini.SectionExists("builtinurlfieldmatch#3"));
  EXPECT_FALSE(ini.SectionExists("BuiltInURLFieldMatch#2"));
  EXPECT_EQ(ini.ReadString("main", "NAME", "d"), "quoted value");
  EXPECT_EQ(ini.ReadString("Main", "Extra", "d"), "1");
  EXPECT_EQ(ini.ReadString("Main", "missing", "d"), "d");
  EXPECT_EQ(ini.ReadInteger("Main", "number", 42), 12);
  EXPECT_EQ(ini.ReadInteger("Main", "bad", 42), 42);
  EXPECT_EQ(ini.ReadInteger("Main", "missing", 42), 42);
  EXPECT_EQ(ini.ReadString("BuiltInURLFieldMatch#3", "Key", ""), "v=w");
  std::string error;
  EXPECT_FALSE(ini.LoadFromFile("/nonexistent/URLFieldMatch.ini", error));
  EXPECT_FALSE(error.empty());
}
