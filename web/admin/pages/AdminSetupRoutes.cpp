#include "AdminSetupRoutes.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

#include "AgentDistribution.h"
#include "Clock.h"
#include "ConfigServer.h"
#include "ConfigValidationReport.h"
#include "Debug.h"
#include "LmrConfigDatabaseHandler.h"
#include "LmrDateConvLib.h"
#include "LmrLogDatabaseHandler.h"
#include "LmrServerJSONConfig.h"
#include "ProcessTable.h"
#include "RawDEXEventViewer.h"
#include "Registry.h"
#include "ServerAddress.h"
#include "ServiceControl.h"
#include "ServiceFlags.h"
#include "ServiceRestart.h"
#include "ShareTable.h"
#include "SpecialFolders.h"
#include "WebServerModule.h"

namespace lmr {
using json = nlohmann::json;
using namespace setup;

namespace {

constexpr size_t kMaxSSLFileBytes = 1024 * 1024;

std::string Str(const json& body, const char* key) {
  auto it = body.find(key);
  return (it != body.end() && it->is_string()) ? it->get<std::string>() : std::string();
}
bool Flag(const json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

bool DecodeBase64(const std::string& text, std::string& bytes) {
  if (text.size() % 4 != 0) return false;
  bytes.assign(text.size() / 4 * 3, '\0');
  if (text.empty()) return true;
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return false;
  size_t pad = 0;
  if (text[text.size() - 1] == '=') ++pad;
  if (text[text.size() - 2] == '=') ++pad;
  bytes.resize(static_cast<size_t>(n) - pad);
  return true;
}

// "yyyy-mm-dd" (and an optional "Thh:mm") of a date picker.
TDateTime ParsePickedDate(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d", &y, &mo, &d, &h, &mi) < 3 || mo < 1 || mo > 12 || d < 1 ||
      d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59)
    throw TWebError(400, "Invalid date: " + text);
  return EncodeDateTime(y, mo, d, h, mi);
}

TOneShotRequest ParseRequest(const std::string& name) {
  if (name == "RecalcAlerts") return TOneShotRequest::RecalcAlerts;
  if (name == "RecalcSummaries") return TOneShotRequest::RecalcSummaries;
  if (name == "ResendEmails") return TOneShotRequest::ResendEmails;
  if (name == "RecreateReports") return TOneShotRequest::RecreateReports;
  throw TWebError(400, "Unknown request: " + name);
}

// The set-up page's state of one session.
struct TSetupState {
  TAdminSetupPaths Paths;
  std::unique_ptr<TAgentDistribution> Distribution;
  std::string Server;
  std::string Protocol;
};

class TSetupRoutes {
public:
  explicit TSetupRoutes(const TAdminSetupEnv& env) : FEnv(env) {}

  TAdminSetupPaths PathsOf(TUniMainModule& m) const {
    TAdminSetupPaths p = TAdminSetupPaths::ForThisMachine(m.FAppExePath);
    if (!FEnv.ServerDataFolder.empty()) p.ServerDataFolder = FEnv.ServerDataFolder;
    if (!FEnv.LocalAppDataFolder.empty()) p.LocalAppDataFolder = FEnv.LocalAppDataFolder;
    if (!FEnv.AgentInstallFolder.empty()) p.AgentInstallFolder = FEnv.AgentInstallFolder;
    return p;
  }

  // The session's fields; loaded on first use, which stands for the main form's start-up.
  json& Fields(TWebSession& session, std::string& startupText) {
    json& s = session.PageState("adminSetup");
    if (s.is_null() || !s.contains("server")) {
      TUniMainModule& m = session.Module();
      const TAdminSetupPaths paths = PathsOf(m);
      std::error_code ec;
      std::filesystem::create_directories(paths.ServerDataFolder, ec);
      TAgentDistribution dist(*FEnv.Registry, paths.ProgramFolder);
      dist.LoadFoldersFromRegistry();
      if (!dist.FLmrAgentLANDistPathFromRegistry.empty() && !FolderExists(dist.FLmrAgentLANDistPathFromRegistry))
        startupText = "The agent software folder cannot be found. Please try reinstalling the Lmr server software.";
      const TWebServiceAddressFields f = SplitWebServiceURL(LoadWebServiceURL(m.LmrConfigDBConnRW.Conn()));
      s = json{{"protocol", f.Protocol}, {"server", f.Server}, {"port", f.Port},
               {"lanFolder", dist.FLmrAgentLANDistPathFromRegistry},
               {"wanFolder", dist.FLmrAgentWANDistPathFromRegistry}};
      // Start-up: the same update as the button, writing only what changed.
      std::string text;
      Update(session, s, true, text);
      if (!startupText.empty()) text = startupText + "\r\n\r\n" + text;
      startupText = text;
    }
    return s;
  }

