#pragma once
#include <map>
#include <mutex>
#include <vector>

#include "SessionManager.h"

namespace lmr::platform::testing {

// Sessions and process-to-session assignments set by the test.
class TFakeSessionManager final : public ISessionManager {
public:
  // Adds a local X11 session with the usual fields filled and returns it; change fields of
  // the copy and hand it to Put to replace the session.
  TUserSession AddSession(uint32_t number, const std::string& user, uint32_t uid, int64_t logonTimeUtcMs,
                           TSessionState state = TSessionState::Active) {
    std::lock_guard<std::mutex> lock(FLock);
    TUserSession s;
    s.Number = number;
    s.Id = std::to_string(number);
    s.UserName = user;
    s.Uid = uid;
    s.Gid = uid;
    s.Seat = "seat0";
    s.Display = ":0";
    s.Tty = "tty" + std::to_string(number);
    s.Type = "x11";
    s.State = state;
    s.LogonTimeUtcMs = logonTimeUtcMs;
    FSessions.push_back(s);
    return s;
  }
  void Put(const TUserSession& session) {
    std::lock_guard<std::mutex> lock(FLock);
    for (auto& s : FSessions)
      if (s.Number == session.Number) {
        s = session;
        return;
      }
    FSessions.push_back(session);
  }
  void RemoveSession(uint32_t number) {
    std::lock_guard<std::mutex> lock(FLock);
    for (auto it = FSessions.begin(); it != FSessions.end();)
      it = it->Number == number ? FSessions.erase(it) : it + 1;
  }
  void SetState(uint32_t number, TSessionState state) {
    std::lock_guard<std::mutex> lock(FLock);
    for (auto& s : FSessions)
      if (s.Number == number) s.State = state;
  }
  void SetPidSession(int pid, uint32_t session) {
    std::lock_guard<std::mutex> lock(FLock);
    FPidSessions[pid] = session;
  }
  void ClearPid(int pid) {
    std::lock_guard<std::mutex> lock(FLock);
    FPidSessions.erase(pid);
  }

  std::string SourceName() const override { return FSource; }
  std::vector<TUserSession> UserSessions() const override {
    std::lock_guard<std::mutex> lock(FLock);
    ++FEnumerations;
    return FSessions;
  }
  uint32_t SessionOfPid(int pid) const override {
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FPidSessions.find(pid);
    return it == FPidSessions.end() ? 0 : it->second;
  }

  std::string FSource = "fake";
  mutable int FEnumerations = 0;

private:
  mutable std::mutex FLock;
  std::vector<TUserSession> FSessions;
  std::map<int, uint32_t> FPidSessions;
};

}  // namespace lmr::platform::testing
