// The desktop's inhibitors and notifications over one sd-bus connection to the session bus.
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/session/BusReplies.hpp"
#include "platform/session/DesktopBus.hpp"

namespace tarnwick {
namespace {

// How long a service may take to answer (the portal may be started on demand first); a call to a
// hung desktop is answered with an error then. Only the bus itself is ever waited for: everything
// sent to the desktop's services is answered through process().
constexpr std::uint64_t kCallTimeoutMicroseconds = 5'000'000;

// The services that watch() subscribes to and onOwner() recognises. One left out would keep an
// empty owner and never count as activatable.
constexpr std::array kServices{DesktopService::gnomeSession, DesktopService::screenSaver,
                               DesktopService::powerManagement, DesktopService::portal};

struct Address {
  const char* path;
  const char* interface;
};

// The object and interface that take Inhibit. For the portal this serves only the request itself:
// release() closes the inhibitor at the request path it was given.
Address addressOf(DesktopService service) {
  switch (service) {
    case DesktopService::gnomeSession:
      return {"/org/gnome/SessionManager", "org.gnome.SessionManager"};
    case DesktopService::screenSaver:
      return {"/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"};
    case DesktopService::powerManagement:
      return {"/org/freedesktop/PowerManagement/Inhibit",
              "org.freedesktop.PowerManagement.Inhibit"};
    case DesktopService::portal:
      return {"/org/freedesktop/portal/desktop", "org.freedesktop.portal.Inhibit"};
  }
  return {"", ""};
}

// Flushing before the close lets a message still queued, such as a Notify sent without waiting, go
// out. The close then ends the inhibitors taken on this connection.
struct BusRelease {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
// Drops one reference only; sd-bus keeps its own to a message it still has queued.
struct MessageRelease {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageRelease>;

// sd-bus returns errors as negative errno values, so the sign is turned: -ECONNRESET becomes the
// code ECONNRESET.
SystemError failure(int negativeErrno, std::string context) {
  return {std::error_code(-negativeErrno, std::generic_category()), std::move(context)};
}

// The error of a call: the bus's error name and message when the service answered with one.
SystemError callFailure(int negativeErrno, std::string context, const sd_bus_error& error) {
  // A refused call reads like "Inhibit of org.freedesktop.ScreenSaver (error.name: message)".
  // Without an answer from the bus or service, the errno alone tells the cause.
  if (sd_bus_error_is_set(&error)) {
    context += std::string(" (") + error.name;
    if (error.message) context += std::string(": ") + error.message;
    context += ")";
  }
  return failure(negativeErrno, std::move(context));
}

// A call on `bus` whose arguments `append` adds; the reply, or the error named after `what`.
template <class Append>
Result<Message> call(sd_bus* bus, const char* destination, const char* path, const char* interface,
                     const char* member, const Append& append) {
  sd_bus_message* made = nullptr;
  if (const int r =
          sd_bus_message_new_method_call(bus, &made, destination, path, interface, member);
      r < 0)
    return failure(r, member);
  // Owned from here on, so a failing `append` releases the half-built message too.
  const Message request(made);
  if (const int r = append(request.get()); r < 0) return failure(r, member);
  sd_bus_error error{};  // SD_BUS_ERROR_NULL: no name, no message, nothing to free
  sd_bus_message* reply = nullptr;
  // A timeout of 0 means the connection's default, which connectSessionBus() sets. Other messages
  // that arrive during the wait are queued for process().
  const int r = sd_bus_call(bus, request.get(), 0, &error, &reply);
  Message owned(reply);
  if (r < 0) {
    // The name and message are copied into the result before the bus error that holds them is
    // freed.
    SystemError failed = callFailure(r, std::string(member) + " of " + destination, error);
    sd_bus_error_free(&error);
    return failed;
  }
  return owned;
}

class SessionBus final : public DesktopBus {
 public:
  explicit SessionBus(sd_bus* bus) : bus_(bus) {}

