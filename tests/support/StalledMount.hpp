// A file system that stops answering, mounted for a test: every lookup, open or attribute refresh
// below it waits until the object goes, as with a user's FUSE server that stops reading or a dead
// network mount. It speaks to the kernel's FUSE device directly, so no FUSE library or helper
// program is involved: it answers the first exchange and one look at its root, so that the root
// shows its owner as a user's server would show it, and then never reads the device again.
#pragma once

#include <fcntl.h>
#include <linux/fuse.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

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
      return;
    }
    std::thread look([this] {
      struct stat status {};
      (void)::stat(place_.c_str(), &status);
    });
    answerUntilRootSeen(owner, file ? S_IFREG | 0644 : S_IFDIR | 0755);
    look.join();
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
  // Answers the kernel's requests until one asking for the root's attributes was answered with
  // `owner` and `mode`: the first exchange with the kernel's version, anything else as unknown.
  void answerUntilRootSeen(uid_t owner, mode_t mode) const {
    alignas(fuse_in_header) char request[FUSE_MIN_READ_BUFFER];
    for (;;) {
      const ssize_t got = ::read(device_, request, sizeof request);
      if (got < static_cast<ssize_t>(sizeof(fuse_in_header))) return;
      fuse_in_header in{};
      std::memcpy(&in, request, sizeof in);
      fuse_out_header out{.len = sizeof out, .error = -ENOSYS, .unique = in.unique};
      if (in.opcode == FUSE_INIT) {
        fuse_init_in asked{};
        std::memcpy(&asked, request + sizeof in, std::min(sizeof asked, got - sizeof in));
        // The reply's first fields only, which every kernel version accepts.
        fuse_init_out init{};
        init.major = FUSE_KERNEL_VERSION;
        init.minor = asked.minor;
        init.max_write = 4096;
        reply(out, &init, FUSE_COMPAT_22_INIT_OUT_SIZE);
      } else if (in.opcode == FUSE_GETATTR) {
        fuse_attr_out attributes{};
        attributes.attr.ino = FUSE_ROOT_ID;
        attributes.attr.mode = mode;
        attributes.attr.nlink = 1;
        attributes.attr.uid = owner;
        attributes.attr.gid = owner;
        reply(out, &attributes, sizeof attributes);
        return;
      } else {
        reply(out, nullptr, 0);
      }
    }
  }
  void reply(fuse_out_header& out, const void* body, std::size_t size) const {
    if (body) {
      out.error = 0;
      out.len = static_cast<std::uint32_t>(sizeof out + size);
    }
    iovec parts[] = {{&out, sizeof out}, {const_cast<void*>(body), size}};
    (void)::writev(device_, parts, body ? 2 : 1);
  }

  std::string place_;
  int device_ = -1;
  std::string error_;
};

}  // namespace tarnwick::testing
