#pragma once
// The session-ID display: shows the server host and session identifier that the
// per-user agent wrote, and copies them to the clipboard.
#include <string>

namespace lmr {

// What the window needs from the desktop; GTK in the program, a fake in tests.
class IDesktopUi {
public:
  virtual ~IDesktopUi() = default;
  virtual void ShowMessage(const std::string& text) = 0;
  virtual bool ConfirmYesNo(const std::string& text) = 0;  // question box, Yes -> true
  virtual void SetClipboardText(const std::string& text) = 0;
  virtual void Terminate(int exitCode) = 0;
};

struct TSessionIDFolders {
  std::string CommonDisplay;  // <common app data>/Lumarel/Lmr/LmrSessionIDDisplay
  std::string LocalDisplay;   // <local app data>/Lumarel/Lmr/LmrSessionIDDisplay
  std::string LocalLmrUP;     // <local app data>/Lumarel/Lmr/LmrUP
};

// Folders from $LMR_COMMON_APPDATA (else /var/lib) and $XDG_DATA_HOME (else ~/.local/share).
TSessionIDFolders DefaultSessionIDFolders();

// Text of a file with its byte-order mark honoured (UTF-8, UTF-16 LE/BE); UTF-8 without one.
std::string ReadTextFileWithBOM(const std::string& path, bool& found);

class TfrmSessionIDDisp {
public:
  static constexpr const char* ApplicationTitle = "LmrSessionIDDisplay - Lmr Diagnostic Log Utility";
  static constexpr const char* Caption = "Lmr Session ID Display Utility";
  static const char* const DesignIntroText;

  TfrmSessionIDDisp(IDesktopUi& ui, TSessionIDFolders folders);

  void FormCreate();
  void btnCopyLmrSessionIDToClipboardClick();
  void E2Click();
  void FormClose();
  void ExitApp();

  const std::string& SessionIDText() const { return FSessionIDText; }
  const std::string& IntroText() const { return FIntroText; }

private:
  IDesktopUi& FUi;
  TSessionIDFolders FFolders;
  std::string FSessionIDText;  // ledLmrSessionID
  std::string FIntroText;      // rtfIntro
};

// The intro file is rich text; the window shows its plain text.
std::string RtfToPlainText(const std::string& rtf);

}  // namespace lmr