  Result<void> watch() {
    for (const DesktopService service : kServices) {
      const std::string rule =
          "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
          "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
          std::string(busName(service)) + "'";
      if (const int r =
              sd_bus_add_match(bus_.get(), nullptr, rule.c_str(), &SessionBus::onOwner, this);
          r < 0)
        return failure(r, "watch " + std::string(busName(service)));
    }
    for (const DesktopService service : kServices) {
      const std::string name(busName(service));
      Result<Message> reply = call(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "GetNameOwner", [&](sd_bus_message* m) {
                                     return sd_bus_message_append(m, "s", name.c_str());
                                   });
      const char* unique = nullptr;
      if (reply && sd_bus_message_read(reply->get(), "s", &unique) >= 0 && unique)
        owners_[service] = unique;
    }
    Result<Message> names =
        call(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "ListActivatableNames", [](sd_bus_message*) { return 0; });
    if (!names) return names.error();
    for (const DesktopService service : readActivatable(names->get())) activatable_[service] = true;
    vouch();
    return {};
  }

  std::string owner(DesktopService service) override { return owners_[service]; }
  bool activatable(DesktopService service) override { return activatable_[service]; }
  bool genuine(DesktopService service) override {
    return service == DesktopService::gnomeSession && !owners_[service].empty() &&
           genuineOwner_ == owners_[service];
  }

  Result<void> inhibit(DesktopService service, std::uint32_t flags, std::string_view appId,
                       std::string_view reason, std::uint32_t tag) override {
    const std::string app(appId);
    const std::string why(reason);
    const std::string name(busName(service));
    const Address at = addressOf(service);
    if (service == DesktopService::portal) registerWithPortal(app);
    const Result<std::uint64_t> sent = send(
        name.c_str(), at.path, at.interface, "Inhibit",
        [&](sd_bus_message* m) {
          switch (service) {
            case DesktopService::gnomeSession:
              return sd_bus_message_append(m, "susu", app.c_str(), 0U, why.c_str(), flags);
            case DesktopService::portal:
              return sd_bus_message_append(m, "sua{sv}", "", flags, 1, "reason", "s", why.c_str());
            default:
              return sd_bus_message_append(m, "ss", app.c_str(), why.c_str());
          }
        },
        &SessionBus::onAnswer);
    if (!sent) return sent.error();
    calls_[*sent] = {Call::Kind::inhibit, service, tag};
    return {};
  }

  Result<void> release(const DesktopInhibitor& held) override {
    // Sent to the holder itself: a successor under the same name never heard of the token.
    const Address at = addressOf(held.service);
    const Result<std::uint64_t> sent =
        held.service == DesktopService::portal
            ? send(
                  held.holder.c_str(), held.request.c_str(), "org.freedesktop.portal.Request",
                  "Close", [](sd_bus_message*) { return 0; }, nullptr)
            : send(
                  held.holder.c_str(), at.path, at.interface,
                  held.service == DesktopService::gnomeSession ? "Uninhibit" : "UnInhibit",
                  [&](sd_bus_message* m) { return sd_bus_message_append(m, "u", held.cookie); },
                  nullptr);
    if (!sent) return sent.error();
    return {};
  }

  Result<void> isInhibited(std::uint32_t flags, std::uint32_t tag) override {
    const Address at = addressOf(DesktopService::gnomeSession);
    const Result<std::uint64_t> sent = send(
        std::string(busName(DesktopService::gnomeSession)).c_str(), at.path, at.interface,
        "IsInhibited", [&](sd_bus_message* m) { return sd_bus_message_append(m, "u", flags); },
        &SessionBus::onAnswer);
    if (!sent) return sent.error();
    calls_[*sent] = {Call::Kind::isInhibited, DesktopService::gnomeSession, tag};
    return {};
  }

  // Builds the message in the order Notify's signature demands, each step skipped once one has
  // failed, so that a single check at the end reports the first error.
  Result<void> notify(const Notification& notification, std::uint32_t tag) override {
    sd_bus_message* made = nullptr;
    if (const int r = sd_bus_message_new_method_call(
            bus_.get(), &made, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "org.freedesktop.Notifications", "Notify");
        r < 0)
      return failure(r, "Notify");
    const Message request(made);
    const bool entry = !notification.desktopEntry.empty();
    // The last 0 is the length of the actions array: no buttons.
    int r = sd_bus_message_append(request.get(), "susssas", notification.appName.c_str(),
                                  notification.replacesId, notification.appIcon.c_str(),
                                  notification.summary.c_str(), notification.body.c_str(), 0);
    if (r >= 0) {
      // The hints cannot be left out, so without a desktop entry an empty dictionary goes in their
      // place.
      r = entry ? sd_bus_message_append(request.get(), "a{sv}", 1, "desktop-entry", "s",
                                        notification.desktopEntry.c_str())
                : sd_bus_message_append(request.get(), "a{sv}", 0);
    }
    if (r >= 0) r = sd_bus_message_append(request.get(), "i", -1);
    // The slot floats: it lives, and dies, with the connection.
    if (r >= 0)
      r = sd_bus_call_async(bus_.get(), nullptr, request.get(), &SessionBus::onNotified, this, 0);
    std::uint64_t cookie = 0;
    // The cookie exists only once the message has been sealed for sending, so it is read after the
    // call.
    if (r >= 0) r = sd_bus_message_get_cookie(request.get(), &cookie);
    if (r < 0) return failure(r, "Notify of org.freedesktop.Notifications");
    // Stored in time although the message is already out: onNotified() runs only from process(),
    // never while notify() is working.
    tags_[cookie] = tag;
    return {};
  }

