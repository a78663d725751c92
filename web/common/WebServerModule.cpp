#include "WebServerModule.h"

#include <openssl/rand.h>
#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "ConfigServer.h"
#include "DBRoutinesLib.h"
#include "Debug.h"
#include "LmrConfigDatabaseHandler.h"
#include "LmrDateConvLib.h"
#include "LmrJSONLimits.h"
#include "LmrLibFiles.h"
#include "LmrServerJSONConfig.h"
#include "LogonForm.h"

namespace lmr {

using nlohmann::json;
using platform::THttpRequest;
using platform::THttpResponse;

namespace {

constexpr const char* kCookieName = "LmrSession";
constexpr const char* kConnectionError = "Connection Error";
constexpr const char* kAllSessionsInUse = "All database sessions are in use. Please try again later.";
// Scripts only from our own files; styles may be set by the grid and chart libraries and by
// stored report HTML; nothing may frame the applications but themselves.
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "font-src 'self' data:; connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'self'; "
    "frame-ancestors 'self'";

std::string SessionCookie(const std::string& id, bool secure) {
  return std::string(kCookieName) + "=" + id + "; Path=/; HttpOnly; SameSite=Strict" + (secure ? "; Secure" : "");
}

std::string RandomId() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) throw std::runtime_error("no random bytes");
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s += hex[c >> 4];
    s += hex[c & 15];
  }
  return s;
}

std::string CookieValue(const THttpRequest& req, const std::string& name) {
  for (const auto& [k, v] : req.Headers) {
    if (strcasecmp(k.c_str(), "Cookie") != 0) continue;
    std::stringstream ss(v);
    std::string part;
    while (std::getline(ss, part, ';')) {
      size_t a = part.find_first_not_of(' ');
      if (a == std::string::npos) continue;
      part = part.substr(a);
      if (part.compare(0, name.size() + 1, name + "=") == 0) return part.substr(name.size() + 1);
    }
  }
  return "";
}

bool ReadFile(const std::string& path, std::string& data) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::string error;
  return ReadFileWhole(path, data, error);
}

std::string ContentTypeOf(const std::string& path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"}, {".png", "image/png"}, {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"}, {".map", "application/json"}, {".woff2", "font/woff2"}};
  for (const auto& [ext, type] : kTypes) {
    const std::string e = ext;
    if (path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0) return type;
  }
  return "application/octet-stream";
}

void SendJson(THttpResponse& resp, int status, const json& body) {
  resp.Status = status;
  resp.ContentType = "application/json; charset=utf-8";
  resp.SetHeader("Cache-Control", "no-store");
  resp.Body = body.dump();
}

std::string SafeFileName(const std::string& name) {
  std::string s;
  for (char c : name)
    if (c != '"' && c != '\\' && c != '/' && static_cast<unsigned char>(c) >= 0x20) s += c;
  return s.empty() ? "download" : s;
}

}  // namespace

std::string AboutText(const std::string& version, const std::string& copyright) {
  return "Lumarel Lmr V" + version + " " + copyright + "\n\n" + kProductWebAddress;
}

// ---------------------------------------------------------------- sessions

TWebSession::TWebSession(std::string id, TMainModuleEnv env, int64_t nowTick,
                         std::shared_ptr<std::atomic<int>> dbSessions)
    : FId(std::move(id)), FDBSessions(std::move(dbSessions)) {
  LastUsedTick = nowTick;
  FModule = std::make_unique<TUniMainModule>(std::move(env));
  // Before logon the session only waits for the database; it opens no connection of its own.
  FOpener = std::thread([this] {
    if (FModule->WaitForDatabase(FCancel)) {
      std::lock_guard<std::mutex> g(FOpenMutex);
      FOpened = true;
    }
    FOpenDone.notify_all();
  });
}

TWebSession::~TWebSession() {
  FCancel = true;
  if (FOpener.joinable()) FOpener.join();
  CloseConnections();
}

bool TWebSession::OpenConnections(int maxSessions) {
  if (FHoldsDBSlot) return true;
  for (int n = FDBSessions->load();;) {
    if (n >= maxSessions) return false;
    if (FDBSessions->compare_exchange_weak(n, n + 1)) break;
  }
  FHoldsDBSlot = true;
  FModule->OpenConnections();
  return true;
}

