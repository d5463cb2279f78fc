// Lease intake through descriptors: every candidate is opened once, without following a link or
// blocking, and judged and read through that descriptor, so the file read is the file judged.
#include "LeaseIntake.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>

#include "UniqueFd.hpp"

namespace tarnwick {
namespace {

constexpr int kCandidateOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// A candidate as the path reported and the name opened relative to its folder.
struct Candidate {
  std::string path;
  int directory;
  std::string name;
};

struct ClosesListing {
  void operator()(DIR* listing) const { ::closedir(listing); }
};

// The candidates, holding the opened relay directory that relayed copies are opened from.
struct Candidates {
  std::unique_ptr<DIR, ClosesListing> relayDirectory;
  std::vector<Candidate> list;
};

Candidates listCandidates(const LidPaths& paths) {
  Candidates candidates;
  candidates.list.push_back({paths.leaseFile, AT_FDCWD, paths.leaseFile});
  candidates.relayDirectory.reset(::opendir(paths.relayDirectory.c_str()));
  DIR* listing = candidates.relayDirectory.get();
  if (!listing) return candidates;
  const int directory = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!name.ends_with(".json")) continue;
    candidates.list.push_back(
        {paths.relayDirectory + "/" + std::string(name), directory, std::string(name)});
  }
  return candidates;
}

UniqueFd openCandidate(int directory, const std::string& name) {
  return UniqueFd(::openat(directory, name.c_str(), kCandidateOpenFlags));
}

bool isTrusted(const struct stat& status) {
  return isTrustedOwnership(status.st_uid, status.st_mode);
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

std::optional<std::string> readOpened(int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return readBounded(fd, status);
}

}  // namespace

std::vector<std::string> leaseCandidates(const LidPaths& paths) {
  std::vector<std::string> result;
  for (Candidate& candidate : listCandidates(paths).list)
    result.push_back(std::move(candidate.path));
  return result;
}

bool isTrustedOwnership(std::uint32_t ownerId, mode_t mode) {
  if (ownerId >= 1 && ownerId <= 499) return false;
  return (mode & 0022) == 0;
}

bool isTrustworthy(const std::string& path) {
  const UniqueFd fd = openCandidate(AT_FDCWD, path);
  struct stat status;
  return fd && ::fstat(fd.get(), &status) == 0 && isTrusted(status);
}

std::optional<std::string> readLeaseFile(const std::string& path) {
  const UniqueFd fd = openCandidate(AT_FDCWD, path);
  if (!fd) return std::nullopt;
  return readOpened(fd.get());
}

std::optional<LidLease> readLease(const LidPaths& paths) {
  std::optional<LidLease> chosen;
  const Candidates candidates = listCandidates(paths);
  for (const Candidate& candidate : candidates.list) {
    const UniqueFd fd = openCandidate(candidate.directory, candidate.name);
    struct stat status;
    if (!fd || ::fstat(fd.get(), &status) != 0 || !isTrusted(status)) continue;
    const std::optional<std::string> bytes = readBounded(fd.get(), status);
    if (!bytes) continue;
    try {
      const LidLease lease = LidLease::decode(*bytes);
      if (!chosen || lease.expiresAt > chosen->expiresAt) chosen = lease;
    } catch (const std::exception&) {
      // Not a lease: skipped for this poll.
    }
  }
  return chosen;
}

}  // namespace tarnwick
