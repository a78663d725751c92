#include "SessionSignals.h"

namespace lmr::platform {

const char* SessionSignalName(TSessionSignal signal) {
  switch (signal) {
    case TSessionSignal::Lock: return "Lock";
    case TSessionSignal::Unlock: return "Unlock";
    case TSessionSignal::Sleep: return "Sleep";
    case TSessionSignal::Resume: return "Resume";
    case TSessionSignal::EndSession: return "EndSession";
  }
  return "";
}

}  // namespace lmr::platform
