#include "TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

namespace lmr::platform::testing {

namespace {

template <class T, void (*F)(T*)>
struct TDeleter {
  void operator()(T* p) const { F(p); }
};
using TKey = std::unique_ptr<EVP_PKEY, TDeleter<EVP_PKEY, EVP_PKEY_free>>;
using TCert = std::unique_ptr<X509, TDeleter<X509, X509_free>>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

void WriteFile(const std::string& path, const std::function<int(FILE*)>& write) {
  FILE* f = std::fopen(path.c_str(), "wb");
  Check(f != nullptr, "cannot create file");
  int ok = write(f);
  std::fclose(f);
  Check(ok == 1, "cannot write PEM");
}

}  // namespace

TTestCertificate MakeSelfSignedCertificate(const std::string& folder, const std::string& baseName,
                                           const std::string& commonName, const std::vector<std::string>& altNames,
                                           const std::string& keyPassPhrase) {
  TKey key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key generation");
  TCert cert(X509_new());
  Check(cert != nullptr, "X509_new");
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(std::rand() % 100000 + 1));
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24 * 30);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                             -1, 0);
  X509_set_issuer_name(cert.get(), name);

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
  auto addExt = [&](int nid, const std::string& value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    Check(ext != nullptr, "extension");
    X509_add_ext(cert.get(), ext, -1);
    X509_EXTENSION_free(ext);
  };
  addExt(NID_basic_constraints, "critical,CA:TRUE");
  addExt(NID_key_usage, "critical,digitalSignature,keyCertSign");
  addExt(NID_subject_key_identifier, "hash");
  if (!altNames.empty()) {
    std::string san;
    for (const auto& a : altNames) san += (san.empty() ? "" : ",") + a;
    addExt(NID_subject_alt_name, san);
  }
  Check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "sign");

  TTestCertificate out;
  out.CertFile = folder + "/" + baseName + ".crt";
  out.KeyFile = folder + "/" + baseName + ".key";
  WriteFile(out.CertFile, [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
  WriteFile(out.KeyFile, [&](FILE* f) {
    if (keyPassPhrase.empty()) return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return PEM_write_PrivateKey(f, key.get(), EVP_aes_256_cbc(),
                                reinterpret_cast<const unsigned char*>(keyPassPhrase.data()),
                                static_cast<int>(keyPassPhrase.size()), nullptr, nullptr);
  });
  return out;
}

std::string MakeTempFolder(const std::string& prefix) {
  std::string templ = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  Check(mkdtemp(templ.data()) != nullptr, "mkdtemp");
  return templ;
}

void RemoveFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace lmr::platform::testing