  // UpdateWebServiceURL: SSL check, address saved, scripts and endpoint files written.
  bool Update(TWebSession& session, json& s, bool onlyWhenChanged, std::string& text) {
    TUniMainModule& m = session.Module();
    const TAdminSetupPaths paths = PathsOf(m);
    TSSLFilePaths ssl;
    const std::string check =
        VerifyWebServiceURLAndSSLFiles(s["protocol"], *m.FLmrServerJSONConfig, paths.ProgramFolder, ssl);
    if (!check.empty()) text += check + "\r\n\r\n";
    std::string url, error;
    if (!ComposeWebServiceURL({s["protocol"], s["server"], s["port"]}, url, error)) {
      text += error;
      return false;
    }
    bool changed = false;
    if (!SaveWebServiceURL(m.LmrConfigDBConnRW.Conn(), url, onlyWhenChanged, changed, error)) {
      text += "TMainForm.SaveLmrWebServiceURLAndAgentFolderFields Error: " + error;
      return false;
    }
    TAgentDistribution dist(*FEnv.Registry, paths.ProgramFolder);
    dist.LoadFoldersFromRegistry();
    if (!dist.CreateLmrAgentDistributionFoldersAndFiles(s["server"], onlyWhenChanged, error)) text += error + "\r\n\r\n";
    if (!UpdateWebServiceURLInEndpointConfigs(m.LmrConfigDBConnRW.Conn(),
                                              JoinPath(paths.ServerDataFolder, "EndpointConfigServerSide.json"),
                                              dist.FLmrAgentLANDistPathFromRegistry,
                                              dist.FLmrAgentWANDistPathFromRegistry, onlyWhenChanged, error)) {
      text += "UpdateWebServiceURLInEndpointConfigs Error: " + error;
      return false;
    }
    return true;
  }

  json Model(TWebContext& c) {
    std::string startup;
    json& s = Fields(*c.Session, startup);
    TUniMainModule& m = c.Module();
    const std::string server = s["server"];
    return json{{"protocol", s["protocol"]},
                {"server", server},
                {"port", s["port"]},
                {"sslCertFile", m.FLmrServerJSONConfig->FSSLCertFilePath},
                {"sslKeyFile", m.FLmrServerJSONConfig->FSSLKeyFilePath},
                {"lanShare", LANShareNameField(server)},
                {"lanFolder", s["lanFolder"]},
                {"wanFolder", s["wanFolder"]},
                {"startupMessage", startup}};
  }

  json UpdateWebServiceURL(TWebContext& c) {
    std::string startup;
    json& s = Fields(*c.Session, startup);
    json next = s;
    next["protocol"] = Str(c.Body, "protocol");
    next["server"] = Str(c.Body, "server");
    next["port"] = Str(c.Body, "port");
    std::string url, error;
    if (!ComposeWebServiceURL({next["protocol"], next["server"], next["port"]}, url, error))
      return json{{"ok", false}, {"message", error}};
    std::string text;
    const bool ok = Update(*c.Session, next, false, text);
    if (ok) s = next;
    if (!ok && text.empty()) text = "The Lmr WebService URL was not updated.";
    return json{{"ok", ok}, {"message", text}, {"lanShare", LANShareNameField(s["server"])}};
  }

  json Upload(TWebContext& c) {
    const std::string kind = Str(c.Body, "kind");
    if (kind != "cer" && kind != "key") throw TWebError(400, "Unknown file kind: " + kind);
    std::string bytes;
    if (!DecodeBase64(Str(c.Body, "data"), bytes)) throw TWebError(400, "Upload Error");
    if (bytes.size() > kMaxSSLFileBytes) return json{{"ok", false}, {"message", "File is bigger than maximum allowed size"}};
    TUniMainModule& m = c.Module();
    std::string stored, message, error;
    const bool ok = StoreUploadedSSLFile(kind == "cer" ? TSSLFileKind::Certificate : TSSLFileKind::Key,
                                         m.FAppExePath, Str(c.Body, "name"), bytes, *m.FLmrServerJSONConfig, stored,
                                         message, error);
    return json{{"ok", ok}, {"message", ok ? message : error}, {"fileName", stored}};
  }

