#pragma once
#include <string>
#include <vector>

#include "ShareTable.h"

namespace lmr::platform::testing {

// Shares as the test lists them; Fail makes the enumeration fail.
class TFakeShareTable final : public IShareTable {
public:
  bool List(std::vector<TShareEntry>& shares, std::string& error) const override {
    if (Fail) {
      error = "share enumeration failed";
      return false;
    }
    shares = FShares;
    return true;
  }
  std::vector<TShareEntry> FShares;
  bool Fail = false;
};

}  // namespace lmr::platform::testing
