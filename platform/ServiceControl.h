#pragma once
#include <string>

namespace lmr::platform {

class ICommandRunner;

// Service states as numbers: 1 stopped, 2 start pending, 3 stop pending, 4 running,
// 5 continue pending, 6 pause pending, 7 paused; -1 when the service cannot be queried.
class IServiceControl {
public:
  virtual ~IServiceControl() = default;
  virtual int CurrentState(const std::string& serviceName) = 0;
  virtual int MainPid(const std::string& serviceName) = 0;  // 0 when not running or unknown
  // Output of the control command; false when the service is not ours or the command failed.
  virtual bool Stop(const std::string& serviceName, std::string& output) = 0;
  virtual bool Start(const std::string& serviceName, std::string& output) = 0;
};

// The product's own services (the only ones that are controlled); canonical spelling or empty.
std::string ProductServiceName(const std::string& name);

// systemd: systemctl with an argument vector, unit <ServiceName>.service.
class TSystemdServiceControl final : public IServiceControl {
public:
  explicit TSystemdServiceControl(ICommandRunner& runner);
  int CurrentState(const std::string& serviceName) override;
  int MainPid(const std::string& serviceName) override;
  bool Stop(const std::string& serviceName, std::string& output) override;
  bool Start(const std::string& serviceName, std::string& output) override;

private:
  bool Show(const std::string& serviceName, std::string& loadState, std::string& activeState, int& mainPid);
  bool Control(const char* verb, const std::string& serviceName, std::string& output);
  ICommandRunner& FRunner;
};

IServiceControl& SystemServiceControl();

}  // namespace lmr::platform
