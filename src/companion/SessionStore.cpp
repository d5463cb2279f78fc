// Reading, writing and removing the kept session.
#include "companion/SessionStore.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "companion/client/CompanionSettings.hpp"
#include "platform/fd/Files.hpp"
#include "platform/fd/PrivateFolder.hpp"
#include "platform/log/LogText.hpp"

namespace tarnwick {
namespace {

/// The most bytes a session file may hold.
constexpr std::size_t kMaximumFileSize = std::size_t{64} * 1024;

// Shared by load() and save(): a file written with one date coding and read with another would
// give wrong times.
constexpr DateCoding kSessionDates = DateCoding::secondsSince1970;

}  // namespace

std::optional<Session> SessionStore::load(const WriteLog& log) const {
  // The size limit bounds what is read into memory, and a symbolic link at the path is followed.
  const Result<std::string> bytes = readFileAt(AT_FDCWD, path_, kMaximumFileSize, Follow::links);
  if (!bytes) {
    if (bytes.error().code != std::errc::no_such_file_or_directory)
      log(failureLine("cannot read the session", bytes.error().message()));
    return std::nullopt;
  }
  // Both the parsing and the decoding can throw, so malformed JSON and a well-formed document that
  // is no session end in the same refusal. The refused file stays on disk until the next save()
  // replaces or removes it.
  try {
    const Json json = parseJson(*bytes);
    Session session = Session::fromJson(JsonValue(json), kSessionDates);
    log("session resumed from " + escapeLogText(path_));
    return session;
  } catch (const DecodingError& error) {
    log("session refused: " + escapeLogText(path_) + " at " +
        escapeLogText(describeDecodingError(error)));
    return std::nullopt;
  }
}

std::optional<std::string> SessionStore::save(const std::optional<Session>& session) const {
  if (!session) {
    // A file already gone counts as removed, so saving no session twice in a row succeeds both
    // times.
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
      return failureLine("cannot remove the session", lastError(path_).message());
    return std::nullopt;
  }
  // The folder has to be ready before the file can be put in it; when that fails, the replacement
  // is skipped and the folder's error is the one reported.
  Result<void> written = preparePrivateFolderOf(path_, ::getuid());
  if (written) written = replaceFile(path_, session->toJson(kSessionDates).dump());
  if (!written) return failureLine("cannot keep the session", written.error().message());
  return std::nullopt;
}

}  // namespace tarnwick
