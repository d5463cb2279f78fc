// Reading and writing the companion's settings file.
#include "companion/SettingsFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/fd/Files.hpp"
#include "platform/fd/PrivateFolder.hpp"
#include "platform/log/LogText.hpp"

namespace tarnwick {
namespace {

// Keeps the settings in force in step with a file that others may edit too. reload() remembers the
// file's identity and decodes it only when that changed, keeping the last good settings when it is
// refused. write() relies on that memory: it refuses unless the file is still the one reload()
// accepted, then merges just the changed members into it. It leaves the settings in memory alone,
// so new values come into force at the next reload().
bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

/// Sets in `file` the members of `wanted` that differ from `current`, descending into objects
/// present in all three, so that members neither names stay as the file has them.
void mergeChanges(Json& file, const Json& wanted, const Json& current) {
  // With current {"x":1,"y":2}, wanted {"x":1,"y":3} and file {"z":5}, x is skipped as unchanged,
  // y is set to 3 and z stays. Only the members of `wanted` are visited, so nothing is ever erased
  // from the file.
  for (const auto& [key, value] : wanted.items()) {
    const auto before = current.find(key);
    if (before != current.end() && *before == value) continue;
    const auto own = file.find(key);
    // When one of the three is missing or no object, there is nothing to merge member by member,
    // and the whole value is replaced.
    if (own != file.end() && own->is_object() && value.is_object() && before != current.end() &&
        before->is_object()) {
      mergeChanges(*own, value, *before);
    } else {
      file[key] = value;
    }
  }
}

std::string tooLong(std::size_t length) {
  return "the settings would be " + std::to_string(length) + " bytes, more than the " +
         std::to_string(kMaximumSettingsLength) + " a settings file may hold";
}

}  // namespace

SettingsFile::SettingsFile(std::string path, WriteLog log)
    : path_(std::move(path)), log_(std::move(log)) {}

void SettingsFile::reload() {
  struct stat status {};
  if (::stat(path_.c_str(), &status) != 0) {
    // A file that was already absent at the last look is not news: without this, each reload()
    // would log it again.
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
  // Remembered before the file is checked, so a refused file is neither read nor logged again
  // until it changes. The status also predates the reading: an edit in between makes the next
  // comparison fail and the file is read once more.
  read_ = status;
  const auto refuse = [&](const std::string& where) {
    problem_ = path_ + " at " + where;
    log_(failureLine("settings refused, the last good ones stay", *problem_));
  };
  if (static_cast<std::size_t>(status.st_size) > kMaximumSettingsLength) {
    return refuse("the document: it is " + std::to_string(status.st_size) +
                  " bytes, more than the " + std::to_string(kMaximumSettingsLength) +
                  " a settings file may hold");
  }
  const Result<std::string> bytes =
      readFileAt(AT_FDCWD, path_, kMaximumSettingsLength, Follow::links);
  if (!bytes) return refuse("the document: " + bytes.error().message());
  try {
    // Assigned only once decoding has succeeded; a throw leaves the settings in force as they
    // were.
    settings_ = settingsFromDocument(*bytes);
    problem_.reset();
    log_("settings read from " + escapeLogText(path_));
  } catch (const DecodingError& error) {
    refuse(describeDecodingError(error));
  }
}

std::optional<std::string> SettingsFile::write(std::string_view json) {
  if (json.size() > kMaximumSettingsLength) return tooLong(json.size());
  std::optional<CompanionSettings> wanted;
  try {
    // What the writer leaves out stays as it is in force.
    wanted = settingsFromDocument(json, settings_);
  } catch (const DecodingError& error) {
    return describeDecodingError(error);
  }
  const auto refuse = [&](const std::string& why) {
    log_(failureLine("settings not written", why));
    return std::optional<std::string>(why);
  };
  // The file as it is now, and only when it is the one last read and decoded: a file being edited
  // in the meantime is never replaced by what the service last knew of it.
  struct stat status {};
  const bool present = ::stat(path_.c_str(), &status) == 0;
  if (!present && errno != ENOENT) return refuse(lastError(path_).message());
  // Refuses when nothing was read yet, when the file appeared or vanished since, or when it
  // differs. The order matters: read_ is dereferenced only after the second test has shown that it
  // has a value whenever the file is present.
  if (!everRead_ || present != read_.has_value() || (present && !sameFile(*read_, status)))
    return refuse(path_ + " changed since it was last read: the settings were not written");
  if (problem_) return refuse("the settings file is refused (" + *problem_ + "): it was kept");
  const Json current = settings_.toJson();
  // A missing file is the defaults in force, written out whole.
  Json file = current;
  if (present) {
    const Result<std::string> bytes =
        readFileAt(AT_FDCWD, path_, kMaximumSettingsLength, Follow::links);
    if (!bytes) return refuse(bytes.error().message());
    try {
      // The raw document is taken rather than the decoded settings, so that members the decoder
      // does not keep survive the rewriting.
      file = parseJson(*bytes);
    } catch (const DecodingError& error) {
      return refuse(path_ + " at " + describeDecodingError(error));
    }
    if (!file.is_object()) return refuse(path_ + " does not hold an object: it was kept");
  }
  const Json changed = wanted->toJson();
  // Without a file the defaults are written even when nothing changed; with one, an unchanged
  // request leaves it untouched.
  if (changed == current && present) return std::nullopt;
  mergeChanges(file, changed, current);
  const std::string text = file.dump(2) + "\n";
  // Checked again because the request's length says little about the result: the merged document
  // also carries the file's other members and the indentation.
  if (text.size() > kMaximumSettingsLength) return refuse(tooLong(text.size()));
  try {
    // Decodes the merged document as a later reading would and compares it with the request. This
    // catches what merging cannot express, such as a member that `wanted` leaves out but the file
    // still has.
    if (CompanionSettings::fromJson(JsonValue(file)) != *wanted)
      return refuse(path_ + " would not give the settings asked for: it was kept");
  } catch (const DecodingError& error) {
    return refuse(path_ + " would be refused at " + describeDecodingError(error));
  }
  Result<void> written = preparePrivateFolderOf(path_, ::getuid());
  if (written) written = replaceFile(path_, text);
  if (!written) {
    log_(failureLine("cannot write the settings", written.error().message()));
    return written.error().message();
  }
  log_("settings written to " + escapeLogText(path_));
  return std::nullopt;
}

}  // namespace tarnwick
