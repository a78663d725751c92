// LmrAdminApp: the administration web application, run as a service.
#include "AdminAppModule.h"

int main(int argc, char** argv) {
  using namespace lmr;
  return RunWebApplication(argc, argv, AdminServerSettings(), "LmrAdminApp", "LmrAdminApp",
                           [](const TWebServerSettings& settings) { return std::make_unique<TLmrAdminAppModule>(settings); });
}
