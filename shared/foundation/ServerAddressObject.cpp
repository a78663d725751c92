#include "ServerAddressObject.h"

#include <strings.h>

#include "LmrLib.h"

namespace lmr {
namespace {

bool SameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace

TServerAddressObject::TServerAddressObject(std::string PSAOEntryName) : FSAOEntryName(std::move(PSAOEntryName)) {}

std::string TServerAddressObject::AddressWithPort() const { return FAddress + ":" + std::to_string(FPort); }

bool TServerAddressObject::IsValid() const {
  if (FCollectionScope.empty() || FProtocol.empty()) return false;
  if (SameText(FProtocol, "EVENTLOG") || SameText(FProtocol, "LOCALFILE") || SameText(FProtocol, "FILEAPPEND"))
    return true;
  return !FAddress.empty() || !FURL.empty();
}

std::string TServerAddressObject::ToHTMLSummaryTableRow() const {
  const std::string sep = "</td><td>";
  return "<tr><td>" + HTMLEncode(FSAOEntryName) + sep + HTMLEncode(FProtocol) + sep + HTMLEncode(FAddress) + sep +
         std::to_string(FPort) + sep + (IsValid() ? "-1" : "0") + sep + HTMLEncode(FormatUploadDate(FLastGoodUpload)) +
         sep + std::to_string(FGoodUploadCount) + sep + HTMLEncode(FormatUploadDate(FLastFailedUpload)) + sep +
         std::to_string(FFailedUploadCount) + "</td></tr>";
}

std::string TServerAddressObject::ToString() const {
  std::string s = "SAOEntryName: " + FSAOEntryName + " " + " Protocol: " + FProtocol + " " + " Address: " + FAddress +
                  " " + " Port: " + std::to_string(FPort);
  if (!FFolder.empty()) s += " Folder: " + FFolder;
  if (!FUsername.empty()) s += " Username: " + FUsername;
  if (!FPassword.empty()) s += std::string(" Password: ") + SAOSecretMask;
  if (!FURL.empty()) s += " URL: " + FURL;
  if (!FAuthorization.empty()) s += std::string(" Authorization: ") + SAOSecretMask;
  s += std::string(" EscapeEncodeJSONData: ") + (FEscapeEncodeJSONData ? "True" : "False");
  return s;
}

}  // namespace lmr
