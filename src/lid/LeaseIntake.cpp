// Lease intake through descriptors: every candidate is opened once, without following a link or
// blocking, and judged and read through that descriptor, so the file read is the file judged.
#include "lid/LeaseIntake.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <string_view>

#include "lid/RuntimeCopies.hpp"
#include "platform/fd/DirectoryEntries.hpp"
#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {
namespace {

constexpr int kCandidateOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// A candidate: a name opened relative to a folder (AT_FDCWD for the fixed lease file's path).
struct Candidate {
  int directory;
  std::string name;
};

// The candidates, holding the opened relay directory that relayed copies are opened from.
struct Candidates {
  UniqueFd relayDirectory;
  std::vector<Candidate> list;
};

Candidates listCandidates(const LeasePaths& paths) {
  Candidates candidates;
  candidates.list.push_back({AT_FDCWD, paths.leaseFile});
  if (paths.copies != CopyLayout::sharedDirectory) return candidates;
  candidates.relayDirectory.reset(
      ::open(paths.relayDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  const int directory = candidates.relayDirectory.get();
  if (directory < 0) return candidates;
  forEachEntry(directory, [&](std::string_view name) {
    if (name.ends_with(".json")) candidates.list.push_back({directory, std::string(name)});
  });
  return candidates;
}

UniqueFd openCandidate(int directory, const std::string& name) {
  return UniqueFd(::openat(directory, name.c_str(), kCandidateOpenFlags));
}

bool isTrusted(const struct stat& status, OwnerRange trustedOwners) {
  return isTrustedOwnership(status.st_uid, status.st_mode, trustedOwners);
}

// Reads an opened regular file of a single link, refusing anything above the size bound (also a
// file that grows while it is read).
std::optional<std::string> readBounded(int fd, const struct stat& status) {
  if (!S_ISREG(status.st_mode) || status.st_nlink != 1 || status.st_size < 0 ||
      static_cast<std::uint64_t>(status.st_size) > maximumLeaseFileSize)
    return std::nullopt;
  // Room for one byte more than the file claims, so that growth shows; grown up to the bound. A
  // regular file's read comes back short only at its end, which saves the read that returns 0.
  std::string bytes(static_cast<std::size_t>(status.st_size) + 1, '\0');
  std::size_t size = 0;
  for (;;) {
    const ssize_t got = ::read(fd, bytes.data() + size, bytes.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    size += static_cast<std::size_t>(got);
    if (size > maximumLeaseFileSize) return std::nullopt;
    if (size < bytes.size()) break;
    bytes.resize(std::min(bytes.size() * 2, maximumLeaseFileSize + 1));
  }
  bytes.resize(size);
  return bytes;
}

// Reads the opened, trusted candidate and makes its lease the chosen one when it decodes and ends
// later than the one chosen so far.
void takeIfLater(int fd, const struct stat& status, std::optional<LidLease>& chosen) {
  const std::optional<std::string> bytes = readBounded(fd, status);
  if (!bytes) return;
  try {
    const LidLease lease = LidLease::decode(*bytes);
    if (!chosen || lease.expiresAt > chosen->expiresAt) chosen = lease;
  } catch (const std::exception&) {
    // Not a lease: skipped for this poll.
  }
}

std::optional<std::string> readOpened(int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return readBounded(fd, status);
}

}  // namespace

std::vector<std::string> leaseCandidates(const LeasePaths& paths) {
  std::vector<std::string> result;
  for (const Candidate& candidate : listCandidates(paths).list)
    result.push_back(candidate.directory == AT_FDCWD ? candidate.name
                                                     : paths.relayDirectory + "/" + candidate.name);
  if (paths.copies == CopyLayout::runtimeFolders)
    for (const UserRuntimeFolder& folder : userRuntimeFolders(paths.runtimeRoot))
      result.push_back(runtimeCopyPath(folder));
  return result;
}

bool isTrustedOwnership(std::uint32_t ownerId, mode_t mode, OwnerRange trustedOwners) {
  if (ownerId != 0 && !trustedOwners.contains(ownerId)) return false;
  return (mode & 0022) == 0;
}

bool isTrustworthy(const std::string& path, OwnerRange trustedOwners) {
  const UniqueFd fd = openCandidate(AT_FDCWD, path);
  struct stat status;
  return fd && ::fstat(fd.get(), &status) == 0 && isTrusted(status, trustedOwners);
}

std::optional<std::string> readLeaseFile(const std::string& path) {
  const UniqueFd fd = openCandidate(AT_FDCWD, path);
  if (!fd) return std::nullopt;
  return readOpened(fd.get());
}

std::optional<LidLease> readLease(const LeasePaths& paths) {
  std::optional<LidLease> chosen;
  const Candidates candidates = listCandidates(paths);
  for (const Candidate& candidate : candidates.list) {
    const UniqueFd fd = openCandidate(candidate.directory, candidate.name);
    struct stat status;
    if (!fd || ::fstat(fd.get(), &status) != 0 || !isTrusted(status, paths.trustedOwners)) continue;
    takeIfLater(fd.get(), status, chosen);
  }
  if (paths.copies == CopyLayout::runtimeFolders) {
    for (const UserRuntimeFolder& folder : userRuntimeFolders(paths.runtimeRoot)) {
      const UniqueFd fd = openRuntimeCopy(folder, kCandidateOpenFlags);
      struct stat status;
      if (!fd || ::fstat(fd.get(), &status) != 0 || status.st_uid != folder.uid ||
          !isTrusted(status, paths.trustedOwners))
        continue;
      takeIfLater(fd.get(), status, chosen);
    }
  }
  return chosen;
}

}  // namespace tarnwick
