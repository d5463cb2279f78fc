// Where the manual session is kept across restarts of the service: one small file of its own.
#pragma once

#include <optional>
#include <string>

#include "core/awake/Session.hpp"
#include "platform/log/LineWriter.hpp"

namespace tarnwick {

/// The session file at one path.
class SessionStore {
 public:
  explicit SessionStore(std::string path) : path_(std::move(path)) {}

  /// The session kept by an earlier run: nothing when there is none, or when the file cannot be
  /// read or decoded (that written to `log`; a missing file is no news).
  std::optional<Session> load(const WriteLog& log) const;
  /// Keeps `session` in place of the file (the folder made private when missing), or removes the
  /// file for none. The line to log when that failed; nothing when it worked.
  [[nodiscard]] std::optional<std::string> save(const std::optional<Session>& session) const;

 private:
  std::string path_;
};

}  // namespace tarnwick
