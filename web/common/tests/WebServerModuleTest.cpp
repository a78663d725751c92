#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <fstream>

#include "Debug.h"
#include "FakeClock.h"
#include "FakeProcessMetrics.h"
#include "FakeSecretProtector.h"
#include "MemorySinks.h"
#include "TestCertificate.h"
#include "WebServerModule.h"
#include "WebTestClient.h"

using namespace lmr;
using nlohmann::json;
namespace pt = lmr::platform::testing;

namespace {

class WebServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetDebugOutput();
    SetDebugEnvironment({nullptr, &FDebug, &FLog, &FMetrics});
    FDir = pt::MakeTempFolder("lmr-web") + "/";
    ::mkdir((FDir + "www").c_str(), 0700);
    ::mkdir((FDir + "www/js").c_str(), 0700);
    Write("www/index.html", "<html><head><title>{{TITLE}}</title></head><body></body></html>");
    Write("www/js/frame.js", "export const x = 1;");
    Write("ServerConfig.json", R"({"ConfigDBName":"x"})");
  }
  void TearDown() override {
    FServer.reset();
    pt::RemoveFolder(FDir);
    ResetDebugOutput();
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(FDir + name) << text; }

  // The database never answers: sessions stay waiting.
  TUniServerModule& Start() {
    TWebServerSettings s;
    s.BindAddress = "127.0.0.1";
    s.Port = 0;
    s.AppFolder = FDir;
    s.ComputerName = "WS01";
    s.Platform.Clock = &FClock;
    s.SessionTimeoutMs = 60000;
    s.ModuleEnv.Protector = &FProtector;
    s.ModuleEnv.Clock = &FModuleClock;  // the sessions' waits must not move the idle clock
    // Each check takes a moment, as a connection attempt to a server that is down does.
    s.ModuleEnv.CheckAvailable = [this](const TLmrServerJSONConfig&, std::string& err) {
      std::unique_lock<std::mutex> lk(FDownMutex);
      FNeverUp.wait_for(lk, std::chrono::milliseconds(50));
      err = "server down";
    };
    FServer = std::make_unique<TUniServerModule>(s);
    FServer->AddGet("/api/public", [](TWebContext&) { return json{{"a", 1}}; }, TRouteAccess::Public);
    FServer->AddPost("/api/echo", [](TWebContext& c) { return c.Body; }, TRouteAccess::Public);
    FServer->AddDownload("/api/file", [this](TWebContext&, TWebDownload& d) {
      d.FileName = "Report \"1\".csv";
      d.ContentType = "text/csv";
      std::ofstream(d.TempFile) << "a,b\n";
      FLastTemp = d.TempFile;
    }, TRouteAccess::Public);
    std::string err;
    EXPECT_TRUE(FServer->Start(err)) << err;
    return *FServer;
  }

  std::string FDir, FLastTemp;
  std::mutex FDownMutex;
  std::condition_variable FNeverUp;
  pt::TFakeClock FClock, FModuleClock;
  pt::TFakeSecretProtector FProtector;
  pt::TMemoryDebugSink FDebug;
  pt::TMemoryEventLogSink FLog;
  pt::TFakeProcessMetrics FMetrics;
  std::unique_ptr<TUniServerModule> FServer;
};

}  // namespace

TEST_F(WebServerTest, StartPageAndStaticFiles) {
  webtest::TBrowser b(Start().Port());
  auto r = b.Get("/");
  EXPECT_EQ(r.Status, 200);
  EXPECT_NE(r.Body.find("<title>Lumarel (Lmr) - DEX Workbench</title>"), std::string::npos);
  EXPECT_EQ(r.Header("Content-Type"), "text/html; charset=utf-8");

  r = b.Get("/js/frame.js");
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Body, "export const x = 1;");
  EXPECT_EQ(r.Header("Content-Type"), "text/javascript; charset=utf-8");

  for (const char* bad : {"/../ServerConfig.json", "/js/../../ServerConfig.json", "/%2e%2e/ServerConfig.json",
                          "/missing.js", "/js"})
    EXPECT_EQ(b.Get(bad).Status, 404) << bad;
  EXPECT_EQ(b.Get("/api/nothing").Status, 404);
}

TEST_F(WebServerTest, EveryAnswerCarriesTheContentSecurityPolicy) {
  webtest::TBrowser b(Start().Port());
  for (const char* path : {"/", "/js/frame.js", "/missing.js", "/api/session", "/api/frame", "/api/nothing"}) {
    const std::string csp = b.Get(path).Header("Content-Security-Policy");
    EXPECT_NE(csp.find("script-src 'self';"), std::string::npos) << path;
    EXPECT_NE(csp.find("object-src 'none'"), std::string::npos) << path;
    EXPECT_NE(csp.find("frame-ancestors 'self'"), std::string::npos) << path;
    EXPECT_EQ(csp.find("unsafe-eval"), std::string::npos) << path;
  }
}

TEST_F(WebServerTest, StartPageWithoutWwwStillNamesTheApplication) {
  pt::RemoveFolder(FDir + "www");
  webtest::TBrowser b(Start().Port());
  auto r = b.Get("/");
  EXPECT_EQ(r.Status, 200);
  EXPECT_NE(r.Body.find("Workbench"), std::string::npos);
}

