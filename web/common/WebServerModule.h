#pragma once
// The web server module of the web applications: routes, static files from www/ beside the program,
// JSON in and out, downloads, browser sessions (cookie, lock, idle time-out) and TLS.
//
// A page is one view-model route plus one ES module under www/pages/:
//   server.AddPage({"tabX", "Caption", "<outer tab id or empty>", "pages/X.js"});
//   server.AddGet("/api/page/tabX", [](TWebContext& c) { return json{...}; });      // view model
//   server.AddPost("/api/page/tabX/Refresh", [](TWebContext& c) { ...; return json{...}; });  // actions
// and www/pages/X.js: export default { async init(ctx) {}, show(ctx) {}, hide(ctx) {} }.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "Clock.h"
#include "Platform.h"
#include "HttpServer.h"
#include "MainModule.h"
#include "ServerSSLSettings.h"

namespace lmr {

struct TWebServerSettings {
  uint16_t Port = 8096;
  std::string BindAddress = "0.0.0.0";
  std::string Title = "Lumarel (Lmr) - DEX Workbench";
  std::string MainCaption = "Lumarel - DEX Workbench";
  std::string LogonCaption = "Lumarel (Lmr) - DEX Workbench - Logon";
  std::string TraceProgramName = "LmrWorkbench";
  std::string AppFolder;     // program folder with trailing separator; www/ and temp/ are below it
  std::string ComputerName;  // for the certificate path rule
  std::string AppVerNo;      // version and copyright of the About box
  std::string AppCopyright;
  std::string FrameModule;   // optional ES module under www/ that decorates the main frame
  std::string Background;       // CSS colours of the page behind the main frame and the logon form;
  std::string LogonBackground;  // empty: the style sheet's
  int64_t SessionTimeoutMs = 600000;
  // Logged-on sessions holding database connections (four each) at one time; a logon beyond is
  // refused until one ends. Sessions before logon hold none.
  int MaxDatabaseSessions = 8;
  // AppExePath defaults to AppFolder, Clock to the bundle's clock, Protector to the bundle's protector.
  TMainModuleEnv ModuleEnv;
  // The program's platform bundle, filled in main(); the server needs its clock.
  platform::TPlatform Platform;
};

// A browser session: the session module, its lock and its idle bookkeeping.
class TWebSession {
public:
  // dbSessions: the server's count of sessions holding connections, kept by the session.
  TWebSession(std::string id, TMainModuleEnv env, int64_t nowTick, std::shared_ptr<std::atomic<int>> dbSessions);
  ~TWebSession();
  const std::string& Id() const { return FId; }
  // A new identifier (at logon); the caller holds the session lock and re-files the session.
  void Rekey(std::string id) { FId = std::move(id); }
  bool Opened() const { return FOpened; }
  // Blocks until the module is created or ms passed; true when created.
  bool WaitOpened(int64_t ms);
  TUniMainModule& Module() { return *FModule; }
  // Opens the module's connections when a slot is free (session lock held); false when none is.
  bool OpenConnections(int maxSessions);
  void CloseConnections();
  std::mutex& Lock() { return FLock; }
  // Page state kept for the session's pages, by key.
  nlohmann::json& PageState(const std::string& key) { return FPageState[key]; }

  std::atomic<int64_t> LastUsedTick{0};

private:
  std::string FId;
  std::unique_ptr<TUniMainModule> FModule;
  std::mutex FLock;
  std::map<std::string, nlohmann::json> FPageState;
  std::atomic<bool> FCancel{false};
  std::atomic<bool> FOpened{false};
  std::mutex FOpenMutex;
  std::condition_variable FOpenDone;
  std::thread FOpener;
  std::shared_ptr<std::atomic<int>> FDBSessions;
  bool FHoldsDBSlot = false;
};

// What a route handler sees. The session lock is held while the handler runs.
struct TWebContext {
  const platform::THttpRequest& Request;
  TWebSession* Session;       // null for routes that need none
  const nlohmann::json& Body; // parsed JSON body of a POST (null otherwise)
  std::string NewSessionCookie = {};  // set by the logon: the renewed session's cookie header
  TUniMainModule& Module() const { return Session->Module(); }
};

// Thrown by handlers for a clear refusal: status and message go to the browser as {"error": message}.
struct TWebError : std::runtime_error {
  TWebError(int status, const std::string& message) : std::runtime_error(message), Status(status) {}
  int Status;
};

struct TWebDownload {
  std::string FileName;     // offered to the browser
  std::string ContentType;  // e.g. "text/csv"
  std::string TempFile;     // built by the handler; sent and removed
};

using TJsonRoute = std::function<nlohmann::json(TWebContext&)>;
using TDownloadRoute = std::function<void(TWebContext&, TWebDownload&)>;

enum class TRouteAccess { Public, Session, LoggedOn, Super };

// One page or inner page of the main frame: its tab, the view-model endpoint and the browser module.
struct TWebPage {
  std::string Id;       // e.g. "tabLmrOverviewDashboard"
  std::string Caption;
  std::string Parent;   // id of the outer page for inner pages, else ""
  std::string Module;   // ES module under www/, e.g. "pages/overview.js"; "" for a plain container
  // Super: the page (and its inner pages) is left out of other users' frames, and every route
  // under /api/page/<Id> is refused to them.
  TRouteAccess Access = TRouteAccess::LoggedOn;
};

struct TWebMenuItem {
  std::string Menu;     // "&File"
  std::string Id;       // action name, e.g. "About"
  std::string Caption;  // "&About"
  std::string Module;   // dialog or page module to open, or "" for a server action (POST /api/menu/<Id>)
};

class TUniServerModule {
public:
  explicit TUniServerModule(TWebServerSettings settings);
  ~TUniServerModule();
  TUniServerModule(const TUniServerModule&) = delete;
  TUniServerModule& operator=(const TUniServerModule&) = delete;

