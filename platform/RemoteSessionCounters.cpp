#include "RemoteSessionCounters.h"

namespace lmr::platform {

namespace {

class TNoRemoteSessionCounters final : public IRemoteSessionCounters {
public:
  bool RemoteFxRows(std::vector<TRemoteFxRow>& rows, std::string&) const override {
    rows.clear();
    return true;
  }
  bool IcaSessionRows(std::vector<TIcaSessionRow>& rows, std::string&) const override {
    rows.clear();
    return true;
  }
  bool PcoipSessionRows(std::vector<TPcoipSessionRow>& rows, std::string&) const override {
    rows.clear();
    return true;
  }
};

}  // namespace

IRemoteSessionCounters& SystemRemoteSessionCounters() {
  static TNoRemoteSessionCounters counters;
  return counters;
}

}  // namespace lmr::platform