void TWebSession::CloseConnections() {
  if (!FHoldsDBSlot) return;
  FModule->CloseConnections();
  FHoldsDBSlot = false;
  --*FDBSessions;
}

bool TWebSession::WaitOpened(int64_t ms) {
  std::unique_lock<std::mutex> lk(FOpenMutex);
  FOpenDone.wait_for(lk, std::chrono::milliseconds(ms), [this] { return FOpened.load(); });
  return FOpened;
}

// ---------------------------------------------------------------- server module

TUniServerModule::TUniServerModule(TWebServerSettings settings) : FSettings(std::move(settings)) {
  if (!FSettings.Platform.Clock) throw std::invalid_argument("TUniServerModule: no clock");
  // New browser sessions share one answer of the database server for a few seconds, so that many
  // of them do not each open a probing connection.
  {
    TDBAvailableCheck check = FSettings.ModuleEnv.CheckAvailable ? FSettings.ModuleEnv.CheckAvailable
                                                                 : TDBAvailableCheck(CheckPGDBAvailable);
    struct TLastAnswer {
      std::mutex Lock;
      bool Up = false;
      int64_t Tick = 0;
    };
    auto last = std::make_shared<TLastAnswer>();
    platform::IClock* clock = FSettings.Platform.Clock;
    FSettings.ModuleEnv.CheckAvailable = [check, last, clock](const TLmrServerJSONConfig& c, std::string& error) {
      {
        std::lock_guard<std::mutex> g(last->Lock);
        if (last->Up && clock->TickMs() - last->Tick < 5000) {
          error.clear();
          return;
        }
      }
      check(c, error);
      std::lock_guard<std::mutex> g(last->Lock);
      last->Up = error.empty();
      last->Tick = clock->TickMs();
    };
  }
  if (FSettings.ModuleEnv.AppExePath.empty()) FSettings.ModuleEnv.AppExePath = FSettings.AppFolder;
  if (!FSettings.ModuleEnv.Clock) FSettings.ModuleEnv.Clock = FSettings.Platform.Clock;
  if (!FSettings.ModuleEnv.Protector) FSettings.ModuleEnv.Protector = FSettings.Platform.Protector;
  RegisterFrameRoutes();
}

TUniServerModule::~TUniServerModule() { Stop(); }

void TUniServerModule::AddGet(const std::string& path, TJsonRoute route, TRouteAccess access) {
  FRoutes["GET " + path] = TRoute{"GET", std::move(route), nullptr, access};
}
void TUniServerModule::AddPost(const std::string& path, TJsonRoute route, TRouteAccess access) {
  FRoutes["POST " + path] = TRoute{"POST", std::move(route), nullptr, access};
}
void TUniServerModule::AddDownload(const std::string& path, TDownloadRoute route, TRouteAccess access) {
  FRoutes["GET " + path] = TRoute{"GET", nullptr, std::move(route), access};
}
void TUniServerModule::AddPage(TWebPage page) { FPages.push_back(std::move(page)); }
void TUniServerModule::AddMenuItem(TWebMenuItem item) { FMenuItems.push_back(std::move(item)); }