TEST_F(WebServerTest, PostsNeedOurOriginAndJson) {
  webtest::TBrowser b(Start().Port());
  EXPECT_EQ(b.PostJson("/api/echo", json{{"x", 2}}), (json{{"x", 2}}));
  EXPECT_EQ(b.Post("/api/echo", json{{"x", 2}}, "").Status, 403);
  EXPECT_EQ(b.Post("/api/echo", json{{"x", 2}}, "http://evil.example").Status, 403);
  EXPECT_EQ(b.Post("/api/echo", json{{"x", 2}}, "http://127.0.0.1:1").Status, 403);

  platform::THttpClientRequest raw;
  raw.Method = "POST";
  raw.Url = "http://127.0.0.1:" + std::to_string(FServer->Port()) + "/api/echo";
  raw.Headers.emplace_back("Origin", "http://127.0.0.1:" + std::to_string(FServer->Port()));
  raw.Body = "{not json";
  auto r = platform::HttpRequest(raw);
  EXPECT_EQ(r.Status, 400);
  EXPECT_EQ(r.Body, R"({"error":"Invalid JSON"})");

  // 100,000 nested arrays: refused before parsing, and the server goes on answering.
  raw.Body = "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  r = platform::HttpRequest(raw);
  EXPECT_EQ(r.Status, 400);
  EXPECT_EQ(r.Body, R"({"error":"JSON nested deeper than 64 levels"})");
  EXPECT_EQ(b.PostJson("/api/echo", json{{"x", 3}}), (json{{"x", 3}}));
}

TEST_F(WebServerTest, NewSessionGetsCookieAndAnswersAtOnceWhileTheDatabaseIsDown) {
  webtest::TBrowser b(Start().Port());
  auto r = b.Get("/api/session");
  EXPECT_EQ(r.Status, 200);
  const std::string set = r.Header("Set-Cookie");
  EXPECT_EQ(set.find("LmrSession="), 0u);
  EXPECT_EQ(set.substr(set.find(';')), "; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_EQ(set.find(';') - 11, 32u);  // 128 random bits in hex
  json j = json::parse(r.Body);
  EXPECT_EQ(j["state"], "waiting");
  EXPECT_EQ(j["message"], "Waiting for Lmr Database to be installed...");

  r = b.Post("/api/logon", json{{"username", "admin"}, {"password", "x"}});
  EXPECT_EQ(r.Status, 503);
  EXPECT_EQ(json::parse(r.Body)["message"], "Waiting for Lmr Database to be installed...");
  EXPECT_EQ(FServer->SessionCount(), 1u);

  // Without a cookie nothing but the public routes answer.
  webtest::TBrowser other(FServer->Port());
  EXPECT_EQ(other.Get("/api/frame").Status, 401);
  EXPECT_EQ(other.GetJson("/api/session?peek=1")["state"], "ended");
  EXPECT_EQ(FServer->SessionCount(), 1u);
}

TEST_F(WebServerTest, IdleSessionsAreFreedAndTheBrowserIsToldWhen) {
  webtest::TBrowser b(Start().Port());
  b.Get("/api/session");
  FClock.Advance(59999);
  FServer->SweepIdleSessions();
  EXPECT_EQ(FServer->SessionCount(), 1u);
  b.Get("/api/session?peek=1");  // looking does not count as use
  FClock.Advance(1);
  FServer->SweepIdleSessions();
  EXPECT_EQ(FServer->SessionCount(), 0u);
  json j = b.GetJson("/api/session?peek=1");
  EXPECT_EQ(j["state"], "ended");
  EXPECT_EQ(j["idleText"].get<std::string>().rfind("Session Idle at: ", 0), 0u);
  EXPECT_EQ(j["idleText"].get<std::string>().size(), 17u + 19u);
}

TEST_F(WebServerTest, DownloadsCarryTheirNameAndTheTempFileIsRemoved) {
  webtest::TBrowser b(Start().Port());
  auto r = b.Get("/api/file");
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Body, "a,b\n");
  EXPECT_EQ(r.Header("Content-Type"), "text/csv");
  EXPECT_EQ(r.Header("Content-Disposition"), "attachment; filename=\"Report 1.csv\"");
  struct stat st {};
  EXPECT_NE(::stat(FLastTemp.c_str(), &st), 0);
  EXPECT_EQ(FLastTemp.rfind(FDir + "temp/", 0), 0u);
}

TEST_F(WebServerTest, TlsFromTheCertificateSettingsWithTheDefaultPassPhrase) {
  auto cert = pt::MakeSelfSignedCertificate(FDir, "site", "127.0.0.1", {"IP:127.0.0.1"}, "k5vyr9pelu@");
  Write("ServerConfig.json", R"({"SSLCertFilePath":"site.pem","SSLKeyFilePath":"site-key.pem"})");
  // The helper names its files itself; give them the configured names.
  ASSERT_EQ(std::rename(cert.CertFile.c_str(), (FDir + "site.pem").c_str()), 0);
  ASSERT_EQ(std::rename(cert.KeyFile.c_str(), (FDir + "site-key.pem").c_str()), 0);
  Start();
  EXPECT_TRUE(FServer->SSLEnabled());
  webtest::TBrowser b(FServer->Port(), "https", FDir + "site.pem");
  auto r = b.Get("/api/session");
  EXPECT_EQ(r.Status, 200) << r.Error;
  EXPECT_NE(r.Header("Set-Cookie").find("; Secure"), std::string::npos);
  EXPECT_EQ(b.PostJson("/api/echo", json{{"x", 1}}), (json{{"x", 1}}));
}
