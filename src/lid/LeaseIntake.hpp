// Lease intake: which files may hold a lease, which of them the root daemon believes, and the one
// lease it hands to the policy.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lid/LidLease.hpp"
#include "lid/LeaseHandover.hpp"
#include "places/LidSettings.hpp"
#include "platform/fd/Files.hpp"
#include "platform/fd/UniqueFd.hpp"

namespace tarnwick {

/// The folder of the fixed lease file, opened once (as a place, never through a final link), so
/// that reading the file later looks nothing up in the folders above it, which users may search
/// (and so hold up). An invalid descriptor when it cannot be opened: the file then counts as
/// absent.
UniqueFd openLeaseFolder(const std::string& leaseFile);

/// The fixed lease file, then the relayed copies of the shared relay directory: every entry whose
/// name ends in ".json", in listing order (a relay directory that cannot be listed adds nothing).
/// The leases people hand over (lid/LeaseHandover.hpp) have no path and come after these.
std::vector<std::string> leaseCandidates(const LeasePaths& paths);

/// The ownership rule: owner root or one of `trustedOwners` (on the Mac 500 and above), and
/// writable neither by the file's group nor by others.
bool isTrustedOwnership(std::uint32_t ownerId, mode_t mode, OwnerRange trustedOwners);

/// The naming rule of relayed copies: the name the relay agent writes, `ownerId` in canonical
/// decimal (no sign, no leading zero, nothing else) followed by ".json".
bool isRelayedCopyName(std::string_view name, std::uint32_t ownerId);

/// Whether the entry at `path` itself (never a symbolic link's target) is trusted: it is opened
/// without following a link or blocking, and the ownership rule is applied to what was opened.
bool isTrustworthy(const std::string& path, OwnerRange trustedOwners);

/// The bytes of `file` when it is a regular file with a single link and at most
/// LidLease::maximumFileSize bytes (also when it grows while it is read).
std::optional<std::string> readOpenedLease(const OpenedFile& file);

/// The bytes of the entry at `path` when it is a regular file with a single link and at most
/// LidLease::maximumFileSize bytes, opened and read without following a link or blocking.
std::optional<std::string> readLeaseFile(const std::string& path);

/// One candidate as the start-up diagnosis shows it. A relayed entry that does not bear its
/// owner's name is neither readable nor trusted, and nothing of it is read to say so.
struct CandidateCheck {
  std::string path;
  /// The safe read gets its bytes (handed over: they decode as a lease).
  bool readable;
  /// It passes the ownership rule (and, relayed, the naming rule).
  bool trusted;
  /// Something is at the path, looked at without following a link (handed over: the person's
  /// agent is connected).
  bool exists = false;
  bool operator==(const CandidateCheck&) const = default;
};

/// Every candidate, in leaseCandidates' order, judged as readLease judges it, the fixed file read
/// through `leaseFolder` (openLeaseFolder); then each person of `handed`, named by their user id
/// and the socket at `handoverSocket`.
std::vector<CandidateCheck> checkCandidates(const LeasePaths& paths, int leaseFolder,
                                            const std::vector<HandedLease>& handed);
/// The same for the files alone, the fixed file's folder opened now.
std::vector<CandidateCheck> checkCandidates(const LeasePaths& paths);

/// The trusted, decodable candidate with the latest expiresAt (expired ones included); on a tie
/// the earlier candidate. A relayed copy is opened only when its entry, looked at unfollowed,
/// bears its owner's name. Each file is opened once, judged by what was opened and read from it.
std::optional<LidLease> readLease(const LeasePaths& paths);

/// What readLeaseUnlessStopped found.
struct LeaseReading {
  /// The latest-ending of `found`.
  std::optional<LidLease> lease;
  /// Every trusted, decodable candidate's lease, in the candidates' order.
  std::vector<LidLease> found;
  /// `stopRequested` said yes; `lease` is then empty.
  bool stopped = false;
};

/// readLease with the fixed file read through `leaseFolder` (openLeaseFolder) and the leases of
/// `handed` after the files, asking `stopRequested` before each file and giving up at its first
/// yes.
LeaseReading readLeaseUnlessStopped(const LeasePaths& paths,
                                    const std::function<bool()>& stopRequested, int leaseFolder,
                                    const std::vector<HandedLease>& handed);

}  // namespace tarnwick