bool TUniServerModule::Start(std::string& error) {
  platform::THttpServerOptions o;
  o.BindAddress = FSettings.BindAddress;
  o.Port = FSettings.Port;
  try {
    // Certificate settings from ServerConfig.json; SSL is decided once.
    std::string text;
    if (ReadFile(FSettings.AppFolder + kServerConfigFileName, text)) {
      std::string certSetting, keySetting;
      try {
        CheckJSONLimits(text);
        const json j = json::parse(text);
        certSetting = j.value("SSLCertFilePath", "");
        keySetting = j.value("SSLKeyFilePath", "");
      } catch (const std::exception& e) {
        WriteErrorOrDiagnosticEntry("TUniServerModule.UniGUIServerModuleCreate: Loading Server Config JSON Warning: " +
                                        std::string(e.what()) + " Retrying...", etWarning, 1);
      }
      FSSL = DecideServerSSL(certSetting, keySetting, FSettings.AppFolder, FSettings.ComputerName);
      o.KeyPassPhrase = ReadSSLPasswordSetting(text);
    } else {
      WriteErrorOrDiagnosticEntry("TUniServerModule.UniGUIServerModuleCreate: Loading Server Config JSON Warning: "
                                  "cannot read " + FSettings.AppFolder + kServerConfigFileName + " Retrying...",
                                  etWarning, 1);
    }
  } catch (const std::exception& e) {
    ReportException("TUniServerModule.UniGUIServerModuleCreate", e);
    FSSL = TServerSSLFiles{};
  }
  o.UseTls = FSSL.Enabled;
  o.CertFile = FSSL.CertFile;
  o.KeyFile = FSSL.KeyFile;
  MakeFolder(FSettings.AppFolder + "temp", 0700);

  FServer = std::make_unique<platform::THttpServer>(
      o, [this](const THttpRequest& req, THttpResponse& resp) { Handle(req, resp); });
  FServer->SetErrorCallback([](const std::string& m) { ReportFailure("TUniServerModule", m); });
  if (!FServer->Start(error)) {
    FServer.reset();
    return false;
  }
  {
    std::lock_guard<std::mutex> g(FSweepMutex);
    FStopping = false;
  }
  FSweeper = std::thread([this] {
    const int64_t step = std::max<int64_t>(1000, std::min<int64_t>(30000, FSettings.SessionTimeoutMs / 4));
    std::unique_lock<std::mutex> lk(FSweepMutex);
    while (!FStopping) {
      FSweepWake.wait_for(lk, std::chrono::milliseconds(step), [this] { return FStopping; });
      if (FStopping) break;
      lk.unlock();
      SweepIdleSessions();
      lk.lock();
    }
  });
  return true;
}

void TUniServerModule::Stop() {
  {
    std::lock_guard<std::mutex> g(FSweepMutex);
    FStopping = true;
  }
  FSweepWake.notify_all();
  if (FSweeper.joinable()) FSweeper.join();
  if (FServer) FServer->Stop();
  FServer.reset();
  std::map<std::string, std::shared_ptr<TWebSession>> sessions;
  {
    std::lock_guard<std::mutex> g(FSessionsMutex);
    sessions.swap(FSessions);
  }
  sessions.clear();
}

uint16_t TUniServerModule::Port() const { return FServer ? FServer->Port() : 0; }

size_t TUniServerModule::SessionCount() {
  std::lock_guard<std::mutex> g(FSessionsMutex);
  return FSessions.size();
}

std::shared_ptr<TWebSession> TUniServerModule::FindSession(const THttpRequest& req) {
  const std::string id = CookieValue(req, kCookieName);
  if (id.empty()) return nullptr;
  std::lock_guard<std::mutex> g(FSessionsMutex);
  auto it = FSessions.find(id);
  return it == FSessions.end() ? nullptr : it->second;
}

std::shared_ptr<TWebSession> TUniServerModule::NewSession(THttpResponse& resp, bool secure) {
  auto s = std::make_shared<TWebSession>(RandomId(), FSettings.ModuleEnv, FSettings.Platform.Clock->TickMs(), FDBSessions);
  {
    std::lock_guard<std::mutex> g(FSessionsMutex);
    FSessions[s->Id()] = s;
  }
  resp.AddHeader("Set-Cookie", SessionCookie(s->Id(), secure));
  return s;
}

std::string TUniServerModule::RenewSessionId(TWebSession& session, bool secure) {
  const std::string id = RandomId();
  std::lock_guard<std::mutex> g(FSessionsMutex);
  auto it = FSessions.find(session.Id());
  if (it == FSessions.end()) return "";
  std::shared_ptr<TWebSession> s = it->second;
  FSessions.erase(it);
  s->Rekey(id);
  FSessions[id] = s;
  return SessionCookie(id, secure);
}