  // Routes under /api/. GET returns JSON; POST takes and returns JSON (Origin must be ours).
  void AddGet(const std::string& path, TJsonRoute route, TRouteAccess access = TRouteAccess::LoggedOn);
  void AddPost(const std::string& path, TJsonRoute route, TRouteAccess access = TRouteAccess::LoggedOn);
  void AddDownload(const std::string& path, TDownloadRoute route, TRouteAccess access = TRouteAccess::LoggedOn);
  void AddPage(TWebPage page);
  void AddMenuItem(TWebMenuItem item);
  // Called when a session logs on (after the logon check), under the session lock.
  void SetOnLogon(std::function<void(TWebSession&)> callback) { FOnLogon = std::move(callback); }
  // Adds a callback that runs after those set or added before it.
  void AddOnLogon(std::function<void(TWebSession&)> callback) {
    if (!FOnLogon) {
      FOnLogon = std::move(callback);
      return;
    }
    FOnLogon = [first = std::move(FOnLogon), next = std::move(callback)](TWebSession& s) {
      first(s);
      next(s);
    };
  }

  // Reads the settings file, decides SSL, starts listening. False with the reason otherwise.
  bool Start(std::string& error);
  void Stop();
  uint16_t Port() const;
  bool SSLEnabled() const { return FSSL.Enabled; }
  const TWebServerSettings& Settings() const { return FSettings; }

  // Frees sessions idle longer than the time-out (also run by the server's own sweeper).
  void SweepIdleSessions();
  size_t SessionCount();
  int DatabaseSessionCount() const { return FDBSessions->load(); }

  // The handler of the HTTP server (public for tests that drive it without sockets).
  void Handle(const platform::THttpRequest& req, platform::THttpResponse& resp);

private:
  struct TRoute {
    std::string Method;
    TJsonRoute Json;
    TDownloadRoute Download;
    TRouteAccess Access;
  };
  std::shared_ptr<TWebSession> FindSession(const platform::THttpRequest& req);
  std::shared_ptr<TWebSession> NewSession(platform::THttpResponse& resp, bool secure);
  // Files the session under a fresh identifier; returns the Set-Cookie value for it.
  std::string RenewSessionId(TWebSession& session, bool secure);
  void EndSession(const std::string& id, bool idle);
  void ServeStatic(const platform::THttpRequest& req, platform::THttpResponse& resp);
  void ServeRoute(const TRoute& route, const platform::THttpRequest& req, platform::THttpResponse& resp);
  void RegisterFrameRoutes();
  nlohmann::json SessionState(TWebSession* session, const std::string& cookieId);
  nlohmann::json FrameModel(TWebSession& session);
  std::string IdleText(int64_t utcMs) const;
  bool PageForSuperOnly(const std::string& path) const;

  TWebServerSettings FSettings;
  TServerSSLFiles FSSL;
  std::unique_ptr<platform::THttpServer> FServer;
  std::map<std::string, TRoute> FRoutes;  // "GET /api/..." -> route
  std::vector<TWebPage> FPages;
  std::vector<TWebMenuItem> FMenuItems;
  std::function<void(TWebSession&)> FOnLogon;

  std::shared_ptr<std::atomic<int>> FDBSessions = std::make_shared<std::atomic<int>>(0);
  std::mutex FSessionsMutex;
  std::map<std::string, std::shared_ptr<TWebSession>> FSessions;
  std::map<std::string, int64_t> FEndedIdle;  // idle-ended session id -> UTC ms of the time-out

  std::thread FSweeper;
  std::mutex FSweepMutex;
  std::condition_variable FSweepWake;
  bool FStopping = false;
};

// "Lumarel Lmr V" + version + " " + copyright, an empty line and the web address line.
std::string AboutText(const std::string& version, const std::string& copyright);
constexpr const char* kProductWebAddress = "https://www.lumarel.com";

}  // namespace lmr
