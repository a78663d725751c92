#include "ServerAddress.h"

#include <cctype>
#include <pqxx/pqxx>

#include "AdminSetupFiles.h"
#include "Clock.h"
#include "ConfigEndpoint.h"
#include "ConfigServer.h"
#include "ConfigValueConv.h"
#include "Debug.h"
#include "EndpointConfigFile.h"
#include "LmrLib.h"
#include "LmrServerJSONConfig.h"
#include "ServerNameCheck.h"

namespace lmr {
using namespace setup;

namespace {

// Plain file name of an uploaded file; any folder part of the client's name (either separator) is dropped.
bool BareUploadName(const std::string& clientName, std::string& name) {
  size_t start = 0;
  for (size_t i = 0; i <= clientName.size(); ++i) {
    if (i == clientName.size() || clientName[i] == '/' || clientName[i] == '\\') {
      if (clientName.compare(start, i - start, "..") == 0 && i - start == 2) return false;
      start = i + 1;
    }
  }
  size_t cut = clientName.find_last_of("/\\");
  name = cut == std::string::npos ? clientName : clientName.substr(cut + 1);
  if (name.empty() || name == "." || name == ".." || name[0] == '.') return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == ':') return false;
  return true;
}

}  // namespace

TWebServiceAddressFields SplitWebServiceURL(const std::string& url) {
  TWebServiceAddressFields f;
  std::string rest = url;
  size_t sep = rest.find("://");
  std::string scheme;
  if (sep != std::string::npos) {
    scheme = rest.substr(0, sep);
    rest = rest.substr(sep + 3);
  }
  f.Protocol = text::SameText(scheme, "https") ? "https://" : "http://";
  size_t slash = rest.find('/');
  if (slash != std::string::npos) rest = rest.substr(0, slash);
  std::string port;
  if (!rest.empty() && rest[0] == '[') {
    size_t close = rest.find(']');
    f.Server = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    if (close != std::string::npos && close + 1 < rest.size() && rest[close + 1] == ':') port = rest.substr(close + 2);
  } else {
    size_t colon = rest.rfind(':');
    f.Server = colon == std::string::npos ? rest : rest.substr(0, colon);
    if (colon != std::string::npos) port = rest.substr(colon + 1);
  }
  int32_t n = 0;
  if (!port.empty() && configvalue::TryStrToInt32(port, n)) f.Port = std::to_string(n);
  return f;
}

bool ComposeWebServiceURL(const TWebServiceAddressFields& fields, std::string& url, std::string& error) {
  error.clear();
  if (fields.Protocol != "http://" && fields.Protocol != "https://") {
    error = "Invalid URL Protocol: " + fields.Protocol;
    return false;
  }
  if (!IsValidServerName(fields.Server)) {
    error = "Invalid Lmr Server or IP Address: " + fields.Server;
    return false;
  }
  int32_t port = 0;
  bool digits = !fields.Port.empty() && fields.Port.size() <= 5;
  for (char c : fields.Port) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  if (!digits || !configvalue::TryStrToInt32(fields.Port, port) || port < 1 || port > 65535) {
    error = "Invalid Port No: " + fields.Port;
    return false;
  }
  const bool v6 = fields.Server.find(':') != std::string::npos;
  url = fields.Protocol + (v6 ? "[" + fields.Server + "]" : fields.Server) + ":" + std::to_string(port);
  return true;
}

std::string ResolveSSLFilePath(const std::string& programFolder, const std::string& configured) {
  if (configured.empty() || configured.find('/') != std::string::npos) return configured;
  return JoinPath(programFolder, configured);
}

std::string VerifyWebServiceURLAndSSLFiles(const std::string& protocol, const TLmrServerJSONConfig& settings,
                                           const std::string& programFolder, TSSLFilePaths& paths) {
  if (!text::SameText(protocol, "https://")) return "";
  paths.CertFilePath = ResolveSSLFilePath(programFolder, settings.FSSLCertFilePath);
  paths.KeyFilePath = ResolveSSLFilePath(programFolder, settings.FSSLKeyFilePath);
  paths.CertExists = FileExists(paths.CertFilePath);
  paths.KeyExists = FileExists(paths.KeyFilePath);
  if (paths.CertExists && paths.KeyExists) return "";
  return std::string("SSL (HTTPS://) for the Lmr WebService and the Lmr Admin App needs an SSL certificate file (.cer) "
                     "and an SSL key file (.key). Upload them with the buttons \"Upload SSL Certificate File (.cer)\" "
                     "and \"Upload SSL Key File (.key)\".") +
         kCRLF + kCRLF +
         "Self-certified SSL certifcates, suitable for Lmr LAN deployments, can be created using utilities such as "
         "SSLBuddy. " +
         kCRLF + kCRLF +
         "For WAN deployments a SSL certficate issued by a Certificate Authority, such as Versign or Comodo, is "
         "recommended." +
         kCRLF + kCRLF;
}

std::string VerifySSLForTheLmrAdminApp(bool sslEnabled, int sslPort) {
  if (sslEnabled) return "SSL (HTTPS://) for the LMR Admin App is enabled on port: " + std::to_string(sslPort);
  return "SSL (HTTPS://) for the LMR Admin App is not enabled.";
}