void TUniServerModule::EndSession(const std::string& id, bool idle) {
  std::shared_ptr<TWebSession> s;
  {
    std::lock_guard<std::mutex> g(FSessionsMutex);
    auto it = FSessions.find(id);
    if (it == FSessions.end()) return;
    s = it->second;
    FSessions.erase(it);
    if (idle) {
      if (FEndedIdle.size() > 1000) FEndedIdle.erase(FEndedIdle.begin());
      FEndedIdle[id] = FSettings.Platform.Clock->NowUtcMs();
    }
  }
  if (idle) s->Module().FSessionTimeoutFired = true;
  // The session is freed (connections closed) when the last request holding it ends.
}

void TUniServerModule::SweepIdleSessions() {
  const int64_t now = FSettings.Platform.Clock->TickMs();
  std::vector<std::string> idle;
  {
    std::lock_guard<std::mutex> g(FSessionsMutex);
    for (const auto& [id, s] : FSessions)
      if (now - s->LastUsedTick.load() >= FSettings.SessionTimeoutMs) idle.push_back(id);
  }
  for (const auto& id : idle) EndSession(id, true);
}

std::string TUniServerModule::IdleText(int64_t utcMs) const {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(UTCToLocalDateTime(ConvEpochTimeMilliToUTCDateTime(utcMs)), y, mo, d, h, mi, s, ms);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return std::string("Session Idle at: ") + buf;
}

// ---------------------------------------------------------------- request handling

void TUniServerModule::Handle(const THttpRequest& req, THttpResponse& resp) {
  resp.SetHeader("Content-Security-Policy", kContentSecurityPolicy);
  try {
    if (req.Path.rfind("/api/", 0) != 0) {
      if (req.Method != "GET" && req.Method != "HEAD") {
        resp.Status = 405;
        resp.AddHeader("Allow", "GET, HEAD");
        return;
      }
      ServeStatic(req, resp);
      return;
    }
    if (req.Method == "GET" && req.Path == "/api/session") {
      // Session state; opens a new session when the browser has none. peek=1 only looks.
      const std::string cookie = CookieValue(req, kCookieName);
      auto s = FindSession(req);
      if (s || req.QueryValue("peek") == "1") {
        SendJson(resp, 200, SessionState(s.get(), cookie));
        return;
      }
      const json ended = SessionState(nullptr, cookie);
      s = NewSession(resp, req.Secure);
      json state = SessionState(s.get(), "");
      if (ended.contains("idleText")) state["idleText"] = ended["idleText"];
      SendJson(resp, 200, state);
      return;
    }
    auto it = FRoutes.find(req.Method + " " + req.Path);
    if (it == FRoutes.end()) {
      SendJson(resp, 404, json{{"error", "Not found"}});
      return;
    }
    if (req.Method == "POST") {
      // State-changing requests only from our own pages.
      const std::string own = std::string(req.Secure ? "https://" : "http://") + req.Header("Host");
      if (req.Header("Origin") != own) {
        SendJson(resp, 403, json{{"error", "Forbidden"}});
        return;
      }
    }
    ServeRoute(it->second, req, resp);
  } catch (const std::exception& e) {
    ReportException("TUniServerModule.HandleRequest", e);
    SendJson(resp, 500, json{{"error", "Internal error"}});
  }
}

