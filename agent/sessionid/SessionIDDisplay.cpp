#include "SessionIDDisplay.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Debug.h"
#include "LmrLibFiles.h"
#include "LmrTextEncoding.h"
#include "SpecialFolders.h"

namespace lmr {

const char* const TfrmSessionIDDisp::DesignIntroText =
    "Please copy and paste the Lmr Session ID below into an email or chat "
    "app, as instructed by the support/service desk. The ID provides access to "
    "the Lmr Session data to that it can be used to help identify and remedy any "
    "DEX issues you have encountered. Remedies can also include influencing "
    "future digital investments.";

TSessionIDFolders DefaultSessionIDFolders() {
  const std::string commonRoot = platform::CommonAppDataFolder();
  std::string localRoot = platform::UserDataFolder();
  if (localRoot.empty()) localRoot = "/tmp";
  return {commonRoot + "/Lumarel/Lmr/LmrSessionIDDisplay", localRoot + "/Lumarel/Lmr/LmrSessionIDDisplay",
          localRoot + "/Lumarel/Lmr/LmrUP"};
}


std::string ReadTextFileWithBOM(const std::string& path, bool& found) {
  std::string bytes, error;
  found = ReadFileWhole(path, bytes, error);
  return found ? DecodeTextWithBOM(bytes) : "";
}

std::string RtfToPlainText(const std::string& rtf) {
  if (rtf.rfind("{\\rtf", 0) != 0) return rtf;
  std::string out;
  int depth = 0;
  int skipDepth = -1;  // inside a destination group such as \fonttbl
  for (size_t i = 0; i < rtf.size(); ++i) {
    char c = rtf[i];
    if (c == '{') {
      ++depth;
      if (i + 2 < rtf.size() && rtf[i + 1] == '\\' && rtf[i + 2] == '*' && skipDepth < 0) skipDepth = depth;
      continue;
    }
    if (c == '}') {
      if (depth == skipDepth) skipDepth = -1;
      --depth;
      continue;
    }
    if (c == '\\') {
      if (i + 1 >= rtf.size()) break;
      char n = rtf[i + 1];
      if (n == '\\' || n == '{' || n == '}') {
        if (skipDepth < 0) out += n;
        ++i;
        continue;
      }
      if (n == '\'' && i + 3 < rtf.size()) {
        if (skipDepth < 0) AppendUtf8(out, static_cast<uint32_t>(std::stoi(rtf.substr(i + 2, 2), nullptr, 16)));
        i += 3;
        continue;
      }
      size_t j = i + 1;
      std::string word;
      while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) word += rtf[j++];
      std::string num;
      while (j < rtf.size() && (rtf[j] == '-' || std::isdigit(static_cast<unsigned char>(rtf[j])))) num += rtf[j++];
      if (j < rtf.size() && rtf[j] == ' ') ++j;
      i = j - 1;
      static const char* destinations[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer"};
      for (const char* d : destinations)
        if (word == d && skipDepth < 0) skipDepth = depth;
      if (skipDepth >= 0) continue;
      if (word == "par" || word == "line") out += '\n';
      else if (word == "tab") out += '\t';
      else if (word == "u" && !num.empty()) {
        long v = std::stol(num);
        AppendUtf8(out, static_cast<uint32_t>(v < 0 ? v + 65536 : v));
        if (i + 1 < rtf.size() && rtf[i + 1] == '?') ++i;
      }
      continue;
    }
    if (c == '\r' || c == '\n') continue;
    if (skipDepth < 0) out += c;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

TfrmSessionIDDisp::TfrmSessionIDDisp(IDesktopUi& ui, TSessionIDFolders folders)
    : FUi(ui), FFolders(std::move(folders)), FIntroText(DesignIntroText) {}

void TfrmSessionIDDisp::FormCreate() {
  try {
    namespace fs = std::filesystem;
    for (const auto& dir : {FFolders.CommonDisplay, FFolders.LocalDisplay, FFolders.LocalLmrUP}) {
      std::error_code ec;
      fs::create_directories(dir, ec);
    }
    bool found = false;
    std::string text = ReadTextFileWithBOM(FFolders.LocalLmrUP + "/SessProps.txt", found);
    if (found) FSessionIDText = text;
    std::string rtf = ReadTextFileWithBOM(FFolders.CommonDisplay + "/LmrSessionIDDisplay.rtf", found);
    if (found) FIntroText = RtfToPlainText(rtf);
    InitialiseDebugOutput();
  } catch (const std::exception& e) {
    FUi.ShowMessage(e.what());
  }
}

void TfrmSessionIDDisp::btnCopyLmrSessionIDToClipboardClick() {
  if (!FSessionIDText.empty()) FUi.SetClipboardText(FSessionIDText);
  else FUi.ShowMessage("Cannot find Lmr Session ID");
}

void TfrmSessionIDDisp::E2Click() { ExitApp(); }

void TfrmSessionIDDisp::ExitApp() {
  if (FUi.ConfirmYesNo("Really exit Lmr Session ID Display?")) FUi.Terminate(0);
}

void TfrmSessionIDDisp::FormClose() { FUi.Terminate(0); }

}  // namespace lmr