bool StoreUploadedSSLFile(TSSLFileKind kind, const std::string& programFolder, const std::string& clientFileName,
                          const std::string& bytes, TLmrServerJSONConfig& settings, std::string& storedName,
                          std::string& message, std::string& error) {
  message.clear();
  error.clear();
  const char* ext = kind == TSSLFileKind::Certificate ? ".cer" : ".key";
  std::string name;
  if (!BareUploadName(clientFileName, name)) {
    error = "Invalid file name: " + clientFileName;
    return false;
  }
  if (!text::EndsText(ext, name) || name.size() == 4) {
    error = std::string(kind == TSSLFileKind::Certificate ? "The SSL certificate file must be a " : "The SSL key file must be a ") +
            ext + " file: " + name;
    return false;
  }
  if (bytes.empty()) {
    error = "The uploaded file " + name + " is empty";
    return false;
  }
  try {
    const std::string target = JoinPath(programFolder, name);
    if (!WriteFileWhole(target, bytes, kind == TSSLFileKind::Key ? 0600 : 0644, error)) return false;
    if (kind == TSSLFileKind::Certificate) settings.FSSLCertFilePath = name;
    else settings.FSSLKeyFilePath = name;
    std::string saveError;
    if (!settings.SaveToFile("", saveError)) {
      error = saveError;
      return false;
    }
    storedName = name;
    message = "File " + name + " uploaded to " + target;
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    ReportException(kind == TSSLFileKind::Certificate ? "TMainForm.UniFileUploadSSLCertFileCompleted"
                                                      : "TMainForm.UniFileUploadSSLKeyFileCompleted",
                    e);
    return false;
  }
}

bool UpdateWebServiceURLInEndpointConfigs(pqxx::connection_base& configConn, const std::string& serverSidePath,
                                          const std::string& lanFolder, const std::string& wanFolder,
                                          bool onlyWhenChanged, std::string& error) {
  error.clear();
  const std::string json = RenderEndpointConfigJSON(configConn, error);
  if (json.empty()) return false;
  auto same = [&](const std::string& path) {
    std::string current;
    return onlyWhenChanged && ReadFileBytes(path, current) && current == json;
  };
  if (!same(serverSidePath) && !WriteEndpointConfigFile(serverSidePath, json, error)) return false;
  for (const std::string& folder : {lanFolder, wanFolder}) {
    if (folder.empty()) continue;
    const std::string path = JoinPath(folder, "EndpointConfig.json");
    std::string copyError;
    if (!same(path) && !WriteEndpointConfigFile(path, json, copyError))
      ReportFailure("UpdateWebServiceURLInEndpointConfig", copyError);
  }
  return true;
}

bool PublishEndpointConfigChangesToEndpoints(pqxx::connection_base& configConn, TConfigServer& configServer,
                                             const platform::IClock& clock, const std::string& serverSidePath,
                                             const std::string& lanFolder, const std::string& wanFolder,
                                             std::string& message) {
  std::string error;
  if (!UpdateWebServiceURLInEndpointConfigs(configConn, serverSidePath, lanFolder, wanFolder, false, error)) {
    ReportFailure("PublishEndpointConfigChangesToEndpoints", error);
    message = "PublishEndpointConfigChangesToEndpoints Error: " + error;
    return false;
  }
  try {
    if (!configServer.FindProperty("EndpointConfigLastPublishedTimestamp")) configServer.Refresh();
    configServer.SetPropertyAsString("EndpointConfigLastPublishedTimestamp", std::to_string(clock.NowUtcMs()));
  } catch (const std::exception& e) {
    ReportException("PublishEndpointConfigChangesToEndpoints", e);
    message = std::string("PublishEndpointConfigChangesToEndpoints Error: ") + e.what();
    return false;
  }
  message = std::string("The flag to publish the latest endpoint config to Lmr endpoints by the Lmr Web Service has "
                        "been set.") +
            kCRLF + "The Lmr endpoints will collect the latest endpoint config when they next contact the Lmr server.";
  return true;
}

std::string LoadWebServiceURL(pqxx::connection_base& configConn) {
  TConfigEndpoint endpoint(configConn);
  return endpoint.GetPropertyAsString("LmrWebServiceURL");
}

bool SaveWebServiceURL(pqxx::connection_base& configConn, const std::string& url, bool onlyWhenChanged, bool& changed,
                       std::string& error) {
  changed = false;
  error.clear();
  try {
    TConfigEndpoint endpoint(configConn);
    if (onlyWhenChanged && endpoint.GetPropertyAsString("LmrWebServiceURL") == url) return true;
    if (!endpoint.SetPropertyAsString("LmrWebServiceURL", url)) {
      error = "config_endpoint has no LmrWebServiceURL row";
      return false;
    }
    changed = true;
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    WriteErrorOrDiagnosticEntry("SetConfigEndPointProperty: LmrWebServiceURL=" + url + "  Error: " + error, etError, 1);
    return false;
  }
}

std::string LANShareNameField(const std::string& server) { return "\\\\" + server + "\\" + "Lmr-Agent-LAN-Dist"; }

}  // namespace lmr
