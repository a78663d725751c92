#pragma once
#include <string>

#include "SecretProtector.h"

namespace lmr::platform::testing {

// Reversible, keyless stand-in: "FAKESP:" + the text reversed. FailProtect makes Protect fail.
class TFakeSecretProtector final : public ISecretProtector {
public:
  bool Protect(const std::string& plain, std::string& blob, std::string& error) override {
    if (FailProtect) {
      error = "protect failed";
      return false;
    }
    blob = "FAKESP:" + std::string(plain.rbegin(), plain.rend());
    return true;
  }
  bool Unprotect(const std::string& blob, std::string& plain) override {
    if (blob.rfind("FAKESP:", 0) != 0) return false;
    std::string body = blob.substr(7);
    plain.assign(body.rbegin(), body.rend());
    return true;
  }
  bool FailProtect = false;
};

}  // namespace lmr::platform::testing
