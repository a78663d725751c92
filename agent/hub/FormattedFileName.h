#pragma once
// Names of the hub's output files: built from an event, parsed back from a file name or path.
#include <string>

#include "LmrDateConvLib.h"

namespace lmr {

class TFormattedFileName {
public:
  // A new name for an event; FFileTime is local time.
  TFormattedFileName(const std::string& prefix, TDateTime fileTime, const std::string& fileType,
                     const std::string& eventType, const std::string& dcaName);
  // Parses a file name or path; FIsValid tells whether it had the expected form.
  explicit TFormattedFileName(const std::string& fileNameOrPath);

  // prefix-DCA-event type-UTC stamp-PID-suffix "." file type.
  std::string FormatFileNameWithDate(const std::string& suffix);
  std::string FormatFileNameWithDate() const;
  // prefix-DCA-event type-body-PID-suffix "." file type.
  std::string FormatFileNameWithName(const std::string& suffix, const std::string& body);
  std::string FormatFileNameWithName() const;

  std::string FDCAName;
  std::string FEventType;
  TDateTime FFileTime = 0;
  std::string FFileNamePrefix;
  std::string FFileNameBody = "noBody";
  std::string FPID;
  std::string FFileNameSuffix = "noSuffix";
  std::string FFileType;
  std::string FOrginalFilePath;
  int FCount = 1;
  bool FIsValid = true;

private:
  std::string UTCStamp() const;
};

// A name part taken from event fields or a request as a plain file-name part: path separators,
// control characters and the characters no file name may hold become "_", and "." or ".." is refused.
std::string SafeFileNamePart(const std::string& text);

}  // namespace lmr
