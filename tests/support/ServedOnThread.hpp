// A ConnectionSet served on a thread of its own, so a test's blocking clients meet a server that
// runs while they wait.
#pragma once

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fd/UniqueFd.hpp"
#include "platform/ipc/MessageServer.hpp"

namespace tarnwick::testing {

/// Serves `connections` from one poll loop on its own thread until destroyed; its callbacks run on
/// that thread.
class ServedOnThread {
 public:
  explicit ServedOnThread(ConnectionSet connections)
      : connections_(std::move(connections)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    thread_ = std::thread([this] { serve(); });
  }
  ~ServedOnThread() {
    const std::uint64_t one = 1;
    while (::write(wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  ServedOnThread(const ServedOnThread&) = delete;
  ServedOnThread& operator=(const ServedOnThread&) = delete;

 private:
  void serve() {
    std::vector<pollfd> fds;
    for (;;) {
      fds.clear();
      fds.push_back({wake_.get(), POLLIN, 0});
      connections_.addTo(fds);
      if (::poll(fds.data(), fds.size(), connections_.timeout()) < 0) continue;
      if (fds[0].revents != 0) return;
      connections_.serve(fds);
    }
  }

  ConnectionSet connections_;
  UniqueFd wake_;
  std::thread thread_;
};

}  // namespace tarnwick::testing
