// The real machine behind a LidEnvironment: termination signals, pauses, tool runs, power sources.
#pragma once

#include "lid/LidEnvironment.hpp"
#include "platform/process/TerminationSignals.hpp"

namespace tarnwick {

/// Fills the home and runtime directories of the current user (from the user database, else
/// HOME; and XDG_RUNTIME_DIR).
LidPaths withUserDirectories(LidPaths paths);

/// Owns the system services one run of the program uses; outlives every environment it makes.
class SystemServices {
 public:
  explicit SystemServices(const LidPaths& paths);
  SystemServices(const SystemServices&) = delete;
  SystemServices& operator=(const SystemServices&) = delete;

  /// An environment over these services: the real clock, log and user id.
  LidEnvironment environment(LidPaths paths, Seconds pollInterval);

 private:
  class SignalSleeper final : public Sleeper {
   public:
    explicit SignalSleeper(TerminationSignals& signals) : signals_(signals) {}
    bool sleep(Seconds seconds) override;

   private:
    TerminationSignals& signals_;
  };

  class QuietToolRunner final : public ToolRunner {
   public:
    explicit QuietToolRunner(TerminationSignals& signals) : signals_(signals) {}
    ToolOutcome run(const std::string& program, const std::vector<std::string>& arguments) override;

   private:
    TerminationSignals& signals_;
  };

  TerminationSignals signals_;
  SignalSleeper sleeper_{signals_};
  QuietToolRunner tool_{signals_};
  SysfsPowerSourceReader power_;
};

}  // namespace tarnwick
