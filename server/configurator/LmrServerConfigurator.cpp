#include "LmrServerConfigurator.h"

#include <filesystem>
#include <stdexcept>

#include "ConfigEndpoint.h"
#include "ConfigServer.h"
#include "ConfiguratorFiles.h"
#include "DBRoutinesLib.h"
#include "LmrLibFiles.h"
#include "LmrServerJSONConfig.h"
#include "ProcessMetrics.h"
#include "ServerNameCheck.h"

namespace lmr {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kPublicFileMode = 0644;
constexpr mode_t kPrivateKeyMode = 0600;

const char* const kUsageNames[] = {"LmrRootPath",     "LmrServerExternalURL", "LmrGrafanaExternalURL",
                                   "LmrGrafanaRootPath", "SSLCertFilename",   "SSLKeyFilename",
                                   "SSLCombinedCertFilename"};

std::string WithTrailingSeparator(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

std::string ErrorWithStack(const std::string& prefix, const std::exception& e) {
  return prefix + e.what() + "\r\n" + platform::CurrentCallStack();
}

// An SSL file named by a parameter: a plain name is looked up in the configuration assets folder.
struct TSSLFile {
  std::string Path;
  std::string Name;
  std::string Folder;
  bool Exists = false;
};

TSSLFile ResolveSSLFile(const std::string& param, const std::string& assetsFolder) {
  TSSLFile f;
  fs::path p(param);
  f.Name = p.filename().string();
  f.Folder = p.parent_path().string();
  if (f.Folder.empty()) {
    f.Folder = assetsFolder;
    f.Path = JoinPath(assetsFolder, f.Name);
  } else {
    f.Path = param;
  }
  std::error_code ec;
  f.Exists = !f.Name.empty() && f.Name != "." && f.Name != ".." && fs::is_regular_file(f.Path, ec);
  return f;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

}  // namespace

TLmrServerConfigurator::TLmrServerConfigurator(std::vector<std::string> params, const TConfiguratorEnvironment& env)
    : FParams(std::move(params)), FEnv(env) {}

TLmrServerConfigurator::~TLmrServerConfigurator() = default;

std::string TLmrServerConfigurator::UsageLine() {
  std::string line = "Usage: LmrServerConfigurator ";
  for (const char* name : kUsageNames) line += std::string("<") + name + "> ";
  return line;
}

void TLmrServerConfigurator::Print(const std::string& line) {
  if (FEnv.Out) *FEnv.Out << line << '\n' << std::flush;
}

std::string TLmrServerConfigurator::Param(size_t n) const { return n <= FParams.size() ? FParams[n - 1] : ""; }

int TLmrServerConfigurator::Run() {
  int exitCode = 1;
  try {
    InitializeApp();
    if (ValidateParameters() && OpenLmrDatabase() && CopySSLFiles() && UpdateServerURL() && CopyGrafanaConfigFiles() &&
        !FStepFailed) {
      Print("Program ended successfully.");
      exitCode = 0;
    }
  } catch (const std::exception& e) {
    FExceptionEscaped = true;
    Print(ErrorWithStack("LmrServerConfigurator: ", e));
  }
  return exitCode;
}

void TLmrServerConfigurator::InitializeApp() {
  try {
    FAppExePath = WithTrailingSeparator(FEnv.ProgramFolder);
    Print(" _AppExePath: " + FAppExePath);
    FLmrServerDataPath = WithTrailingSeparator(JoinPath(JoinPath(FEnv.CommonAppDataFolder, "Lumarel"), "LmrData"));
    FEndpointConfigJSONFileServersidePath = JoinPath(FLmrServerDataPath, "EndpointConfigServerSide.json");
    std::error_code ec;
    if (!fs::is_directory(FLmrServerDataPath, ec)) fs::create_directories(FLmrServerDataPath);
  } catch (const std::exception& e) {
    // The run goes on, but it cannot end as a success.
    FStepFailed = true;
    Print(ErrorWithStack("InitializeApp error: ", e));
  }
}

bool TLmrServerConfigurator::ValidateParameters() {
  try {
    if (FParams.empty()) {
      Print(UsageLine());
      return false;
    }
    static const char* const kMissing[] = {"LmrRootPath parameter is missing.",
                                           "FLmrServerExternalURL parameter is missing.",
                                           "LmrGrafanaExternalURL parameter is missing.",
                                           "LmrGrafanaRootPath parameter is missing."};
    for (size_t n = 1; n <= 4; ++n) {
      if (Param(n).empty()) {
        Print(UsageLine());
        Print(kMissing[n - 1]);
        return false;
      }
    }
    FLmrRootPath = Param(1);
    FLmrServerExternalURL = Param(2);
    FLmrGrafanaExternalURL = Param(3);
    FLmrGrafanaRootPath = Param(4);
    FSSLCertFilename = Param(5);
    FSSLKeyFilename = Param(6);
    FSSLCombinedCertFilename = Param(7);
    FSSLEnabled = !(FSSLCertFilename.empty() && FSSLKeyFilename.empty());
    // The address goes into every endpoint's configuration: a server name as the Admin App takes it.
    const std::string server = ServerNameOfURL(FLmrServerExternalURL);
    if (!IsValidServerName(server)) {
      Print("Invalid Lmr Server or IP Address: " + server);
      return false;
    }

    FConfigAssetsPath = WithTrailingSeparator(JoinPath(FLmrRootPath, "Server/Configurator/ConfigAssets"));
    FAgentSetupPath = WithTrailingSeparator(JoinPath(FLmrRootPath, "Server/LmrAgentSetup"));
    FGrafanaConfPath = WithTrailingSeparator(JoinPath(FLmrGrafanaRootPath, "conf"));
    SplitURIProtocolAndPort(FLmrGrafanaExternalURL, FGrafanaProtocol, FGrafanaPort);
    return true;
  } catch (const std::exception& e) {
    Print(ErrorWithStack("ValidateParameters: ", e));
    return false;
  }
}

bool TLmrServerConfigurator::OpenLmrDatabase() {
  try {
    {
      TLmrServerJSONConfig settings(*FEnv.Protector);
      std::string error;
      settings.LoadFromFile(JoinPath(FAppExePath, kServerConfigFileName), error);
      if (!error.empty()) {
        Print(error);
        return false;
      }
      if (!ConnectToLmrConfigDatabase(settings, FLmrConfigDBConn)) {
        Print("Failed to open Lmr_databae. Error: ");
        return false;
      }
    }
    if (!FLmrConfigDBConn.Connected()) {
      Print("Failed to open Lmr_databae. Error: Connected = False");
      return false;
    }
    FConfigEndpoint.reset();
    FConfigServer.reset();
    FConfigServer = std::make_unique<TConfigServer>(FLmrConfigDBConn.Conn());
    FConfigEndpoint = std::make_unique<TConfigEndpoint>(FLmrConfigDBConn.Conn());
    return true;
  } catch (const std::exception& e) {
    Print(ErrorWithStack("OpenLmrDatabase: ", e));
    return false;
  }
}

bool TLmrServerConfigurator::CopySSLFiles() {
  if (!FSSLEnabled) return true;
  try {
    TSSLFile cert;
    if (!FSSLCertFilename.empty()) {
      cert = ResolveSSLFile(FSSLCertFilename, FConfigAssetsPath);
      if (!cert.Exists) {
        Print("SSL Cert File " + cert.Path + " file is missing...");
        return false;
      }
      if (const std::string bad = CheckPEMFile(cert.Path, "CERTIFICATE"); !bad.empty()) {
        Print("SSL Cert File " + bad);
        return false;
      }
      std::string own = JoinPath(FAppExePath, cert.Name);
      if (!SameFile(cert.Path, own)) CopyFileWhole(cert.Path, own, kPublicFileMode);
      CopyFileWhole(cert.Path, JoinPath(FGrafanaConfPath, cert.Name), kPublicFileMode);
      CopyFileWhole(cert.Path, JoinPath(FAppExePath, "cert.pem"), kPublicFileMode);
    }
    if (!FSSLKeyFilename.empty()) {
      TSSLFile key = ResolveSSLFile(FSSLKeyFilename, FConfigAssetsPath);
      if (!key.Exists) {
        Print("SSL Key File " + key.Path + " file is missing...");
        return false;
      }
      if (const std::string bad = CheckPEMFile(key.Path, "PRIVATE KEY"); !bad.empty()) {
        Print("SSL Key File " + bad);
        return false;
      }
      std::string own = JoinPath(FAppExePath, key.Name);
      if (!SameFile(key.Path, own)) CopyFileWhole(key.Path, own, kPrivateKeyMode);
      CopyFileWhole(key.Path, JoinPath(FGrafanaConfPath, key.Name), kPrivateKeyMode);
      CopyFileWhole(key.Path, JoinPath(FAppExePath, "key.pem"), kPrivateKeyMode);
    }
    if (!FSSLCombinedCertFilename.empty()) {
      TSSLFile inter = ResolveSSLFile(FSSLCombinedCertFilename, FConfigAssetsPath);
      if (!inter.Exists) {
        Print("SSL Intermediate File " + inter.Path + " file is missing...");
        return false;
      }
      if (const std::string bad = CheckPEMFile(inter.Path, "CERTIFICATE"); !bad.empty()) {
        Print("SSL Intermediate File " + bad);
        return false;
      }
      if (!cert.Exists) throw std::runtime_error("An intermediate certificate needs the certificate file");
      std::string combined = ReadFileBytes(cert.Path) + ReadFileBytes(inter.Path);
      FCombinedCertPath = JoinPath(FGrafanaConfPath, cert.Name + "_COMBINED");
      WriteFileWholeOrThrow(FCombinedCertPath, combined, kPublicFileMode);
      WriteFileWholeOrThrow(JoinPath(FAppExePath, "root.pem"), combined, kPublicFileMode);
    }
    return true;
  } catch (const std::exception& e) {
    Print(ErrorWithStack("CopySSLFiles error: ", e));
    return false;
  }
}

bool TLmrServerConfigurator::UpdateServerURL() {
  try {
    if (!FConfigEndpoint->SetPropertyAsString("LmrWebServiceURL", FLmrServerExternalURL))
      throw std::runtime_error("LmrWebServiceURL is not in the endpoint configuration table");
    // The files are written whatever happens, but a failed write fails the run.
    if (!UpdateWebServiceURLInEndpointConfig()) FStepFailed = true;
    return true;
  } catch (const std::exception& e) {
    Print(ErrorWithStack("UpdateServerURL error: ", e));
    return false;
  }
}

bool TLmrServerConfigurator::UpdateWebServiceURLInEndpointConfig() {
  try {
    TConfigEndpoint endpoint(FLmrConfigDBConn.Conn());
    std::string json = endpoint.ToJSON();
    if (json.empty()) throw std::runtime_error("The endpoint configuration could not be read");
    WriteFileWholeOrThrow(FEndpointConfigJSONFileServersidePath, json, kPublicFileMode);
    bool ok = true;
    try {
      WriteFileWholeOrThrow(JoinPath(FAgentSetupPath, "EndpointConfig.json"), json, kPublicFileMode);
    } catch (const std::exception& e) {
      Print(ErrorWithStack("UpdateWebServiceURLInEndpointConfig Error: ", e));
      ok = false;
    }
    if (!CopyAgentInstallFiles()) ok = false;
    return ok;
  } catch (const std::exception& e) {
    Print(ErrorWithStack("UpdateWebServiceURLInEndpointConfig error: ", e));
    return false;
  }
}

bool TLmrServerConfigurator::CopyAgentInstallFiles() {
  static const char* const kPairs[][2] = {{"AgentInstallTemplate.sh", "AgentInstall.sh"},
                                          {"AgentUnInstallTemplate.sh", "AgentUnInstall.sh"}};
  try {
    for (const auto& pair : kPairs) {
      std::string templ = JoinPath(FAppExePath, pair[0]);
      std::error_code ec;
      if (!fs::is_regular_file(templ, ec)) continue;
      CopyFileWhole(templ, JoinPath(FAgentSetupPath, pair[1]), 0755);
    }
    return true;
  } catch (const std::exception& e) {
    Print(ErrorWithStack("CopyAgentInstallFiles error: ", e));
    return false;
  }
}

bool TLmrServerConfigurator::CopyGrafanaConfigFiles() {
  try {
    std::string source = JoinPath(FGrafanaConfPath, "sample.ini");
    std::string target = JoinPath(FGrafanaConfPath, "custom.ini");
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
      Print("Grafana sample.ini file is missing...");
      return false;
    }
    std::vector<std::string> oldStrings{";protocol = http", ";http_port = 3000", ";root_url = http://localhost:3000"};
    std::vector<std::string> newStrings{"protocol = " + FGrafanaProtocol, "http_port = " + FGrafanaPort,
                                        "root_url = " + FLmrGrafanaExternalURL};
    if (!FSSLCertFilename.empty()) {
      std::string certPath = !FSSLCombinedCertFilename.empty() && !FCombinedCertPath.empty()
                                 ? FCombinedCertPath
                                 : JoinPath(FGrafanaConfPath, fs::path(FSSLCertFilename).filename().string());
      oldStrings.push_back(";cert_file =");
      newStrings.push_back("cert_file =\"" + certPath + "\"");
    }
    if (!FSSLKeyFilename.empty()) {
      oldStrings.push_back(";cert_key =");
      newStrings.push_back("cert_key =\"" + JoinPath(FGrafanaConfPath, fs::path(FSSLKeyFilename).filename().string()) +
                           "\"");
    }
    // The target is replaced whole, so a failure leaves the previous custom.ini in place.
    std::string error;
    if (!ReplaceStringsInFile(source, target, &oldStrings, error, &newStrings)) {
      Print(error);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    Print(ErrorWithStack("CopyGrafanaConfigFiles error: ", e));
    return false;
  }
}

}  // namespace lmr