void TUniServerModule::ServeRoute(const TRoute& route, const THttpRequest& req, THttpResponse& resp) {
  json body;
  if (req.Method == "POST" && !req.Body.empty()) {
    const std::string limit = JSONLimitError(req.Body);
    if (!limit.empty()) {
      SendJson(resp, 400, json{{"error", limit}});
      return;
    }
    try {
      body = json::parse(req.Body);
    } catch (const std::exception&) {
      SendJson(resp, 400, json{{"error", "Invalid JSON"}});
      return;
    }
  }
  std::shared_ptr<TWebSession> session;
  if (route.Access != TRouteAccess::Public) {
    session = FindSession(req);
    if (!session) {
      SendJson(resp, 401, SessionState(nullptr, CookieValue(req, kCookieName)));
      return;
    }
    if (!session->Opened()) {
      SendJson(resp, 503, json{{"state", "waiting"}, {"message", kWaitingForDatabaseText}});
      return;
    }
  }
  std::unique_lock<std::mutex> lock;
  if (session) {
    lock = std::unique_lock<std::mutex>(session->Lock());
    session->LastUsedTick = FSettings.Platform.Clock->TickMs();
    const std::string& user = session->Module().FLogonUsername;
    if ((route.Access == TRouteAccess::LoggedOn && user.empty()) ||
        (route.Access == TRouteAccess::Super && user != "super")) {
      SendJson(resp, user.empty() ? 401 : 403,
               json{{"state", user.empty() ? "logon" : "ready"}, {"error", user.empty() ? "Not logged on" : "Forbidden"}});
      return;
    }
  }
  if (PageForSuperOnly(req.Path) && (!session || session->Module().FLogonUsername != "super")) {
    SendJson(resp, 403, json{{"error", "Forbidden"}});
    return;
  }
  TWebContext ctx{req, session.get(), body};
  try {
    if (route.Json) {
      SendJson(resp, 200, route.Json(ctx));
      if (!ctx.NewSessionCookie.empty()) resp.AddHeader("Set-Cookie", ctx.NewSessionCookie);
      return;
    }
    TWebDownload dl;
    dl.TempFile = FSettings.AppFolder + "temp/dl-" + RandomId();
    struct TRemove {
      std::string Path;
      ~TRemove() {
        std::error_code ec;
        std::filesystem::remove(Path, ec);
      }
    } remove{dl.TempFile};
    route.Download(ctx, dl);
    std::string data;
    if (!ReadFile(dl.TempFile, data)) throw std::runtime_error("download not built: " + dl.FileName);
    resp.Status = 200;
    resp.ContentType = dl.ContentType.empty() ? "application/octet-stream" : dl.ContentType;
    resp.AddHeader("Content-Disposition", "attachment; filename=\"" + SafeFileName(dl.FileName) + "\"");
    resp.SetHeader("Cache-Control", "no-store");
    resp.Body = std::move(data);
  } catch (const TWebError& e) {
    SendJson(resp, e.Status, json{{"error", e.what()}});
  }
}

void TUniServerModule::ServeStatic(const THttpRequest& req, THttpResponse& resp) {
  std::string path = req.Path == "/" ? "/index.html" : req.Path;
  if (path.find("..") != std::string::npos || path.find('\\') != std::string::npos ||
      path.find('\0') != std::string::npos || path.find("//") != std::string::npos) {
    resp.Status = 404;
    return;
  }
  std::string data;
  const std::string file = FSettings.AppFolder + "www" + path;
  if (!ReadFile(file, data)) {
    if (path != "/index.html") {
      resp.Status = 404;
      resp.ContentType = "text/plain; charset=utf-8";
      resp.Body = "Not found";
      return;
    }
    data = "<!DOCTYPE html><html><head><title>{{TITLE}}</title></head><body>{{TITLE}}</body></html>";
  }
  if (path == "/index.html") {
    for (size_t p; (p = data.find("{{TITLE}}")) != std::string::npos;) data.replace(p, 9, FSettings.Title);
  }
  resp.Status = 200;
  resp.ContentType = ContentTypeOf(path);
  resp.SetHeader("Cache-Control", "no-cache");
  resp.SetHeader("X-Content-Type-Options", "nosniff");
  if (req.Method != "HEAD") resp.Body = std::move(data);
}

// ---------------------------------------------------------------- frame routes

json TUniServerModule::SessionState(TWebSession* session, const std::string& cookieId) {
  json j{{"title", FSettings.Title}, {"logonCaption", FSettings.LogonCaption}, {"caption", FSettings.MainCaption},
         {"idleTimeoutMs", FSettings.SessionTimeoutMs}};
  if (!FSettings.Background.empty()) j["background"] = FSettings.Background;
  if (!FSettings.LogonBackground.empty()) j["logonBackground"] = FSettings.LogonBackground;
  if (!session) {
    j["state"] = "ended";
    std::lock_guard<std::mutex> g(FSessionsMutex);
    auto it = FEndedIdle.find(cookieId);
    if (it != FEndedIdle.end()) j["idleText"] = IdleText(it->second);
    return j;
  }
  if (!session->Opened()) {
    j["state"] = "waiting";
    j["message"] = kWaitingForDatabaseText;
    return j;
  }
  std::lock_guard<std::mutex> g(session->Lock());
  const std::string& user = session->Module().FLogonUsername;
  j["state"] = user.empty() ? "logon" : "ready";
  j["user"] = user;
  if (!session->Module().FStartupMessage.empty()) j["startupMessage"] = session->Module().FStartupMessage;
  return j;
}

