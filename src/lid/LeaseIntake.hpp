// Lease intake: which files may hold a lease, which of them the root daemon believes, and the one
// lease it hands to the policy.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/lid/LidLease.hpp"
#include "lid/LidSettings.hpp"

namespace tarnwick {

/// The most a lease file may hold; a lease is about 150 bytes.
inline constexpr std::size_t maximumLeaseFileSize = std::size_t{64} * 1024;

/// The fixed lease file, then the relayed copies of the layout: every entry of the shared relay
/// directory whose name ends in ".json", in listing order (a relay directory that cannot be listed
/// adds nothing), or the copy in each user's runtime folder (lid/RuntimeCopies.hpp).
std::vector<std::string> leaseCandidates(const LeasePaths& paths);

/// The ownership rule: owner root or one of `trustedOwners` (on the Mac 500 and above), and
/// writable neither by the file's group nor by others.
bool isTrustedOwnership(std::uint32_t ownerId, mode_t mode, OwnerRange trustedOwners);

/// Whether the entry at `path` itself (never a symbolic link's target) is trusted: it is opened
/// without following a link or blocking, and the ownership rule is applied to what was opened.
bool isTrustworthy(const std::string& path, OwnerRange trustedOwners);

/// The bytes of the entry at `path` when it is a regular file with a single link and at most
/// maximumLeaseFileSize bytes, opened and read without following a link or blocking.
std::optional<std::string> readLeaseFile(const std::string& path);

/// The trusted, decodable candidate with the latest expiresAt (expired ones included); on a tie
/// the earlier candidate. Each file is opened once, judged by what was opened and read from it; a
/// copy in a user's runtime folder counts only when that user owns it.
std::optional<LidLease> readLease(const LeasePaths& paths);

}  // namespace tarnwick
