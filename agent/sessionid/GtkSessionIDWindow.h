#pragma once
// GTK 3 window of the session-ID display.
#include <gtk/gtk.h>

#include "SessionIDDisplay.h"

namespace lmr {

class TGtkSessionIDWindow final : public IDesktopUi {
public:
  TGtkSessionIDWindow();
  ~TGtkSessionIDWindow() override;

  // Fills the controls from the form and connects the button, menu and close events.
  void Bind(TfrmSessionIDDisp& form);
  void Show();

  void ShowMessage(const std::string& text) override;
  bool ConfirmYesNo(const std::string& text) override;
  void SetClipboardText(const std::string& text) override;
  void Terminate(int exitCode) override;

  GtkWidget* Window() const { return FWindow; }
  GtkWidget* CopyButton() const { return FCopyButton; }
  GtkWidget* SessionIDEntry() const { return FEntry; }
  bool Terminated() const { return FTerminated; }
  int ExitCode() const { return FExitCode; }

private:
  static void OnCopy(GtkButton*, gpointer self);
  static void OnExit(GtkMenuItem*, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);

  TfrmSessionIDDisp* FForm = nullptr;
  GtkWidget* FWindow = nullptr;
  GtkWidget* FIntro = nullptr;
  GtkWidget* FEntry = nullptr;
  GtkWidget* FCopyButton = nullptr;
  GtkWidget* FExitItem = nullptr;
  bool FTerminated = false;
  int FExitCode = 0;
};

}  // namespace lmr
