#pragma once
// The hub's platform over fakes (the port owner real by default: the kernel's socket table), its
// program and data folders below Root, the trace and event log kept in memory.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Debug.h"
#include "FakeClock.h"
#include "FakeInventorySource.h"
#include "FakeLogonSource.h"
#include "FakePerfSource.h"
#include "FakeProcessTable.h"
#include "FakeRegistry.h"
#include "FakeSessionManager.h"
#include "FakeSystemInfo.h"
#include "FakeVersionInfo.h"
#include "LmrhubSvc.h"
#include "MemorySinks.h"
#include "PortOwner.h"

namespace lmr::testing {

struct THubFakes {
  // Root with its "bin" and "data" folders (data is LMR_COMMON_APPDATA); the trace and event log
  // into memory, stamped by traceClock (the real clock when none).
  void MakeFolders(const std::filesystem::path& root, platform::IClock* traceClock) {
    Root = root;
    std::filesystem::remove_all(Root);
    std::filesystem::create_directories(Root / "bin");
    std::filesystem::create_directories(Root / "data");
    setenv("LMR_COMMON_APPDATA", (Root / "data").c_str(), 1);
    ResetDebugOutput();
    SetDebugEnvironment({traceClock, &Trace, &EventLog, nullptr});
  }
  THubPlatform Platform() {
    THubPlatform p;
    p.Clock = &Clock;
    p.SystemInfo = &System;
    p.Processes = &Processes;
    p.Sessions = &Sessions;
    p.Logons = &Logons;
    p.PortOwner = PortOwner;
    p.Registry = &Registry;
    p.Versions = &Versions;
    p.Inventory = &Inventory;
    p.Perf = &Perf;
    p.ExePath = (Root / "bin" / "Lmrhub").string();
    return p;
  }

  std::filesystem::path Root;
  platform::testing::TFakeClock Clock;
  platform::testing::TFakeSystemInfo System;
  platform::testing::TFakeProcessTable Processes;
  platform::testing::TFakeSessionManager Sessions;
  platform::testing::TFakeLogonSource Logons;
  platform::TProcPortOwner RealPortOwner;
  platform::IPortOwner* PortOwner = &RealPortOwner;
  platform::testing::TFakeRegistry Registry;
  platform::testing::TFakeVersionInfo Versions;
  platform::testing::TFakeInventorySource Inventory;
  platform::testing::TFakePerfSource Perf;
  platform::testing::TMemoryDebugSink Trace;
  platform::testing::TMemoryEventLogSink EventLog;
};

}  // namespace lmr::testing
