// The relay agent's pass and the search for the app's lease file.
#include "relay/RelayAgent.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "core/lid/LeaseRelay.hpp"
#include "core/lid/LidLease.hpp"
#include "platform/fd/DirectoryEntries.hpp"
#include "platform/fd/Files.hpp"
#include "platform/fd/UniqueFd.hpp"
#include "platform/log/LogText.hpp"

namespace tarnwick {

namespace {

/// How the app's group containers end: the bare group, which the team-prefixed one ends with too.
constexpr std::string_view kContainerSuffix = LeaseRelayService::groups.back();

}  // namespace

std::optional<std::string> groupContainerLease(const std::string& groupContainers) {
  const UniqueFd directory(
      ::open(groupContainers.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  if (!directory) return std::nullopt;
  std::optional<std::string> found;
  forEachEntry(directory.get(), [&](std::string_view name) {
    if (found || !name.ends_with(kContainerSuffix)) return;
    std::string path = groupContainers + "/" + std::string(name) + "/lease.json";
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) found = std::move(path);
  });
  return found;
}

std::optional<std::string> findLeaseFile(const LeaseSource& source) {
  if (source.kind == LeaseSource::Kind::groupContainers) return groupContainerLease(source.path);
  struct stat status {};
  if (::stat(source.path.c_str(), &status) != 0) return std::nullopt;
  return source.path;
}

RelayAgent::RelayAgent(RelayReceiver& receiver, LeaseSource source, Clock clock, WriteLog log)
    : receiver_(receiver),
      source_(std::move(source)),
      clock_(std::move(clock)),
      log_(std::move(log)) {}

std::string RelayAgent::pass() {
  if (const auto lastReceived = receiver_.lastReceived()) {
    // A clock set back makes the age negative, which counts as fresh.
    if (secondsBetween(clock_(), *lastReceived) < LeaseRelayService::silenceLimit)
      return "relaying the lease the app sends";
  }
  RelayedCopy& copy = receiver_.copy();
  const std::optional<std::string> leaseFile = findLeaseFile(source_);
  if (!leaseFile) {
    copy.remove();
    return "no lease to relay";
  }
  // The app's own file, through a link when it is one.
  const Result<std::string> bytes =
      readFileAt(AT_FDCWD, *leaseFile, LidLease::maximumFileSize, Follow::links);
  if (!bytes) {
    copy.remove();
    return "lease at " + escapeLogText(*leaseFile) +
           " exists but cannot be read: " + escapeLogText(bytes.error().code.message());
  }
  // A copy already holding these bytes is left alone: rewriting it would wake the daemon for
  // nothing at every pass.
  if (const Result<void> written = copy.update(*bytes); !written)
    return failureLine("cannot write " + escapeLogText(copy.path()),
                       written.error().code.message());
  return "relaying the lease from " + escapeLogText(*leaseFile);
}

void RelayAgent::step() {
  std::string message = pass();
  if (message == lastMessage_) return;
  log_(message);
  lastMessage_ = std::move(message);
}

}  // namespace tarnwick
