// Looking at the users' copies off the loop's thread. A user can make a lookup below its own folder
// hang (a file system mounted there that never answers); such a look holds up a worker thread of
// its own, never the loop that keeps the lock's deadlines and serves a termination signal.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Time.hpp"
#include "lid/RuntimeCopies.hpp"
#include "places/LidSettings.hpp"

namespace tarnwick {

/// What one look at a user's copy found.
struct CopyLook {
  /// Something is at the copy's name, reached without following a link or crossing a mount.
  bool exists = false;
  /// The bytes of a regular file of one link within the size bound, read through its descriptor.
  std::optional<std::string> bytes;
  /// What was opened passes the ownership rule and belongs to the folder's user.
  bool trusted = false;
  bool operator==(const CopyLook&) const = default;
};

/// Looks at `folder`'s copy in the calling thread.
CopyLook lookAtCopy(const UserRuntimeFolder& folder, OwnerRange trustedOwners);

/// One user's copy; no look when the look did not finish in time.
struct UserCopy {
  uid_t uid;
  std::string path;
  std::optional<CopyLook> look;
};

/// What one reading of the users' copies found, in the folders' order.
struct CopyReading {
  std::vector<UserCopy> copies;
  /// The users whose look ran out of time in this reading (each stall is reported once).
  std::vector<uid_t> stalled;
  /// A termination signal arrived while the reading was waited for.
  bool stopped = false;
};

/// Reads the copies of `folders`; a look that does not finish in time has none.
using ReadCopies =
    std::function<CopyReading(std::vector<UserRuntimeFolder> folders, OwnerRange trustedOwners,
                              const std::function<bool()>& stopRequested)>;

/// Every look taken in the calling thread, one after the other; nothing ever runs out of time.
CopyReading readCopiesHere(const std::vector<UserRuntimeFolder>& folders, OwnerRange trustedOwners,
                           const std::function<bool()>& stopRequested);

/// Takes each look in a worker thread of its own and waits for them together, at most `limit`,
/// asking stopRequested every few milliseconds meanwhile. A user whose earlier look has not
/// returned yet gets no new one (a user can hold up one thread, no more) and no look.
class CopyReader {
 public:
  explicit CopyReader(Seconds limit);
  CopyReading read(std::vector<UserRuntimeFolder> folders, OwnerRange trustedOwners,
                   const std::function<bool()>& stopRequested);

 private:
  struct Shared;
  Seconds limit_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace tarnwick