  int fd() override { return sd_bus_get_fd(bus_.get()); }
  short events() override {
    const int wanted = sd_bus_get_events(bus_.get());
    // A negative result is an error, not a set of poll events, and becomes 0.
    return static_cast<short>(wanted > 0 ? wanted : 0);
  }

  Result<BusNews> process() override {
    int r = 0;
    while ((r = sd_bus_process(bus_.get(), nullptr)) > 0) {
    }
    BusNews news{.owners = std::exchange(changes_, {}),
                 .notified = std::exchange(notified_, {}),
                 .answers = std::exchange(answers_, {})};
    if (r < 0) return failure(r, "read the session bus");
    if (sd_bus_is_open(bus_.get()) <= 0) return failure(-ECONNRESET, "the session bus");
    return news;
  }

 private:
  static int onOwner(sd_bus_message* message, void* self, sd_bus_error*) {
    std::optional<OwnerChange> change = readOwnerChange(message);
    if (!change) return 0;
    auto& bus = *static_cast<SessionBus*>(self);
    bus.owners_[change->service] = change->newOwner;
    if (change->service == DesktopService::gnomeSession) bus.vouch();
    bus.changes_.push_back(std::move(*change));
    return 0;
  }

  // The answer to a Notify, or the error in its place (a refusal, no server, the call's timeout).
  static int onNotified(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& bus = *static_cast<SessionBus*>(self);
    std::uint64_t cookie = 0;
    if (sd_bus_message_get_reply_cookie(message, &cookie) < 0) return 0;
    const auto found = bus.tags_.find(cookie);
    if (found == bus.tags_.end()) return 0;
    bus.notified_.push_back(readNotifyAnswer(message, found->second));
    bus.tags_.erase(found);
    return 0;
  }

  // The answer to an Inhibit or IsInhibited, or the error in its place.
  static int onAnswer(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& bus = *static_cast<SessionBus*>(self);
    std::uint64_t cookie = 0;
    if (sd_bus_message_get_reply_cookie(message, &cookie) < 0) return 0;
    const auto found = bus.calls_.find(cookie);
    if (found == bus.calls_.end()) return 0;
    const Call call = found->second;
    bus.calls_.erase(found);
    bus.answers_.push_back(call.kind == Call::Kind::inhibit
                               ? readInhibitAnswer(message, call.service, call.tag)
                               : readIsInhibitedAnswer(message, call.tag));
    return 0;
  }

  // The bus's word on the process that owns the GNOME session's name.
  static int onProcess(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& bus = *static_cast<SessionBus*>(self);
    std::uint64_t cookie = 0;
    if (sd_bus_message_get_reply_cookie(message, &cookie) < 0 || cookie != bus.vouchCall_) return 0;
    bus.vouchCall_ = 0;
    const std::optional<pid_t> pid = readProcessId(message);
    if (pid && runsSessionManager(*pid)) bus.genuineOwner_ = bus.vouching_;
    return 0;
  }

  // Whether process `pid` runs GNOME's session manager, seen from this process's mount namespace.
  static bool runsSessionManager(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const auto link = [](const std::string& path) {
      std::array<char, 4096> buffer{};
      const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
      return n > 0 && static_cast<std::size_t>(n) < buffer.size()
                 ? std::string(buffer.data(), static_cast<std::size_t>(n))
                 : std::string();
    };
    const std::string namespaceThere = link(proc + "/ns/mnt");
    return !namespaceThere.empty() && namespaceThere == link("/proc/self/ns/mnt") &&
           isSessionManagerExecutable(link(proc + "/exe"));
  }

