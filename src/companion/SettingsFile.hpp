// The companion's settings file: read when it changed, the last good settings kept while it does
// not decode, and changed member by member from a document that decodes.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "companion/client/CompanionSettings.hpp"
#include "platform/log/LineWriter.hpp"

namespace tarnwick {

/// The settings in force and where they come from.
struct SettingsInForce {
  std::string path;
  CompanionSettings settings;
  /// Why the file was refused, when it was.
  std::optional<std::string> problem;
};

/// The settings file at one path and the settings it last gave. Reads nothing until reload().
class SettingsFile {
 public:
  /// `path` is the file (missing means the defaults); `log` writes a line.
  SettingsFile(std::string path, WriteLog log);

  /// Rereads the file when its device, inode, size or modification time changed since the last
  /// read: a missing file brings the defaults, one that cannot be read or decoded leaves the last
  /// good settings in force and its problem kept. Each outcome is logged when it is new.
  void reload();
  /// Decodes `json` as the file is decoded, but with the members it lacks as they are in force,
  /// and, when it decodes, writes in the file as it is now only the members whose values differ
  /// from the settings in force, keeping every other member
  /// (those this program does not know too); the folder is made private when missing. Refused,
  /// the file untouched, when the file changed since the last reload(), when it is refused, or
  /// when the result would exceed kMaximumSettingsLength. Why it was not written (where in the
  /// document it is wrong, the file's state or error), or nothing when it was; the next reload()
  /// reads what was written.
  std::optional<std::string> write(std::string_view json);

  const CompanionSettings& settings() const { return settings_; }
  /// Why the file was refused, while it is.
  const std::optional<std::string>& problem() const { return problem_; }
  SettingsInForce inForce() const { return {path_, settings_, problem_}; }

 private:
  std::string path_;
  WriteLog log_;
  CompanionSettings settings_ = CompanionSettings::defaults();
  std::optional<std::string> problem_;
  /// The file as last read: device, inode, size and modification time.
  std::optional<struct stat> read_;
  bool everRead_ = false;
};

}  // namespace tarnwick
