#include <gtest/gtest.h>
#include <signal.h>
#include <systemd/sd-bus.h>

#include <chrono>

#include "LogindSessionSignals.h"
#include "TestDisplay.h"

using namespace lmr::platform;
using lmr::platform::testing::TSessionBus;

namespace {

constexpr const char* kSession = "/org/freedesktop/login1/session/_33";

// Plays logind on a private bus: owns its name and emits its signals.
class TFakeLogind {
public:
  bool Start(const std::string& address) {
    if (sd_bus_new(&FBus) < 0 || sd_bus_set_address(FBus, address.c_str()) < 0 ||
        sd_bus_set_bus_client(FBus, 1) < 0 || sd_bus_start(FBus) < 0)
      return false;
    return sd_bus_request_name(FBus, "org.freedesktop.login1", 0) >= 0;
  }
  ~TFakeLogind() { sd_bus_flush_close_unref(FBus); }
  void SessionSignal(const char* path, const char* member) {
    sd_bus_emit_signal(FBus, path, "org.freedesktop.login1.Session", member, "");
    sd_bus_flush(FBus);
  }
  void PrepareForSleep(bool sleeping) {
    sd_bus_emit_signal(FBus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                       "PrepareForSleep", "b", static_cast<int>(sleeping));
    sd_bus_flush(FBus);
  }

private:
  sd_bus* FBus = nullptr;
};

std::vector<TSessionSignal> Collect(ISessionSignals& signals, size_t count) {
  std::vector<TSessionSignal> all;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (all.size() < count && std::chrono::steady_clock::now() < deadline) {
    auto got = signals.Wait(100);
    all.insert(all.end(), got.begin(), got.end());
  }
  return all;
}

TEST(LogindSessionSignalsTest, ReportsLockUnlockSleepResumeOfOwnSession) {
  TSessionBus bus;
  std::string error;
  if (!bus.Start(error)) GTEST_SKIP() << "no D-Bus daemon: " << error;
  TFakeLogind logind;
  ASSERT_TRUE(logind.Start(bus.Address()));
  auto signals = TLogindSessionSignals::Open({bus.Address(), kSession});
  ASSERT_NE(signals, nullptr);
  EXPECT_EQ(signals->SourceName(), std::string("logind ") + kSession + " + SIGTERM");

  logind.SessionSignal("/org/freedesktop/login1/session/_34", "Lock");  // another session
  logind.SessionSignal(kSession, "Lock");
  logind.SessionSignal(kSession, "Unlock");
  logind.PrepareForSleep(true);
  logind.PrepareForSleep(false);
  EXPECT_EQ(Collect(*signals, 4),
            (std::vector<TSessionSignal>{TSessionSignal::Lock, TSessionSignal::Unlock,
                                         TSessionSignal::Sleep, TSessionSignal::Resume}));
  EXPECT_TRUE(signals->ReadPending().empty());

  raise(SIGTERM);
  EXPECT_EQ(Collect(*signals, 1), std::vector<TSessionSignal>{TSessionSignal::EndSession});
}

TEST(LogindSessionSignalsTest, WithoutLogindOnlySigtermIsWatched) {
  auto signals =
      TLogindSessionSignals::Open({"unix:path=/nonexistent/lmr-test-bus-socket", ""});
  ASSERT_NE(signals, nullptr);
  EXPECT_EQ(signals->SourceName().rfind("SIGTERM only (", 0), 0u) << signals->SourceName();
  EXPECT_TRUE(signals->Wait(10).empty());
  raise(SIGTERM);
  EXPECT_EQ(Collect(*signals, 1), std::vector<TSessionSignal>{TSessionSignal::EndSession});
}

TEST(SessionSignalNameTest, NamesEverySignal) {
  EXPECT_STREQ(SessionSignalName(TSessionSignal::Lock), "Lock");
  EXPECT_STREQ(SessionSignalName(TSessionSignal::Unlock), "Unlock");
  EXPECT_STREQ(SessionSignalName(TSessionSignal::Sleep), "Sleep");
  EXPECT_STREQ(SessionSignalName(TSessionSignal::Resume), "Resume");
  EXPECT_STREQ(SessionSignalName(TSessionSignal::EndSession), "EndSession");
}

}  // namespace
