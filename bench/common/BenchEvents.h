#pragma once
// Events as the endpoints send them, for the benchmarks of the intake and of the event code.
#include <string>

#include "LmrDateConvLib.h"
#include "LmrEvent.h"

namespace lmr::bench {

// A browser window's "ActiveTime" event with every field an agent fills and texts of real
// lengths, all privacy switches on; its epoch timestamp is 1700000000000 + n.
inline void FillRealisticEvent(TLmrEvent& e, int n) {
  e.FEventType = "ActiveTime";
  e.FEpochTimestamp = 1700000000000LL + n;
  e.FEventTime = EncodeDateTime(2023, 11, 14, 22, 13, 20);
  e.FLocalEventTime = e.FEventTime;
  e.FTimeZoneBias = 1;
  e.FComputerName = "ws-fin-0142";
  e.FComputerDomainName = "corp.example";
  e.FIPAddress = "10.20.30.40";
  e.FManufacturer = "Dell Inc.";
  e.FWinVersion = "Debian GNU/Linux 12 (bookworm)";
  e.FLmrHubVerNo = "1.0.0.1";
  e.FUserDomainName = "CORP";
  e.FUsername = "anna.berg";
  e.FDCAName = "Lmrup";
  e.FUserGroups = "Finance;VPN Users;Domain Users";
  e.FLanguageCode = "en";
  e.FCountryCode = "GBR";
  e.FWinSessionName = "console";
  e.FWinStationName = ":0";
  e.FWinSessionNo = 2;
  e.FLmrUserSessionID = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
  e.FUserSessionEpochStartTime = 1699990000000LL;
  e.FExePID = 4242;
  e.FExeName = "chrome.exe";
  e.FExePath = "/opt/google/chrome/chrome";
  e.FExeVersion = "119.0.6045.159";
  e.FExeIsABrowser = true;
  e.FURL = "https://erp.corp.example/finance/ledger?period=2023-11&view=summary";
  e.FWindowTitle = "Ledger - November 2023 - ERP - Google Chrome";
  e.FWindowClass = "Chrome_WidgetWin_1";
  e.FWindowRect = "0,0,1920,1080";
  e.FActiveTime = 42.5f;
  e.FAppResponseTime = 1.25f;
  e.FCursorWaitTime = 0.5f;
  e.FRUCPUUtil = 23.5f;
  e.FRURAMUtil = 61.0f;
  e.FHardwareConfigHash = "9F86D081884C7D659A2FEAA0C55AD015";
  e.FSoftwareConfigHash = "A3C2B1D4E5F60718293A4B5C6D7E8F90";
  TLmrEventPrivacy all;
  all.IncludeBrowserURL = all.IncludeBrowserWindowTitle = all.IncludeNonBrowserWindowTitle = true;
  e.SetPrivacy(all);
}

}  // namespace lmr::bench
