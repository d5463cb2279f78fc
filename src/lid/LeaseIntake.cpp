// Lease intake through descriptors: every candidate is opened once, without following a link or
// blocking, and judged and read through that descriptor, so the file read is the file judged. A
// relayed copy is opened at all only under its owner's name, so entries that anyone may plant in
// the relay directory cost a look at their attributes and no read.
#include "lid/LeaseIntake.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <exception>
#include <optional>
#include <utility>

#include "lid/RuntimeCopies.hpp"
#include "platform/fd/DirectoryEntries.hpp"
#include "platform/fd/Files.hpp"
#include "platform/fd/OpenBeneath.hpp"
#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kJson = ".json";

// A candidate: a name opened relative to a folder (AT_FDCWD for the fixed lease file's path).
struct Candidate {
  int directory;
  std::string name;
  // A relayed copy, believed only under its owner's name.
  bool relayed;
};

// The candidates, holding the opened relay directory that relayed copies are opened from.
struct Candidates {
  UniqueFd relayDirectory;
  std::vector<Candidate> list;
};

Candidates listCandidates(const LeasePaths& paths) {
  Candidates candidates;
  candidates.list.push_back({AT_FDCWD, paths.leaseFile, false});
  if (paths.copies != CopyLayout::sharedDirectory) return candidates;
  candidates.relayDirectory.reset(
      ::open(paths.relayDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  const int directory = candidates.relayDirectory.get();
  if (directory < 0) return candidates;
  forEachEntry(directory, [&](std::string_view name) {
    if (name.ends_with(kJson)) candidates.list.push_back({directory, std::string(name), true});
  });
  return candidates;
}

// The user id a relayed copy's name stands for; nothing when the name is not one the relay agent
// writes.
std::optional<std::uint32_t> namedOwner(std::string_view name) {
  if (!name.ends_with(kJson)) return std::nullopt;
  const std::string_view digits = name.substr(0, name.size() - kJson.size());
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
  std::uint32_t owner = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), owner);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return owner;
}

// Whether the candidate may be opened: a relayed entry only when it bears its owner's name,
// looked at without following a link and without opening it.
bool bearsOwnersName(const Candidate& candidate) {
  if (!candidate.relayed) return true;
  const std::optional<std::uint32_t> owner = namedOwner(candidate.name);
  if (!owner) return false;
  struct stat status;
  return ::fstatat(candidate.directory, candidate.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) ==
             0 &&
         status.st_uid == *owner;
}

// The candidate opened without following a link or blocking, with the status of what was opened.
std::optional<OpenedFile> openCandidate(int directory, const std::string& name) {
  Result<OpenedFile> file = openFileAt(directory, name, Follow::noLinks);
  if (!file) return std::nullopt;
  return std::move(file).value();
}

// The ownership rule on what was opened; a relayed copy must still bear its owner's name (the
// entry may have been replaced since it was looked at).
bool isTrusted(const Candidate& candidate, const struct stat& status, OwnerRange trustedOwners) {
  if (candidate.relayed && !isRelayedCopyName(candidate.name, status.st_uid)) return false;
  return isTrustedOwnership(status.st_uid, status.st_mode, trustedOwners);
}

std::string pathOf(const Candidate& candidate, const LeasePaths& paths) {
  return candidate.relayed ? paths.relayDirectory + "/" + candidate.name : candidate.name;
}

// Adds the lease in `bytes` to the reading when it decodes, and makes it the chosen one when it
// ends later than the one so far.
void take(const std::optional<std::string>& bytes, LeaseReading& reading) {
  if (!bytes) return;
  try {
    const LidLease lease = LidLease::decode(*bytes);
    reading.found.push_back(lease);
    if (!reading.lease || lease.expiresAt > reading.lease->expiresAt) reading.lease = lease;
  } catch (const std::exception&) {
    // Not a lease: skipped for this poll.
  }
}

// The users' copies of the layout, looked at through `readCopies` or here; none in the
// shared-directory layout.
CopyReading readCopiesOf(const LeasePaths& paths, const ReadCopies& readCopies,
                         const std::function<bool()>& stopRequested) {
  if (paths.copies != CopyLayout::runtimeFolders) return {};
  std::vector<UserRuntimeFolder> folders = userRuntimeFolders(paths.runtimeRoot);
  if (!readCopies) return readCopiesHere(folders, paths.trustedOwners, stopRequested);
  return readCopies(std::move(folders), paths.trustedOwners, stopRequested);
}

}  // namespace