  void DownloadKit(TWebContext& c, TWebDownload& dl) {
    TUniMainModule& m = c.Module();
    TAgentDistribution dist(*FEnv.Registry, m.FAppExePath);
    dist.LoadFoldersFromRegistry();
    std::string error;
    if (!dist.BuildWANInstallationKit(dl.TempFile, error)) throw TWebError(409, error);
    dl.FileName = kWANKitFileName;
    dl.ContentType = "application/zip";
  }

  json Guide(TWebContext& c) {
    TAgentDistribution dist(*FEnv.Registry, c.Module().FAppExePath);
    dist.LoadFoldersFromRegistry();
    std::string text, error;
    if (!dist.ReadInstallationGuide(text, error)) throw TWebError(404, error);
    return json{{"title", "Lmr Agent Installation Guide"}, {"text", text}};
  }

  json Report(TWebContext& c) {
    std::string startup;
    json& s = Fields(*c.Session, startup);
    TUniMainModule& m = c.Module();
    const TAdminSetupPaths paths = PathsOf(m);
    TConfigValidationInput in;
    in.Server = s["server"];
    in.Protocol = s["protocol"];
    in.ProgramFolder = paths.ProgramFolder;
    in.Settings = m.FLmrServerJSONConfig.get();
    in.AdminAppSSLEnabled = FSSLEnabled;
    in.AdminAppSSLPort = FPort;
    in.WANFolder = s["wanFolder"];
    in.LANFolder = s["lanFolder"];
    in.AgentInstallFolder = paths.AgentInstallFolder;
    return json{{"title", kValidationReportTitle}, {"text", ServerConfigurationValidation(in, *FEnv.Shares)}};
  }

  json OneShot(TWebContext& c) {
    const TOneShotRequest request = ParseRequest(Str(c.Body, "request"));
    const TDateTime date = ParsePickedDate(Str(c.Body, "date"));
    if (!Flag(c.Body, "confirmed")) return json{{"confirm", OneShotConfirmationText(request, date)}};
    std::string message;
    const bool ok = SetOneShotRequest(*c.Module().FConfigServer, request, date, message);
    return json{{"ok", ok}, {"message", message}};
  }

  // The picker's preset of a one-shot request: the first logged event for the recalculations (now when
  // the log is empty), now for the others; "YYYY-MM-DDThh:mm".
  json OneShotPreset(TWebContext& c) {
    const TOneShotRequest request = ParseRequest(Str(c.Body, "request"));
    TDateTime date = 0;
    if (request == TOneShotRequest::RecalcAlerts || request == TOneShotRequest::RecalcSummaries)
      date = c.Module().FLmrLogDatabaseHandler->FindTheDateOfTheFirstUXEvent();
    if (date <= 0) date = ConvEpochTimeMilliToUTCDateTime(FEnv.Clock->NowUtcMs());
    int y, mo, d, h, mi, sec, ms;
    DecodeDateTime(date, y, mo, d, h, mi, sec, ms);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d", y, mo, d, h, mi);
    return json{{"date", text}};
  }

  json Publish(TWebContext& c) {
    if (!Flag(c.Body, "confirmed")) return json{{"confirm", kConfirmPublishText}};
    TUniMainModule& m = c.Module();
    const TAdminSetupPaths paths = PathsOf(m);
    TAgentDistribution dist(*FEnv.Registry, paths.ProgramFolder);
    dist.LoadFoldersFromRegistry();
    std::string message;
    const bool ok = PublishEndpointConfigChangesToEndpoints(
        m.LmrConfigDBConnRW.Conn(), *m.FConfigServer, *FEnv.Clock,
        JoinPath(paths.ServerDataFolder, "EndpointConfigServerSide.json"), dist.FLmrAgentLANDistPathFromRegistry,
        dist.FLmrAgentWANDistPathFromRegistry, message);
    return json{{"ok", ok}, {"message", message}};
  }

