#pragma once
// The service module over fake platform pieces.
#include "FakeClock.h"
#include "FakeProcessTable.h"
#include "FakeSecretProtector.h"
#include "FakeSystemInfo.h"
#include "FakeTimeZone.h"
#include "FakeVersionInfo.h"
#include "LmrWebServiceSvc.h"
#include "WebServiceTestSupport.h"

namespace lmr::testsupport {

struct TWebServiceFakes {
  platform::testing::TFakeClock Clock{1700000000000LL};
  platform::testing::TFakeTimeZone Zone{0};
  platform::testing::TFakeSecretProtector Protector;
  platform::testing::TFakeSystemInfo SystemInfo;
  platform::testing::TFakeVersionInfo Versions;
  platform::testing::TFakeProcessTable Processes;
  platform::TPlatform Platform() {
    platform::TPlatform p;
    p.Clock = &Clock;
    p.Zone = &Zone;
    p.Protector = &Protector;
    p.SystemInfo = &SystemInfo;
    p.Versions = &Versions;
    p.Processes = &Processes;
    return p;
  }
};

}  // namespace lmr::testsupport
