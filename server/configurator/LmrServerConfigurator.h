#pragma once
// LmrServerConfigurator: the steps an installer runs once on a new server.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "LmrDBConnection.h"

namespace lmr::platform {
class ISecretProtector;
}

namespace lmr {

class TConfigServer;
class TConfigEndpoint;

// What the program takes from the machine; main() fills it, tests give their own folders.
struct TConfiguratorEnvironment {
  std::string ProgramFolder;        // folder of the running program
  std::string CommonAppDataFolder;  // common application data
  platform::ISecretProtector* Protector = nullptr;
  std::ostream* Out = nullptr;  // every message, one per line
};

class TLmrServerConfigurator {
public:
  // params: the positional parameters, without the program name.
  TLmrServerConfigurator(std::vector<std::string> params, const TConfiguratorEnvironment& env);
  ~TLmrServerConfigurator();

  // The main block: runs the steps in order, returns the exit code (0 only when all succeeded).
  int Run();
  // True when an exception reached the main block (the caller then waits for Enter).
  bool ExceptionEscaped() const { return FExceptionEscaped; }

  void InitializeApp();
  bool ValidateParameters();
  bool OpenLmrDatabase();
  bool CopySSLFiles();
  bool UpdateServerURL();
  bool UpdateWebServiceURLInEndpointConfig();
  bool CopyAgentInstallFiles();
  bool CopyGrafanaConfigFiles();

  static std::string UsageLine();

  // Formed by InitializeApp and ValidateParameters.
  const std::string& AppExePath() const { return FAppExePath; }
  const std::string& EndpointConfigJSONFileServersidePath() const { return FEndpointConfigJSONFileServersidePath; }
  const std::string& GrafanaConfPath() const { return FGrafanaConfPath; }
  const std::string& GrafanaProtocol() const { return FGrafanaProtocol; }
  const std::string& GrafanaPort() const { return FGrafanaPort; }

private:
  void Print(const std::string& line);
  std::string Param(size_t n) const;  // 1-based; empty when not given

  std::vector<std::string> FParams;
  TConfiguratorEnvironment FEnv;
  bool FExceptionEscaped = false;
  bool FStepFailed = false;  // a failure that lets the run go on but fails it

  std::string FLmrRootPath;
  std::string FLmrServerExternalURL;
  std::string FLmrGrafanaExternalURL;
  std::string FLmrGrafanaRootPath;
  std::string FSSLCertFilename;
  std::string FSSLKeyFilename;
  std::string FSSLCombinedCertFilename;
  bool FSSLEnabled = false;

  std::string FAppExePath;
  std::string FLmrServerDataPath;
  std::string FEndpointConfigJSONFileServersidePath;
  std::string FConfigAssetsPath;
  std::string FAgentSetupPath;
  std::string FGrafanaConfPath;
  std::string FGrafanaProtocol;
  std::string FGrafanaPort;
  std::string FCombinedCertPath;  // the dashboard's combined certificate, when one was made

  TLmrDBConnection FLmrConfigDBConn;
  std::unique_ptr<TConfigServer> FConfigServer;
  std::unique_ptr<TConfigEndpoint> FConfigEndpoint;
};

}  // namespace lmr