  const TAdminSetupEnv FEnv;
  bool FSSLEnabled = false;
  int FPort = 0;
};

}  // namespace

TAdminSetupEnv TAdminSetupEnv::From(const platform::TPlatform& platform) {
  TAdminSetupEnv env;
  env.Registry = platform.Registry;
  env.Services = platform.Services;
  env.Processes = platform.Processes;
  env.Shares = platform.Shares;
  env.Clock = platform.Clock;
  return env;
}

void RegisterAdminSetupRoutes(TUniServerModule& server, const TAdminSetupEnv& envIn) {
  // The routes keep their own copy of the environment.
  auto env = std::make_shared<TAdminSetupEnv>(envIn);
  auto routes = std::make_shared<TSetupRoutes>(envIn);
  TUniServerModule* srv = &server;
  auto withServer = [routes, srv]() {
    routes->FSSLEnabled = srv->SSLEnabled();
    routes->FPort = srv->Port();
  };
  // Main-form start: the address and the agent files are brought up to date (written only when they
  // changed); what needs the administrator's attention is shown once the frame is up.
  server.AddOnLogon([routes](TWebSession& session) {
    try {
      std::string text;
      routes->Fields(session, text);
      std::string collapsed;
      for (char ch : text) {
        if (ch == '\r' || ch == '\n') continue;
        if (ch == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
        collapsed += ch;
      }
      if (!collapsed.empty() && collapsed != " ") {
        std::string& shown = session.Module().FStartupMessage;
        shown += (shown.empty() ? "" : "\r\n\r\n") + text;
      }
    } catch (const std::exception& e) {
      ReportException("UniFormCreate", e);
    }
  });
  using A = TRouteAccess;
  server.AddGet("/api/setup/model", [routes](TWebContext& c) { return routes->Model(c); }, A::Super);
  server.AddPost("/api/setup/UpdateWebServiceURL", [routes](TWebContext& c) { return routes->UpdateWebServiceURL(c); },
                 A::Super);
  server.AddPost("/api/setup/UploadSSLFile", [routes](TWebContext& c) { return routes->Upload(c); }, A::Super);
  server.AddGet("/api/setup/ServerConfigurationFile",
                [](TWebContext& c) {
                  return json{{"title", "Lmr Primary Server Configuration File"},
                              {"text", c.Module().FLmrServerJSONConfig->ToFormattedJSON()}};
                },
                A::Super);
  server.AddDownload("/api/setup/DownloadWANKit",
                     [routes](TWebContext& c, TWebDownload& dl) { routes->DownloadKit(c, dl); }, A::Super);
  server.AddGet("/api/setup/InstallationGuide", [routes](TWebContext& c) { return routes->Guide(c); }, A::Super);
  server.AddPost("/api/setup/ChangePassword",
                 [](TWebContext& c) {
                   std::string message;
                   bool ok = ChangeLogonPassword(*c.Module().FLmrConfigDatabaseHandler, Str(c.Body, "user"),
                                                 Str(c.Body, "password"), message);
                   return json{{"ok", ok}, {"message", message}};
                 },
                 A::Super);
  server.AddPost("/api/setup/ResumeLogons",
                 [](TWebContext& c) {
                   std::string message;
                   bool ok = ResumeSuspendedLogons(*c.Module().FLmrConfigDatabaseHandler, Str(c.Body, "user"), message);
                   return json{{"ok", ok}, {"message", message}};
                 },
                 A::Super);
  server.AddPost("/api/setup/SaveDBPassword",
                 [](TWebContext& c) {
                   std::string message;
                   bool ok = SaveDatabasePassword(*c.Module().FLmrServerJSONConfig, Str(c.Body, "password"), message);
                   return json{{"ok", ok}, {"message", message}};
                 },
                 A::Super);
  server.AddPost("/api/setup/OneShotRequest", [routes](TWebContext& c) { return routes->OneShot(c); });
  server.AddPost("/api/setup/OneShotPreset", [routes](TWebContext& c) { return routes->OneShotPreset(c); });
  server.AddPost("/api/setup/SendTestEmail", [env](TWebContext& c) {
    const std::string to = Str(c.Body, "to");
    if (to.empty()) return json{{"ok", false}, {"message", "No recipient selected"}};
    std::string message;
    bool ok = SendTestEmail(*c.Module().FConfigServer, to, Str(c.Body, "cc"), message, env->Email);
    return json{{"ok", ok}, {"message", message}};
  });
  server.AddPost("/api/setup/PublishChangesToEndpoints", [routes](TWebContext& c) { return routes->Publish(c); });
  server.AddGet("/api/setup/ValidationReport", [routes, withServer](TWebContext& c) {
    withServer();
    return routes->Report(c);
  });
  server.AddPost("/api/menu/RestartLmrServices", [env](TWebContext& c) {
    return json{{"message", RestartLmrServices(*env->Services, *env->Processes, c.Module().FAppExePath)}};
  });
  RegisterRawDEXEventViewerRoutes(server);
  server.AddPost("/api/setup/ClearDataLogDatabase", [](TWebContext& c) {
    if (!Flag(c.Body, "confirmed")) return json{{"confirm", kReallyClearLogDatabaseText}};
    const bool ok = ClearDataLogDatabase(*c.Module().FLmrLogDatabaseHandler);
    return json{{"ok", ok}, {"message", ok ? "" : "The Lmr DataLog Database was not cleared."}};
  });
}

}  // namespace lmr
