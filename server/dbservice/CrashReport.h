#pragma once
// Crash reports: a fatal signal writes the report file the maintenance loop later logs and deletes.
#include <string>

namespace lmr {

// Installs handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT that write the signal and a
// backtrace to reportPath, then end the process with the same signal (non-zero exit).
void InstallCrashReportHandler(const std::string& reportPath);

}  // namespace lmr
