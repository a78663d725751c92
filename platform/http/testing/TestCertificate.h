#pragma once
// Self-signed certificates for TLS tests, made with OpenSSL at test time.
#include <string>
#include <vector>

namespace lmr::platform::testing {

struct TTestCertificate {
  std::string CertFile;  // PEM, doubles as the CA file for clients
  std::string KeyFile;   // PEM, encrypted with AES-256 when a pass phrase is given
};

// altNames: "IP:127.0.0.1", "DNS:localhost", ... Throws std::runtime_error on failure.
TTestCertificate MakeSelfSignedCertificate(const std::string& folder, const std::string& baseName,
                                           const std::string& commonName, const std::vector<std::string>& altNames,
                                           const std::string& keyPassPhrase = "");

// A new empty folder under the system temp folder; RemoveFolder deletes it with its content.
std::string MakeTempFolder(const std::string& prefix);
void RemoveFolder(const std::string& folder);

}  // namespace lmr::platform::testing