  // Asks the bus which process owns the GNOME session's name now; the answer vouches for it.
  void vouch() {
    genuineOwner_.clear();
    vouching_ = owners_[DesktopService::gnomeSession];
    vouchCall_ = 0;
    if (vouching_.empty()) return;
    const std::string asked = vouching_;
    const Result<std::uint64_t> sent = send(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID",
        [&](sd_bus_message* m) { return sd_bus_message_append(m, "s", asked.c_str()); },
        &SessionBus::onProcess);
    if (sent) vouchCall_ = *sent;
  }

  // Sends a call whose arguments `append` adds, without waiting; `answered` takes its answer (none:
  // the answer is not read). The call's cookie, which its answer names.
  template <class Append>
  Result<std::uint64_t> send(const char* destination, const char* path, const char* interface,
                             const char* member, const Append& append,
                             sd_bus_message_handler_t answered) {
    sd_bus_message* made = nullptr;
    if (const int r =
            sd_bus_message_new_method_call(bus_.get(), &made, destination, path, interface, member);
        r < 0)
      return failure(r, std::string(member) + " of " + destination);
    const Message request(made);
    int r = append(request.get());
    // The slot floats: it lives, and dies, with the connection.
    if (r >= 0)
      r = answered ? sd_bus_call_async(bus_.get(), nullptr, request.get(), answered, this, 0)
                   : sd_bus_send(bus_.get(), request.get(), nullptr);
    std::uint64_t cookie = 0;
    if (r >= 0) r = sd_bus_message_get_cookie(request.get(), &cookie);
    if (r < 0) return failure(r, std::string(member) + " of " + destination);
    return cookie;
  }

  // Newer portals take a host program's application id from this call, before any other.
  // Sent first, so the portal reads it before the Inhibit that follows; its answer is not read.
  void registerWithPortal(const std::string& appId) {
    if (std::exchange(registered_, true)) return;
    (void)send(
        "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.host.portal.Registry", "Register",
        [&](sd_bus_message* m) { return sd_bus_message_append(m, "sa{sv}", appId.c_str(), 0); },
        nullptr);
  }

  std::unique_ptr<sd_bus, BusRelease> bus_;
  std::map<DesktopService, std::string> owners_;
  std::map<DesktopService, bool> activatable_;
  std::vector<OwnerChange> changes_;
  // The tags of the notifications sent, by the cookie their answer names.
  std::map<std::uint64_t, std::uint32_t> tags_;
  std::vector<NotificationReply> notified_;
  // The inhibitor calls sent, by the cookie their answer names, and the answers come in.
  struct Call {
    enum class Kind { inhibit, isInhibited } kind;
    DesktopService service;
    std::uint32_t tag;
  };
  std::map<std::uint64_t, Call> calls_;
  std::vector<DesktopAnswer> answers_;
  // The GNOME session's owner asked about, the call asking, and the owner the answer vouched for.
  std::string vouching_;
  std::uint64_t vouchCall_ = 0;
  std::string genuineOwner_;
  bool registered_ = false;
};

}  // namespace

// Serves as the match rule's argument, the call's destination and the key onOwner() compares with.
// It can differ from the interface in addressOf(): the portal's name ends in "Desktop", its
// interface in "Inhibit".
std::string_view busName(DesktopService service) {
  switch (service) {
    case DesktopService::gnomeSession:
      return "org.gnome.SessionManager";
    case DesktopService::screenSaver:
      return "org.freedesktop.ScreenSaver";
    case DesktopService::powerManagement:
      return "org.freedesktop.PowerManagement.Inhibit";
    case DesktopService::portal:
      return "org.freedesktop.portal.Desktop";
  }
  return "";
}

Result<std::unique_ptr<DesktopBus>> connectSessionBus() {
  sd_bus* opened = nullptr;
  if (const int r = sd_bus_open_user(&opened); r < 0)
    return failure(r, "connect to the session bus");
  // Set before watch(), so that its calls are bounded as well.
  sd_bus_set_method_call_timeout(opened, kCallTimeoutMicroseconds);
  auto bus = std::make_unique<SessionBus>(opened);
  // On failure `bus` goes out of scope here and closes the connection, so no half-watched bus
  // reaches the caller.
  if (Result<void> watching = bus->watch(); !watching) return watching.error();
  return std::unique_ptr<DesktopBus>(std::move(bus));
}

}  // namespace tarnwick
