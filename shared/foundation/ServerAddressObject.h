#pragma once
// One data destination of the endpoint agent, with its upload statistics.
#include <cstdint>
#include <string>
#include <vector>

#include "LmrDateConvLib.h"

namespace lmr {

class TServerAddressObject {
public:
  explicit TServerAddressObject(std::string PSAOEntryName);

  std::string AddressWithPort() const;
  bool IsValid() const;
  // One status-page row; every cell is HTML-escaped.
  std::string ToHTMLSummaryTableRow() const;
  // One line for trace output; password and authorization are masked.
  std::string ToString() const;

  std::string FSAOEntryName;
  bool FEnabled = false;
  std::string FCollectionScope;
  std::string FProtocol;
  std::string FAddress;
  int FPort = 0;
  std::string FDataFormat;
  std::string FDumpTimestampFormat;
  std::string FFolder;
  std::string FUsername;
  std::string FPassword;
  std::string FURL;
  std::string FAuthorization;
  std::string FHost;
  std::string FSource;
  std::string FSourceType;
  std::string FIndexName;
  bool FEscapeEncodeJSONData = true;
  std::string FInfluxDBTagFieldNamesString;
  std::vector<std::string> FInfluxDBTagFieldNamesList;
  std::string FAddressWithPort;
  TDateTime FLastGoodUpload = 0;
  int64_t FGoodUploadCount = 0;
  TDateTime FLastFailedUpload = 0;
  int64_t FFailedUploadCount = 0;
};

// Printed in place of a password or authorization value.
inline constexpr const char* SAOSecretMask = "********";

}  // namespace lmr
