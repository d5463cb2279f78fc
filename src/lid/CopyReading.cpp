// The users' copies looked at through descriptors, in the caller's thread or in worker threads that
// the caller waits for with a time limit.
#include "lid/CopyReading.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "lid/LeaseIntake.hpp"
#include "platform/fd/OpenBeneath.hpp"

namespace tarnwick {
namespace {

// How often a waiting reader asks whether a termination signal arrived.
constexpr auto kStopLookInterval = std::chrono::milliseconds(10);

}  // namespace

CopyLook lookAtCopy(const UserRuntimeFolder& folder, OwnerRange trustedOwners) {
  CopyLook look;
  const UniqueFd inner = openCopyFolder(folder);
  if (!inner) return look;
  look.exists = entryPresent(inner.get(), std::string(kRuntimeCopyName));
  const std::optional<OpenedFile> file = openRuntimeCopy(folder);
  if (!file) return look;
  look.trusted = file->status.st_uid == folder.uid &&
                 isTrustedOwnership(file->status.st_uid, file->status.st_mode, trustedOwners);
  look.bytes = readOpenedLease(*file);
  return look;
}

CopyReading readCopiesHere(const std::vector<UserRuntimeFolder>& folders, OwnerRange trustedOwners,
                           const std::function<bool()>& stopRequested) {
  CopyReading reading;
  for (const UserRuntimeFolder& folder : folders) {
    if (stopRequested && stopRequested()) return {{}, {}, true};
    reading.copies.push_back(
        {folder.uid, runtimeCopyPath(folder), lookAtCopy(folder, trustedOwners)});
  }
  return reading;
}

// What the reader and its workers share: the users whose look is under way, those reported as
// stalled, and the looks of the current reading.
struct CopyReader::Shared {
  std::mutex mutex;
  std::condition_variable finished;
  std::set<uid_t> busy;
  std::set<uid_t> reported;
};

namespace {

// The looks of one reading, filled in by its workers; a worker that outlives the reading fills in
// a batch nobody reads any more.
struct Batch {
  std::vector<std::optional<CopyLook>> looks;
  std::size_t left = 0;
};

}  // namespace

CopyReader::CopyReader(Seconds limit) : limit_(limit), shared_(std::make_shared<Shared>()) {}

CopyReading CopyReader::read(std::vector<UserRuntimeFolder> folders, OwnerRange trustedOwners,
                             const std::function<bool()>& stopRequested) {
  // A stop already asked for is served before any look starts, as when the looks end first.
  if (stopRequested && stopRequested()) return {{}, {}, true};
  CopyReading reading;
  const auto batch = std::make_shared<Batch>();
  batch->looks.resize(folders.size());
  std::vector<bool> started(folders.size(), false);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    reading.copies.push_back({folders[i].uid, runtimeCopyPath(folders[i]), std::nullopt});
    {
      const std::lock_guard lock(shared_->mutex);
      if (!shared_->busy.insert(folders[i].uid).second) continue;
      ++batch->left;
    }
    try {
      std::thread([shared = shared_, batch, i, folder = std::move(folders[i]), trustedOwners] {
        CopyLook look = lookAtCopy(folder, trustedOwners);
        const std::lock_guard lock(shared->mutex);
        batch->looks[i] = std::move(look);
        --batch->left;
        shared->busy.erase(folder.uid);
        shared->reported.erase(folder.uid);
        shared->finished.notify_all();
      }).detach();
      started[i] = true;
    } catch (const std::system_error&) {
      // No thread to be had: this user has no look this time.
      const std::lock_guard lock(shared_->mutex);
      --batch->left;
      shared_->busy.erase(reading.copies[i].uid);
    }
  }
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(limit_));
  std::unique_lock lock(shared_->mutex);
  while (batch->left > 0) {
    if (stopRequested && stopRequested()) {
      reading.stopped = true;
      return reading;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    shared_->finished.wait_for(
        lock, std::min<std::chrono::steady_clock::duration>(deadline - now, kStopLookInterval));
  }
  for (std::size_t i = 0; i < reading.copies.size(); ++i) {
    reading.copies[i].look = batch->looks[i];
    if (started[i] && !batch->looks[i] && shared_->reported.insert(reading.copies[i].uid).second)
      reading.stalled.push_back(reading.copies[i].uid);
  }
  return reading;
}

}  // namespace tarnwick