void TUniServerModule::RegisterFrameRoutes() {
  AddPost("/api/logon", [this](TWebContext& c) -> json {
    TUniMainModule& m = c.Module();
    if (!m.FLogonUsername.empty()) return json{{"ok", true}, {"user", m.FLogonUsername}};
    // The session's connections are opened for the logon and kept only when it succeeds.
    if (!c.Session->OpenConnections(FSettings.MaxDatabaseSessions))
      return json{{"ok", false}, {"message", kAllSessionsInUse}};
    if (!m.FLmrConfigDatabaseHandler) {
      c.Session->CloseConnections();
      return json{{"ok", false}, {"message", kConnectionError}};
    }
    const TLogonResult r = LogonUser(*m.FLmrConfigDatabaseHandler, c.Body.value("username", ""),
                                     c.Body.value("password", ""), c.Request.PeerAddress, m.Clock());
    if (!r.Ok) {
      c.Session->CloseConnections();
      return json{{"ok", false}, {"message", r.Message}};
    }
    m.FLogonUsername = r.UserName;
    // The identifier known before logon is not the one that carries the logon.
    c.NewSessionCookie = RenewSessionId(*c.Session, c.Request.Secure);
    if (FOnLogon) FOnLogon(*c.Session);
    return json{{"ok", true}, {"user", r.UserName}};
  }, TRouteAccess::Session);
  AddPost("/api/logoff", [this](TWebContext& c) -> json {
    EndSession(c.Session->Id(), false);
    return json{{"ok", true}};
  }, TRouteAccess::Session);
  AddGet("/api/frame", [this](TWebContext& c) { return FrameModel(*c.Session); });
  AddPost("/api/menu/About", [this](TWebContext&) -> json {
    return json{{"message", AboutText(FSettings.AppVerNo, FSettings.AppCopyright)}};
  });
}

bool TUniServerModule::PageForSuperOnly(const std::string& path) const {
  static const std::string kPrefix = "/api/page/";
  if (path.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  const std::string id = path.substr(kPrefix.size(), path.find('/', kPrefix.size()) - kPrefix.size());
  for (const auto& p : FPages) {
    if (p.Id != id) continue;
    if (p.Access == TRouteAccess::Super) return true;
    for (const auto& outer : FPages)
      if (!p.Parent.empty() && outer.Id == p.Parent && outer.Access == TRouteAccess::Super) return true;
  }
  return false;
}

json TUniServerModule::FrameModel(TWebSession& session) {
  const bool super = session.Module().FLogonUsername == "super";
  json tabs = json::array();
  for (const auto& p : FPages) {
    if (!super && PageForSuperOnly("/api/page/" + p.Id)) continue;
    json t{{"id", p.Id}, {"caption", p.Caption}, {"module", p.Module}, {"pages", json::array()}};
    if (p.Parent.empty()) {
      tabs.push_back(t);
      continue;
    }
    for (auto& outer : tabs)
      if (outer["id"] == p.Parent) outer["pages"].push_back(t);
  }
  json menus = json::array();
  for (const auto& item : FMenuItems) {
    json* menu = nullptr;
    for (auto& m : menus)
      if (m["caption"] == item.Menu) menu = &m;
    if (!menu) {
      menus.push_back(json{{"caption", item.Menu}, {"items", json::array()}});
      menu = &menus.back();
    }
    (*menu)["items"].push_back(json{{"id", item.Id}, {"caption", item.Caption}, {"module", item.Module}});
  }
  json model{{"caption", FSettings.MainCaption}, {"user", session.Module().FLogonUsername},
             {"tabs", tabs}, {"menus", menus}, {"idleTimeoutMs", FSettings.SessionTimeoutMs}};
  if (!FSettings.Background.empty()) model["background"] = FSettings.Background;
  if (!FSettings.FrameModule.empty()) model["frameModule"] = FSettings.FrameModule;
  return model;
}

}  // namespace lmr
