// The relay agent's loop and the search of the app's group containers.
#include "relay/RelayAgent.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/lid/LeaseRelay.hpp"

namespace tarnwick {

namespace {

constexpr std::string_view kContainerSuffix = "group.orvu.tarnwick";

std::error_code lastError() {
  return {errno, std::generic_category()};
}

/// Reads a whole regular file of at most kMaximumLeaseFileSize bytes. The open does not wait on a
/// FIFO and the size bound holds whatever the file claims.
std::error_code readLeaseFile(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return lastError();
  std::error_code error;
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    error = lastError();
  } else if (S_ISDIR(status.st_mode)) {
    error = std::make_error_code(std::errc::is_a_directory);
  } else if (!S_ISREG(status.st_mode)) {
    error = std::make_error_code(std::errc::invalid_argument);
  } else {
    bytes.clear();
    char buffer[4096];
    for (;;) {
      const ssize_t count = ::read(fd, buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) {
        error = lastError();
        break;
      }
      if (count == 0) break;
      if (bytes.size() + static_cast<std::size_t>(count) > kMaximumLeaseFileSize) {
        error = std::make_error_code(std::errc::file_too_large);
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
  }
  ::close(fd);
  return error;
}

}  // namespace

std::optional<std::string> groupContainerLease(const std::string& groupContainers) {
  DIR* directory = ::opendir(groupContainers.c_str());
  if (directory == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (!name.ends_with(kContainerSuffix)) continue;
    std::string path = groupContainers + "/" + std::string(name) + "/lease.json";
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
      found = std::move(path);
      break;
    }
  }
  ::closedir(directory);
  return found;
}

RelayAgent::RelayAgent(RelayReceiver& receiver, std::string groupContainers, Clock clock,
                       LogSink log)
    : receiver_(receiver),
      groupContainers_(std::move(groupContainers)),
      clock_(std::move(clock)),
      log_(std::move(log)) {}

std::string RelayAgent::pass() {
  if (const auto lastReceived = receiver_.lastReceived()) {
    // A clock set back makes the age negative, which counts as fresh.
    if (secondsBetween(clock_(), *lastReceived) < LeaseRelayService::silenceLimit)
      return "relaying the lease the app sends";
  }
  RelayedCopy& copy = receiver_.copy();
  const std::optional<std::string> leaseFile = groupContainerLease(groupContainers_);
  if (!leaseFile) {
    copy.remove();
    return "no lease to relay";
  }
  std::string bytes;
  if (const std::error_code error = readLeaseFile(*leaseFile, bytes)) {
    copy.remove();
    return "lease at " + *leaseFile + " exists but cannot be read: " + error.message();
  }
  if (const std::error_code error = copy.write(bytes))
    return "cannot write " + copy.path() + ": " + error.message();
  return "relaying the lease from " + *leaseFile;
}

void RelayAgent::step() {
  std::string message = pass();
  if (message == lastMessage_) return;
  log_(message);
  lastMessage_ = std::move(message);
}

void RelayAgent::run(const std::function<void(Seconds)>& sleep) {
  for (;;) {
    step();
    sleep(kRelayPollInterval);
  }
}

}  // namespace tarnwick
