// Reading and writing the companion's settings file.
#include "companion/SettingsFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/fd/Files.hpp"
#include "platform/fd/PrivateFolder.hpp"
#include "platform/log/LogText.hpp"

namespace tarnwick {
namespace {

/// The most bytes a settings file may hold.
constexpr std::size_t kMaximumFileSize = std::size_t{64} * 1024;

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

SettingsFile::SettingsFile(std::string path, WriteLog log)
    : path_(std::move(path)), log_(std::move(log)) {}

void SettingsFile::reload() {
  struct stat status {};
  if (::stat(path_.c_str(), &status) != 0) {
    if (everRead_ && !read_) return;
    everRead_ = true;
    read_.reset();
    if (errno == ENOENT) {
      settings_ = CompanionSettings::defaults();
      problem_.reset();
      log_("no settings file at " + escapeLogText(path_) + ": the defaults apply");
    } else {
      problem_ = lastError(path_).message();
      log_(failureLine("settings refused, the last good ones stay", *problem_));
    }
    return;
  }
  if (read_ && sameFile(*read_, status)) return;
  everRead_ = true;
  read_ = status;
  const auto refuse = [&](const std::string& where) {
    problem_ = path_ + " at " + where;
    log_(failureLine("settings refused, the last good ones stay", *problem_));
  };
  const Result<std::string> bytes = readFileAt(AT_FDCWD, path_, kMaximumFileSize, Follow::links);
  if (!bytes) return refuse("the document: " + bytes.error().message());
  try {
    const Json json = parseJson(*bytes);
    settings_ = CompanionSettings::fromJson(JsonValue(json));
    problem_.reset();
    log_("settings read from " + escapeLogText(path_));
  } catch (const DecodingError& error) {
    refuse(describeDecodingError(error));
  }
}

std::optional<std::string> SettingsFile::write(std::string_view json) {
  std::optional<CompanionSettings> settings;
  try {
    settings = CompanionSettings::fromJson(JsonValue(parseJson(json)));
  } catch (const DecodingError& error) {
    return describeDecodingError(error);
  }
  Result<void> written = preparePrivateFolderOf(path_, ::getuid());
  if (written) written = replaceFile(path_, settings->toJson().dump(2) + "\n");
  if (!written) {
    log_(failureLine("cannot write the settings", written.error().message()));
    return written.error().message();
  }
  log_("settings written to " + escapeLogText(path_));
  return std::nullopt;
}

}  // namespace tarnwick
