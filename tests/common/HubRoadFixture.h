#pragma once
// The agent's road on a virtual desktop: the server programs installed in a folder of the test's
// own and run as gated processes, the hub service run here on the real clock (its listener,
// forwarder and retry cache as in Lmrhub, with the session table given), the endpoint settings both
// in the configuration database and in the agents' own file. Include after anything that clashes
// with Xlib's macros.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Clock.h"
#include "HubFixture.h"
#include "HubForwarder.h"
#include "HubMaintenance.h"
#include "ServerInstall.h"
#include "TestWindowManager.h"

namespace lmr::e2e {

class THubRoadTest : public lmr::testing::THubFixture {
protected:
  // From SetUp: the hub fixture, the databases named, the folders made (below the test's root) and
  // the server programs installed in "server".
  void SetUpRoad(const std::string& kind, std::initializer_list<const char*> folders) {
    THubFixture::SetUp();
    FInstall.Name(kind);
    FConfigDB = FInstall.ConfigDB;
    FLogDB = FInstall.LogDB;
    FRoot = FInstall.Root;
    for (const char* dir : folders) std::filesystem::create_directories(FRoot / dir);
    FInstall.Install(FRoot / "server", {"LmrDBService", "LmrWebService"});
  }
  // From TearDown, after the test's own processes and desktop are gone: the databases are dropped
  // and the folder removed (kept after a failure, for its logs).
  void TearDownRoad() {
    if (FConfigDB.empty()) return;  // skipped
    FInstall.DropDatabases();
    std::error_code ec;
    if (!HasFailure()) std::filesystem::remove_all(FRoot, ec);
    THubFixture::TearDown();
  }

  // The hub as the service runs it: real clock, timers on their own thread.
  void StartHub(const std::string& configJson) {
    WriteConfig(configJson);
    THubPlatform p = Platform();
    p.Clock = &platform::SystemClock();
    FForwarder = std::make_unique<THubForwarder>();
    FMaintenance = std::make_unique<THubMaintenance>();
    Hub = std::make_unique<TLmrhubSvc>(p, [this](int code) { ExitCodes.push_back(code); });
    Hub->AddModule(*FForwarder);
    Hub->AddModule(*FMaintenance);
    ASSERT_TRUE(Hub->StartUp()) << TraceText();
    FTimersStop = false;
    FTimers = std::thread([this] {
      while (!FTimersStop) {
        int64_t next = Hub->RunDueTimers();
        std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp<int64_t>(next, 1, 100)));
      }
    });
  }
  void StopHub() {
    FTimersStop = true;
    if (FTimers.joinable()) FTimers.join();
    if (Hub) {
      bool stopped = true;
      Hub->Stop(stopped);
      Hub.reset();
    }
  }
  std::string TraceText() const {
    std::string out;
    for (const auto& line : Trace.Lines()) out += line + "\n";
    return LastChars(out, 6000);
  }

  // A program of the folder with its standard error in <program>.log and the test's data folder.
  lmr::testing::TGatedProcess& Start(const std::string& folder, const std::string& program,
                                     std::vector<std::string> env = {}) {
    env.push_back("LMR_COMMON_APPDATA=" + (FRoot / "appdata").string());
    FPrograms.emplace_back();
    auto& p = FPrograms.back();
    p.Start({(FRoot / folder / program).string()}, env, (FRoot / (program + ".log")).string());
    p.Release();
    return p;
  }
  // SIGTERM; the exit code.
  int Stop(lmr::testing::TGatedProcess& p) {
    const int code = p.Stop(SIGTERM);
    FPrograms.remove_if([&](const lmr::testing::TGatedProcess& q) { return &q == &p; });
    return code;
  }
  std::string Log(const std::string& program) { return ReadText(FRoot / (program + ".log")); }
  // The end of a program's log, for failure messages.
  std::string Tail(const std::string& program) { return "\n--- " + program + ":\n" + LastChars(Log(program), 8000); }
  bool Logged(const std::string& program, const std::string& text, int seconds) {
    return WaitUntil([&] { return Log(program).find(text) != std::string::npos; }, seconds);
  }
  int Count(const std::string& where) {
    return Sql(FLogDB, "SELECT count(*) FROM log_dex_events WHERE " + where)[0][0].as<int>();
  }

  void SetEndpoint(const std::string& name, const std::string& value) {
    ASSERT_EQ(FInstall.SetEndpoint(name, value), 1u) << name;
  }
  void SetServer(const std::string& name, const std::string& value) {
    ASSERT_EQ(FInstall.SetServer(name, value), 1u) << name;
  }
  // The same settings for the configuration database (the intake service hands them to the hub)
  // and, for the agents' first start, their own settings file; the hub's settings text.
  std::string Settings(const std::map<std::string, std::string>& endpoint) {
    for (const auto& [name, value] : endpoint) SetEndpoint(name, value);
    const std::string json = EndpointJSON(endpoint, "{\"LmrHubDebugEnabled\":true,\"LmrHubDebugReportingLevel\":1");
    std::ofstream(FRoot / "agent" / "EndpointConfig.json") << json;
    return json;
  }

  std::unique_ptr<THubForwarder> FForwarder;
  std::unique_ptr<THubMaintenance> FMaintenance;
  std::thread FTimers;
  std::atomic<bool> FTimersStop{false};
  TServerInstall FInstall;
  std::string FConfigDB, FLogDB;
  std::filesystem::path FRoot;
  std::list<lmr::testing::TGatedProcess> FPrograms;
};

}  // namespace lmr::e2e