std::optional<std::string> readOpenedLease(const OpenedFile& file) {
  if (file.status.st_nlink != 1) return std::nullopt;
  Result<std::string> bytes = readOpenedFile(file, LidLease::maximumFileSize);
  if (!bytes) return std::nullopt;
  return std::move(bytes).value();
}

std::vector<std::string> leaseCandidates(const LeasePaths& paths) {
  std::vector<std::string> result;
  for (const Candidate& candidate : listCandidates(paths).list)
    result.push_back(pathOf(candidate, paths));
  if (paths.copies == CopyLayout::runtimeFolders) {
    for (const UserRuntimeFolder& folder : userRuntimeFolders(paths.runtimeRoot))
      result.push_back(runtimeCopyPath(folder));
  }
  return result;
}

bool isTrustedOwnership(std::uint32_t ownerId, mode_t mode, OwnerRange trustedOwners) {
  if (ownerId != 0 && !trustedOwners.contains(ownerId)) return false;
  return (mode & 0022) == 0;
}

bool isRelayedCopyName(std::string_view name, std::uint32_t ownerId) {
  return namedOwner(name) == ownerId;
}

bool isTrustworthy(const std::string& path, OwnerRange trustedOwners) {
  const std::optional<OpenedFile> file = openCandidate(AT_FDCWD, path);
  return file && isTrustedOwnership(file->status.st_uid, file->status.st_mode, trustedOwners);
}

std::optional<std::string> readLeaseFile(const std::string& path) {
  const std::optional<OpenedFile> file = openCandidate(AT_FDCWD, path);
  if (!file) return std::nullopt;
  return readOpenedLease(*file);
}

std::vector<CandidateCheck> checkCandidates(const LeasePaths& paths, const ReadCopies& readCopies) {
  std::vector<CandidateCheck> checks;
  const Candidates candidates = listCandidates(paths);
  for (const Candidate& candidate : candidates.list) {
    CandidateCheck check{pathOf(candidate, paths), false, false,
                         entryPresent(candidate.directory, candidate.name)};
    if (bearsOwnersName(candidate)) {
      if (const std::optional<OpenedFile> file =
              openCandidate(candidate.directory, candidate.name)) {
        // Replaced since the look above by an entry of another owner: not read either.
        const bool named =
            !candidate.relayed || isRelayedCopyName(candidate.name, file->status.st_uid);
        check.readable = named && readOpenedLease(*file).has_value();
        check.trusted = isTrusted(candidate, file->status, paths.trustedOwners);
      }
    }
    checks.push_back(std::move(check));
  }
  for (const UserCopy& copy : readCopiesOf(paths, readCopies, {}).copies) {
    const CopyLook look = copy.look.value_or(CopyLook{});
    checks.push_back({copy.path, look.bytes.has_value(), look.trusted, look.exists});
  }
  return checks;
}

std::optional<LidLease> readLease(const LeasePaths& paths) {
  return readLeaseUnlessStopped(paths, {}).lease;
}

LeaseReading readLeaseUnlessStopped(const LeasePaths& paths,
                                    const std::function<bool()>& stopRequested,
                                    const ReadCopies& readCopies) {
  LeaseReading reading;
  const Candidates candidates = listCandidates(paths);
  for (const Candidate& candidate : candidates.list) {
    if (stopRequested && stopRequested()) return {std::nullopt, {}, true};
    if (!bearsOwnersName(candidate)) continue;
    const std::optional<OpenedFile> file = openCandidate(candidate.directory, candidate.name);
    if (!file || !isTrusted(candidate, file->status, paths.trustedOwners)) continue;
    take(readOpenedLease(*file), reading);
  }
  const CopyReading copies = readCopiesOf(paths, readCopies, stopRequested);
  if (copies.stopped) return {std::nullopt, {}, true};
  for (const UserCopy& copy : copies.copies) {
    if (copy.look && copy.look->trusted) take(copy.look->bytes, reading);
  }
  return reading;
}

}  // namespace tarnwick
