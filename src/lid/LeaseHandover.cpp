// The daemon's socket for the people's leases, and the status question asked on it.
#include "lid/LeaseHandover.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <utility>

#include "platform/ipc/Frame.hpp"
#include "platform/ipc/UnixAddress.hpp"
#include "relay/RelayProtocol.hpp"

namespace tarnwick {

// Keeps the last bytes each user handed over on the socket and answers status questions there.
// serve() runs the connections, whose callbacks take() and closed() update the shared maps and
// mark changes in changed_; leases() later decodes what is new. people_ is keyed by user id and
// owners_ by connection id, so an ended connection leads back to its person. askDaemonStatus() is
// the asking side of the same exchange and needs no LeaseHandover object.
LeaseHandover::LeaseHandover(Listener listener, OwnerRange trustedOwners, ConnectionLimits limits)
    : connections_(
          [&] {
            // Filled by push_back because a braced list would copy its elements, and a Listener
            // owns its descriptor and can only be moved.
            std::vector<Listener> listeners;
            listeners.push_back(std::move(listener));
            return listeners;
          }(),
          [trustedOwners](uid_t peer) { return peer == 0 || trustedOwners.contains(peer); },
          [this](const Frame& frame) { return take(frame); }, limits) {
  connections_.onClose([this](ConnectionSet::ConnectionId id) { closed(id); });
}

LeaseHandover::Person& LeaseHandover::personHandled() {
  const uid_t uid = connections_.handlingPeer();
  const ConnectionSet::ConnectionId id = connections_.handling();
  Person& person = people_[uid];
  if (person.connection != id) {
    // A person has one connection: the newer one replaces the older.
    if (person.connection != 0) {
      // Forgotten before the close, so closed() finds no owner for the old id. Otherwise it could
      // erase a person without bytes while `person` still refers to that entry.
      owners_.erase(person.connection);
      connections_.close(person.connection);
    }
    person.connection = id;
    owners_[id] = uid;
  }
  connections_.holdHandled();
  return person;
}

std::optional<std::string> LeaseHandover::take(const Frame& frame) {
  // Before the first verdict there is no answer: the asker decides on its own.
  if (frame.selector == kStatusSelector && frame.payload.empty())
    return statusLine_.empty() ? std::nullopt : encodeFrame(kStatusSelector, statusLine_);
  const bool lease = frame.selector == kRelaySelector;
  if (!lease && !(frame.selector == kRevokeSelector && frame.payload.empty())) return std::nullopt;
  if (frame.payload.size() > LidLease::maximumFileSize) return std::nullopt;
  // Reached only after the checks above, so a refused frame neither creates a person nor displaces
  // their earlier connection.
  Person& person = personHandled();
  std::optional<std::string> bytes;
  if (lease) bytes = frame.payload;
  // The same lease sent again, or a revoke with nothing to revoke, keeps the decoding and reports
  // no change.
  if (person.bytes != bytes) {
    person.bytes = std::move(bytes);
    person.decoded = false;
    changed_ = true;
  }
  return std::string();
}

void LeaseHandover::closed(ConnectionSet::ConnectionId id) {
  const auto owner = owners_.find(id);
  if (owner == owners_.end()) return;
  const auto person = people_.find(owner->second);
  owners_.erase(owner);
  if (person == people_.end() || person->second.connection != id) return;
  person->second.connection = 0;
  // The lease outlives its connection; someone who handed nothing over is forgotten.
  if (!person->second.bytes) people_.erase(person);
}

bool LeaseHandover::serve(const std::vector<pollfd>& fds) {
  connections_.serve(fds);
  // Reading the mark also clears it: several changes in one round give a single true, and the next
  // round starts from false.
  return std::exchange(changed_, false);
}

std::vector<HandedLease> LeaseHandover::leases() {
  std::vector<HandedLease> leases;
  leases.reserve(people_.size());
  for (auto& [uid, person] : people_) {
    if (!person.decoded) {
      // Set before the attempt, so bytes that fail to decode are not tried again at every call.
      // The reset below keeps an earlier lease from surviving such a failure.
      person.decoded = true;
      person.lease.reset();
      if (person.bytes) {
        try {
          person.lease = LidLease::decode(*person.bytes);
        } catch (const std::exception&) {
          // Not a lease: this person has none until they hand over one that is.
        }
      }
    }
    leases.push_back({uid, person.lease, person.connection != 0});
  }
  return leases;
}

Result<Listener> openHandoverListener(const std::string& path,
                                      const std::vector<ActivatedSocket>& activated) {
  if (!activated.empty()) {
    // An adopted socket returns before the chmod below, so its permissions stay as they were set
    // up.
    Result<UniqueFd> adopted = adoptListener(activated.front().fd);
    if (!adopted) return adopted.error();
    return Listener{path, std::move(adopted).value()};
  }
  Result<UniqueFd> bound = listenAt(path);
  if (!bound) return bound.error();
  // Every user may connect; who may hand over a lease is judged by the peer's credentials.
  if (::chmod(path.c_str(), 0666) != 0) return lastError("chmod " + path);
  return Listener{path, std::move(bound).value()};
}

std::optional<std::string> askDaemonStatus(const std::string& path, double limit) {
  const Result<sockaddr_un> address = unixAddress(path);
  if (!address) return std::nullopt;
  const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket ||
      ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
    return std::nullopt;
  const std::optional<std::string> question = encodeFrame(kStatusSelector, {});
  if (!question || ::send(socket.get(), question->data(), question->size(), MSG_NOSIGNAL) !=
                       static_cast<ssize_t>(question->size()))
    return std::nullopt;
  // One deadline covers the whole answer, so bytes arriving in small pieces do not extend the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
  FrameReader reader(kHandoverLimits.maximumFrameLength);
  char buffer[1024];
  for (;;) {
    if (std::optional<Frame> answer = reader.next()) {
      if (answer->selector != kStatusSelector) return std::nullopt;
      return std::move(answer->payload);
    }
    if (reader.broken()) return std::nullopt;
    // Rounded up, so 0.4 ms left waits 1 ms instead of spinning on a zero timeout. The check below
    // also keeps a negative value from poll, which would wait without end.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd wait{socket.get(), POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    const ssize_t count = ::read(socket.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return std::nullopt;
    reader.append(std::string_view(buffer, static_cast<std::size_t>(count)));
  }
}

}  // namespace tarnwick
