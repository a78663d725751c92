#include "SecretProtector.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

namespace lmr::platform {

const char* const kSecretBlobMagic = "LMRSP1:";

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

using TCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::string Base64Encode(const std::string& bytes) {
  if (bytes.empty()) return {};
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(n);
  return out;
}

bool Base64Decode(const std::string& text, std::string& bytes) {
  if (text.empty() || text.size() % 4 != 0) return false;
  for (char c : text)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=')) return false;
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return false;
  size_t pad = 0;
  if (text.back() == '=') pad++;
  if (text.size() > 1 && text[text.size() - 2] == '=') pad++;
  out.resize(static_cast<size_t>(n) - pad);
  bytes = std::move(out);
  return true;
}

bool ReadWholeFd(int fd, std::string& out) {
  char buf[256];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

TLinuxSecretProtector::TLinuxSecretProtector(std::string keyFilePath) : FKeyFilePath(std::move(keyFilePath)) {}

bool TLinuxSecretProtector::LoadKey(bool create, std::string& key, std::string& error) {
  int fd = ::open(FKeyFilePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && create) {
    // Write a new key under a private temporary name, then link it into place; when another
    // process won the race, its key is used.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(FKeyFilePath).parent_path(), ec);
    unsigned char raw[kKeySize];
    if (RAND_bytes(raw, sizeof raw) != 1) {
      error = "cannot generate a machine key";
      return false;
    }
    std::string tmp = FKeyFilePath + ".tmp" + std::to_string(::getpid());
    int wfd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (wfd < 0) {
      error = "cannot create key file " + tmp + ": " + std::strerror(errno);
      return false;
    }
    ::fchmod(wfd, 0600);
    bool ok = ::write(wfd, raw, sizeof raw) == static_cast<ssize_t>(sizeof raw) && ::fsync(wfd) == 0;
    ::close(wfd);
    OPENSSL_cleanse(raw, sizeof raw);
    if (!ok) {
      ::unlink(tmp.c_str());
      error = "cannot write key file " + tmp;
      return false;
    }
    if (::link(tmp.c_str(), FKeyFilePath.c_str()) != 0 && errno != EEXIST) {
      error = "cannot create key file " + FKeyFilePath + ": " + std::strerror(errno);
      ::unlink(tmp.c_str());
      return false;
    }
    ::unlink(tmp.c_str());
    fd = ::open(FKeyFilePath.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    error = "cannot open key file " + FKeyFilePath + ": " + std::strerror(errno);
    return false;
  }
  std::string data;
  bool ok = ReadWholeFd(fd, data);
  ::close(fd);
  if (!ok || data.size() != kKeySize) {
    error = "key file " + FKeyFilePath + " is unreadable or has the wrong size";
    return false;
  }
  key = std::move(data);
  return true;
}

bool TLinuxSecretProtector::Protect(const std::string& plain, std::string& blob, std::string& error) {
  std::string key;
  if (!LoadKey(true, key, error)) return false;
  unsigned char nonce[kNonceSize];
  if (RAND_bytes(nonce, sizeof nonce) != 1) {
    error = "cannot generate a nonce";
    return false;
  }
  TCipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string cipher(plain.size() + kTagSize, '\0');
  int len = 0, total = 0;
  auto* out = reinterpret_cast<unsigned char*>(cipher.data());
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                               nonce) == 1 &&
            EVP_EncryptUpdate(ctx.get(), out, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                              static_cast<int>(plain.size())) == 1;
  total = len;
  ok = ok && EVP_EncryptFinal_ex(ctx.get(), out + total, &len) == 1;
  total += len;
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + total) == 1;
  OPENSSL_cleanse(key.data(), key.size());
  if (!ok) {
    error = "encryption failed";
    return false;
  }
  cipher.resize(static_cast<size_t>(total) + kTagSize);
  blob = kSecretBlobMagic + Base64Encode(std::string(reinterpret_cast<char*>(nonce), kNonceSize) + cipher);
  return true;
}

bool TLinuxSecretProtector::Unprotect(const std::string& blob, std::string& plain) {
  const std::string magic = kSecretBlobMagic;
  if (blob.compare(0, magic.size(), magic) != 0) return false;
  std::string raw;
  if (!Base64Decode(blob.substr(magic.size()), raw) || raw.size() < kNonceSize + kTagSize) return false;
  std::string key, error;
  if (!LoadKey(false, key, error)) return false;
  const auto* nonce = reinterpret_cast<const unsigned char*>(raw.data());
  const auto* cipher = nonce + kNonceSize;
  size_t cipherLen = raw.size() - kNonceSize - kTagSize;
  std::string tag = raw.substr(raw.size() - kTagSize);
  TCipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string out(cipherLen + 16, '\0');
  int len = 0, total = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                               nonce) == 1 &&
            EVP_DecryptUpdate(ctx.get(), o, &len, cipher, static_cast<int>(cipherLen)) == 1;
  total = len;
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
       EVP_DecryptFinal_ex(ctx.get(), o + total, &len) == 1;
  OPENSSL_cleanse(key.data(), key.size());
  if (!ok) return false;
  total += len;
  out.resize(static_cast<size_t>(total));
  plain = std::move(out);
  return true;
}

std::string SecretKeyFilePath() {
  // Special-folder lookup kept local until the shared routine exists.
  const char* env = std::getenv("LMR_COMMON_APPDATA");
  std::filesystem::path root = (env && *env) ? env : "/var/lib";
  return (root / "Lumarel" / "LmrMachineKey.bin").string();
}

ISecretProtector& SystemSecretProtector() {
  static TLinuxSecretProtector protector(SecretKeyFilePath());
  return protector;
}

}  // namespace lmr::platform
