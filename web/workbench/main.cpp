// LmrWorkbenchApp: the analyst workbench web application, run as a service.
#include "WorkbenchAppModule.h"

int main(int argc, char** argv) {
  using namespace lmr;
  TWebServerSettings s;
  s.Port = 8096;
  return RunWebApplication(argc, argv, s, "LmrWorkbench", "LmrWorkbenchApp", [](const TWebServerSettings& settings) {
    return std::make_unique<TLmrWorkbenchAppModule>(settings);
  });
}
