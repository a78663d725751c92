#include "LogindSessionSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace lmr::platform {

namespace {
constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";

std::atomic<int> gTermPipe{-1};

void OnSigterm(int) {
  int fd = gTermPipe.load();
  if (fd >= 0) {
    char byte = 1;
    ssize_t ignored = write(fd, &byte, 1);
    (void)ignored;
  }
}
}  // namespace

struct TLogindSessionSignals::TImpl {
  int Epoll = -1;
  int TermRead = -1, TermWrite = -1;
  struct sigaction OldTerm {};
  sd_bus* Bus = nullptr;
  sd_bus_slot* Slots[3] = {nullptr, nullptr, nullptr};
  std::string Source;
  std::vector<TSessionSignal> Pending;

  static int OnLock(sd_bus_message*, void* self, sd_bus_error*) {
    static_cast<TImpl*>(self)->Pending.push_back(TSessionSignal::Lock);
    return 0;
  }
  static int OnUnlock(sd_bus_message*, void* self, sd_bus_error*) {
    static_cast<TImpl*>(self)->Pending.push_back(TSessionSignal::Unlock);
    return 0;
  }
  static int OnPrepareForSleep(sd_bus_message* m, void* self, sd_bus_error*) {
    int sleeping = 0;
    if (sd_bus_message_read(m, "b", &sleeping) < 0) return 0;
    static_cast<TImpl*>(self)->Pending.push_back(sleeping ? TSessionSignal::Sleep
                                                          : TSessionSignal::Resume);
    return 0;
  }

  // Connects and subscribes; on failure returns the reason and leaves no bus.
  std::string ConnectLogind(const TOptions& options) {
    int r;
    if (options.BusAddress.empty()) {
      r = sd_bus_open_system(&Bus);
    } else {
      r = sd_bus_new(&Bus);
      if (r >= 0) r = sd_bus_set_address(Bus, options.BusAddress.c_str());
      if (r >= 0) r = sd_bus_set_bus_client(Bus, 1);
      if (r >= 0) r = sd_bus_start(Bus);
    }
    if (r < 0) return std::string("system bus: ") + strerror(-r);

    std::string sessionPath = options.SessionPath;
    if (sessionPath.empty()) {
      sd_bus_error error = SD_BUS_ERROR_NULL;
      sd_bus_message* reply = nullptr;
      r = sd_bus_call_method(Bus, kLogindName, kManagerPath, kManagerInterface, "GetSessionByPID",
                             &error, &reply, "u", static_cast<uint32_t>(getpid()));
      const char* path = nullptr;
      if (r >= 0) r = sd_bus_message_read(reply, "o", &path);
      if (r >= 0 && path) sessionPath = path;
      std::string why = error.message ? error.message : strerror(-r);
      sd_bus_error_free(&error);
      sd_bus_message_unref(reply);
      if (sessionPath.empty()) return "no logind session: " + why;
    }
    r = sd_bus_match_signal(Bus, &Slots[0], kLogindName, sessionPath.c_str(), kSessionInterface,
                            "Lock", OnLock, this);
    if (r >= 0)
      r = sd_bus_match_signal(Bus, &Slots[1], kLogindName, sessionPath.c_str(), kSessionInterface,
                              "Unlock", OnUnlock, this);
    if (r >= 0)
      r = sd_bus_match_signal(Bus, &Slots[2], kLogindName, kManagerPath, kManagerInterface,
                              "PrepareForSleep", OnPrepareForSleep, this);
    if (r < 0) return std::string("logind signals: ") + strerror(-r);
    Source = "logind " + sessionPath + " + SIGTERM";
    return {};
  }

  void DropBus() {
    for (auto*& slot : Slots) slot = sd_bus_slot_unref(slot);
    if (Bus) Bus = sd_bus_flush_close_unref(Bus);
  }
};

std::unique_ptr<TLogindSessionSignals> TLogindSessionSignals::Open(const TOptions& options) {
  auto impl = std::make_unique<TImpl>();
  impl->Epoll = epoll_create1(EPOLL_CLOEXEC);
  int fds[2];
  if (impl->Epoll < 0 || pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
  impl->TermRead = fds[0];
  impl->TermWrite = fds[1];
  gTermPipe = impl->TermWrite;
  struct sigaction sa {};
  sa.sa_handler = OnSigterm;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, &impl->OldTerm);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = impl->TermRead;
  epoll_ctl(impl->Epoll, EPOLL_CTL_ADD, impl->TermRead, &ev);

  std::string why = impl->ConnectLogind(options);
  if (!why.empty()) {
    impl->DropBus();
    impl->Source = "SIGTERM only (" + why + ")";
  } else {
    ev.data.fd = sd_bus_get_fd(impl->Bus);
    epoll_ctl(impl->Epoll, EPOLL_CTL_ADD, ev.data.fd, &ev);
  }
  return std::unique_ptr<TLogindSessionSignals>(new TLogindSessionSignals(std::move(impl)));
}

TLogindSessionSignals::TLogindSessionSignals(std::unique_ptr<TImpl> impl) : FImpl(std::move(impl)) {}

TLogindSessionSignals::~TLogindSessionSignals() {
  sigaction(SIGTERM, &FImpl->OldTerm, nullptr);
  gTermPipe = -1;
  FImpl->DropBus();
  close(FImpl->TermRead);
  close(FImpl->TermWrite);
  close(FImpl->Epoll);
}

std::string TLogindSessionSignals::SourceName() const { return FImpl->Source; }

int TLogindSessionSignals::WaitFd() const { return FImpl->Epoll; }

std::vector<TSessionSignal> TLogindSessionSignals::ReadPending() {
  char buf[64];
  bool term = false;
  while (read(FImpl->TermRead, buf, sizeof buf) > 0) term = true;
  if (FImpl->Bus) {
    while (sd_bus_process(FImpl->Bus, nullptr) > 0) {
    }
    sd_bus_flush(FImpl->Bus);
  }
  std::vector<TSessionSignal> out;
  out.swap(FImpl->Pending);
  if (term) out.push_back(TSessionSignal::EndSession);
  return out;
}

std::vector<TSessionSignal> TLogindSessionSignals::Wait(int timeoutMs) {
  auto out = ReadPending();
  if (!out.empty()) return out;
  epoll_event ev[4];
  int n;
  do {
    n = epoll_wait(FImpl->Epoll, ev, 4, timeoutMs);
  } while (n < 0 && errno == EINTR);
  if (n > 0) out = ReadPending();
  return out;
}

}  // namespace lmr::platform
