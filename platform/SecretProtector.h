#pragma once
// Protection of small secrets (passwords) for the local machine: any program on this
// machine that can read the machine key can unprotect them; a copy on another machine cannot.
#include <string>

namespace lmr::platform {

class ISecretProtector {
public:
  virtual ~ISecretProtector() = default;
  // Protects the bytes of plain; the blob is printable text. False with error text on failure.
  virtual bool Protect(const std::string& plain, std::string& blob, std::string& error) = 0;
  // False when the blob is not one of ours or does not decrypt with this machine's key.
  virtual bool Unprotect(const std::string& blob, std::string& plain) = 0;
};

// AES-256-GCM with a random 32-byte key kept in a root-only (0600) file.
// Blob: "LMRSP1:" + base64(nonce[12] + ciphertext + tag[16]).
class TLinuxSecretProtector final : public ISecretProtector {
public:
  explicit TLinuxSecretProtector(std::string keyFilePath);
  bool Protect(const std::string& plain, std::string& blob, std::string& error) override;
  bool Unprotect(const std::string& blob, std::string& plain) override;
  const std::string& KeyFilePath() const { return FKeyFilePath; }

private:
  // Reads the key; creates it first when create is true and the file is missing.
  bool LoadKey(bool create, std::string& key, std::string& error);
  std::string FKeyFilePath;
};

// Common application data: $LMR_COMMON_APPDATA when set, else /var/lib.
std::string SecretKeyFilePath();  // <common app data>/Lumarel/LmrMachineKey.bin
ISecretProtector& SystemSecretProtector();

extern const char* const kSecretBlobMagic;

}  // namespace lmr::platform
