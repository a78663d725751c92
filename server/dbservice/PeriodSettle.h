#pragma once
// When the events of a period are in. Alert checks, the report writer and report e-mail look at a
// period only once its end plus a settle time has passed and every staging file created before
// that moment has been loaded, so an event that reaches the intake within the settle time after the
// period's end is counted in it. Events that arrive later still are stored and summarised, but the
// period's alerts and reports are not made again unless a recalculation or re-creation is asked for.
//
// A staging file's creation time is read from its name (the intake names the file, in the server's
// local time, no later than it creates it), or from its modification time when the name has no
// time stamp. The folder is listed twice, so a file renamed while it is being listed is not missed.
#include <cstdint>
#include <string>

#include "LmrDateConvLib.h"

namespace pqxx {
class connection_base;
}

namespace lmr::platform {
class ITimeZone;
}

namespace lmr {

class TConfigServer;

// Added to the default settle time for the loader's cycle and the transit of an upload.
inline constexpr int32_t kSettleMarginSeconds = 10;

// Seconds: DBServicePeriodSettleTime when it is set to 0 or more, otherwise the intake's staging
// interval plus the endpoints' upload interval plus kSettleMarginSeconds.
int32_t PeriodSettleSeconds(const TConfigServer& serverProps, pqxx::connection_base& configConn);

// The intake's staging folder as the loader reads it.
struct TStagingWatch {
  std::string Folder;                         // empty: no staging files to wait for
  const platform::ITimeZone* Zone = nullptr;  // the zone of the names; required with a folder
};

// UTC creation time of the oldest staging file that is not loaded yet; false when there is none.
bool OldestUnloadedStagingFile(const TStagingWatch& watch, TDateTime& createdUtc);

// The latest end a period may have to be looked at now: the earlier of now and the creation of the
// oldest staging file not yet loaded, less the settle time.
TDateTime SettledHorizon(TDateTime nowUtc, int32_t settleSeconds, const TStagingWatch& watch);

}  // namespace lmr
