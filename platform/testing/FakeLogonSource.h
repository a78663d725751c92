#pragma once
#include <map>
#include <vector>

#include "LogonSource.h"

namespace lmr::platform::testing {

class TFakeLogonSource final : public ILogonSource {
public:
  int SessionLogonType(uint32_t session) const override {
    ++FSessionQueries;
    auto it = FSessionTypes.find(session);
    return it == FSessionTypes.end() ? 0 : it->second;
  }
  std::vector<TLogonRecord> LogonRecordsSince(int64_t sinceUtcMs) const override {
    ++FRecordQueries;
    std::vector<TLogonRecord> out;
    for (const auto& r : FRecords)
      if (r.TimeUtcMs >= sinceUtcMs) out.push_back(r);
    return out;
  }

  std::map<uint32_t, int> FSessionTypes;
  std::vector<TLogonRecord> FRecords;
  mutable int FSessionQueries = 0;
  mutable int FRecordQueries = 0;
};

}  // namespace lmr::platform::testing
