// A file system that never answers, mounted for a test: every lookup, open or attribute refresh
// below it waits until the object goes, as with a user's FUSE server that stops reading or a dead
// network mount. It speaks to the kernel's FUSE device directly and never reads it, so no FUSE
// library or helper program is involved.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tarnwick::testing {

/// The mount on `place` (a folder, or a file with `file` true), owned by `owner`, open to every
/// user. error() says why there is none (no /dev/fuse, no right to mount), empty when it is there.
/// Going away closes the device, which fails every waiting request, and detaches the mount.
class StalledMount {
 public:
  StalledMount(std::string place, uid_t owner, bool file = false) : place_(std::move(place)) {
    device_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device_ < 0) {
      error_ = std::string("/dev/fuse: ") + std::strerror(errno);
      return;
    }
    const std::string options =
        "fd=" + std::to_string(device_) + (file ? ",rootmode=100644" : ",rootmode=40755") +
        ",user_id=" + std::to_string(owner) + ",group_id=" + std::to_string(owner) + ",allow_other";
    if (::mount("stalled", place_.c_str(), "fuse.stalled", MS_NOSUID | MS_NODEV, options.c_str()) !=
        0) {
      error_ = std::string("mount: ") + std::strerror(errno);
      ::close(device_);
      device_ = -1;
    }
  }
  ~StalledMount() {
    if (device_ < 0) return;
    ::close(device_);
    ::umount2(place_.c_str(), MNT_DETACH);
  }
  StalledMount(const StalledMount&) = delete;
  StalledMount& operator=(const StalledMount&) = delete;

  const std::string& error() const { return error_; }

 private:
  std::string place_;
  int device_ = -1;
  std::string error_;
};

}  // namespace tarnwick::testing
