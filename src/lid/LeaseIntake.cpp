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

#include "platform/fd/DirectoryEntries.hpp"
#include "platform/fd/Files.hpp"
#include "platform/fd/HeldAttributes.hpp"
#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kJson = ".json";

// A candidate: a name opened relative to a folder (the fixed lease file's, or the relay
// directory).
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

// The fixed lease file's name within its folder.
std::string leaseFileName(const std::string& leaseFile) {
  const std::string::size_type slash = leaseFile.rfind('/');
  return slash == std::string::npos ? leaseFile : leaseFile.substr(slash + 1);
}

Candidates listCandidates(const LeasePaths& paths, int leaseFolder) {
  Candidates candidates;
  candidates.list.push_back({leaseFolder, leaseFileName(paths.leaseFile), false});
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
  return candidate.relayed ? paths.relayDirectory + "/" + candidate.name : paths.leaseFile;
}

// A person's lease as the start-up diagnosis names it.
std::string handedPath(const HandedLease& handed, const LeasePaths& paths) {
  return "uid " + std::to_string(handed.uid) + " on " + paths.handoverSocket;
}

// Adds `lease` to the reading, and makes it the chosen one when it ends later than the one so far.
void add(const LidLease& lease, LeaseReading& reading) {
  reading.found.push_back(lease);
  if (!reading.lease || lease.expiresAt > reading.lease->expiresAt) reading.lease = lease;
}

// Adds the lease in `bytes` to the reading when it decodes.
void take(const std::optional<std::string>& bytes, LeaseReading& reading) {
  if (!bytes) return;
  try {
    add(LidLease::decode(*bytes), reading);
  } catch (const std::exception&) {
    // Not a lease: skipped for this poll.
  }
}

}  // namespace

std::optional<std::string> readOpenedLease(const OpenedFile& file) {
  if (file.status.st_nlink != 1) return std::nullopt;
  Result<std::string> bytes = readOpenedFile(file, LidLease::maximumFileSize);
  if (!bytes) return std::nullopt;
  return std::move(bytes).value();
}

UniqueFd openLeaseFolder(const std::string& leaseFile) {
  const std::string::size_type slash = leaseFile.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : leaseFile.substr(0, slash));
  return UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

std::vector<std::string> leaseCandidates(const LeasePaths& paths) {
  std::vector<std::string> result;
  const UniqueFd folder = openLeaseFolder(paths.leaseFile);
  for (const Candidate& candidate : listCandidates(paths, folder.get()).list)
    result.push_back(pathOf(candidate, paths));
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

std::vector<CandidateCheck> checkCandidates(const LeasePaths& paths, int leaseFolder,
                                            const std::vector<HandedLease>& handed) {
  std::vector<CandidateCheck> checks;
  const Candidates candidates = listCandidates(paths, leaseFolder);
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
  // Only root and the trusted owners may connect at all.
  for (const HandedLease& person : handed)
    checks.push_back({handedPath(person, paths), person.lease.has_value(), true, person.connected});
  return checks;
}

std::vector<CandidateCheck> checkCandidates(const LeasePaths& paths) {
  const UniqueFd folder = openLeaseFolder(paths.leaseFile);
  return checkCandidates(paths, folder.get(), {});
}

std::optional<LidLease> readLease(const LeasePaths& paths) {
  const UniqueFd folder = openLeaseFolder(paths.leaseFile);
  return readLeaseUnlessStopped(paths, {}, folder.get(), {}).lease;
}

LeaseReading readLeaseUnlessStopped(const LeasePaths& paths,
                                    const std::function<bool()>& stopRequested, int leaseFolder,
                                    const std::vector<HandedLease>& handed) {
  LeaseReading reading;
  const Candidates candidates = listCandidates(paths, leaseFolder);
  for (const Candidate& candidate : candidates.list) {
    if (stopRequested && stopRequested()) return {std::nullopt, {}, true};
    if (!bearsOwnersName(candidate)) continue;
    const std::optional<OpenedFile> file = openCandidate(candidate.directory, candidate.name);
    if (!file || !isTrusted(candidate, file->status, paths.trustedOwners)) continue;
    take(readOpenedLease(*file), reading);
  }
  for (const HandedLease& person : handed)
    if (person.lease) add(*person.lease, reading);
  return reading;
}

}  // namespace tarnwick
