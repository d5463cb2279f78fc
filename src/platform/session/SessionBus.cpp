// The desktop's inhibitors and notifications over one sd-bus connection to the session bus.
#include <systemd/sd-bus.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/session/DesktopBus.hpp"

namespace tarnwick {
namespace {

// How long a service may take to answer (the portal may be started on demand first); a hung
// desktop fails the call instead of stalling the caller for good.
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

// The callbacks get `this` as a raw pointer, so the object must stay at one address once watch()
// has run; connectSessionBus() keeps it on the heap for that. Callbacks run inside process() and
// leave their results in the members.
class SessionBus final : public DesktopBus {
 public:
  explicit SessionBus(sd_bus* bus) : bus_(bus) {}

  // Subscribes before asking for the present owners. In the other order, a name that changed hands
  // between the two steps would go unnoticed; this way its signal waits in the queue for
  // process().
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
    // A name without an owner makes GetNameOwner fail, which is an ordinary case: the service gets
    // no entry and owner() gives an empty string.
    for (const DesktopService service : kServices) {
      const std::string name(busName(service));
      Result<Message> reply = call(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "GetNameOwner", [&](sd_bus_message* m) {
                                     return sd_bus_message_append(m, "s", name.c_str());
                                   });
      // Points into the reply, so it is copied into the map while the reply lives.
      const char* unique = nullptr;
      if (reply && sd_bus_message_read(reply->get(), "s", &unique) >= 0 && unique)
        owners_[service] = unique;
    }
    Result<Message> names =
        call(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "ListActivatableNames", [](sd_bus_message*) { return 0; });
    // Unlike a missing owner, this failure ends watch(), since the bus itself answers this call.
    if (!names) return names.error();
    char** list = nullptr;
    if (const int r = sd_bus_message_read_strv(names->get(), &list); r < 0)
      return failure(r, "read the activatable names");
    // sd-bus allocates the array and each string in it, and the caller frees both. The array may
    // be null when there are no names, hence the check on `list` itself.
    for (char** name = list; name && *name; ++name) {
      for (const DesktopService service : kServices)
        if (busName(service) == *name) activatable_[service] = true;
      std::free(*name);
    }
    std::free(list);
    return {};
  }

  // Answered from the map without a bus call, so it is as recent as the last process(). An unknown
  // service gets an empty entry on the way.
  std::string owner(DesktopService service) override { return owners_[service]; }
  // The list is read once, in watch(); a service missing from it gives false.
  bool activatable(DesktopService service) override { return activatable_[service]; }

  Result<DesktopInhibitor> inhibit(DesktopService service, std::uint32_t flags,
                                   std::string_view appId, std::string_view reason) override {
    // A string_view need not end in a null character, which sd-bus expects of its strings, so both
    // are copied.
    const std::string app(appId);
    const std::string why(reason);
    const std::string name(busName(service));
    const Address at = addressOf(service);
    // Has to precede the Inhibit call, as the portal ties the id to the connection before its
    // first request.
    if (service == DesktopService::portal) registerWithPortal(app);
    Result<Message> reply =
        call(bus_.get(), name.c_str(), at.path, at.interface, "Inhibit", [&](sd_bus_message* m) {
          // Each signature must match its arguments in number and width, for they pass through
          // varargs unchecked. GNOME takes the id, a window (0 for none), the reason and the
          // flags. The portal takes an empty window name, the flags and a dictionary, whose entry
          // count is the 1 before "reason". The other two have no place for flags.
          switch (service) {
            case DesktopService::gnomeSession:
              return sd_bus_message_append(m, "susu", app.c_str(), 0U, why.c_str(), flags);
            case DesktopService::portal:
              return sd_bus_message_append(m, "sua{sv}", "", flags, 1, "reason", "s", why.c_str());
            default:
              return sd_bus_message_append(m, "ss", app.c_str(), why.c_str());
          }
        });
    if (!reply) return reply.error();
    DesktopInhibitor held{.service = service, .holder = {}, .cookie = 0, .request = {}};
    // The sender is the unique name of the process that answered, not the well-known name called;
    // release() addresses it.
    if (const char* sender = sd_bus_message_get_sender(reply->get())) held.holder = sender;
    int r = 0;
    // The portal's token is an object path and the others' a 32-bit cookie. The field that does
    // not apply stays empty or 0.
    if (service == DesktopService::portal) {
      const char* path = nullptr;
      r = sd_bus_message_read(reply->get(), "o", &path);
      if (r >= 0 && path) held.request = path;
    } else {
      r = sd_bus_message_read(reply->get(), "u", &held.cookie);
    }
    if (r < 0) return failure(r, "read the answer to Inhibit of " + name);
    return held;
  }

  Result<void> release(const DesktopInhibitor& held) override {
    // Sent to the holder itself: a successor under the same name never heard of the token.
    const Address at = addressOf(held.service);
    // Bus method names are case-sensitive, and GNOME spells its own "Uninhibit" where the
    // freedesktop interfaces have "UnInhibit".
    Result<Message> reply =
        held.service == DesktopService::portal
            ? call(bus_.get(), held.holder.c_str(), held.request.c_str(),
                   "org.freedesktop.portal.Request", "Close", [](sd_bus_message*) { return 0; })
            : call(bus_.get(), held.holder.c_str(), at.path, at.interface,
                   held.service == DesktopService::gnomeSession ? "Uninhibit" : "UnInhibit",
                   [&](sd_bus_message* m) { return sd_bus_message_append(m, "u", held.cookie); });
    if (!reply) return reply.error();
    return {};
  }

  Result<bool> isInhibited(std::uint32_t flags) override {
    const Address at = addressOf(DesktopService::gnomeSession);
    Result<Message> reply =
        call(bus_.get(), std::string(busName(DesktopService::gnomeSession)).c_str(), at.path,
             at.interface, "IsInhibited",
             [&](sd_bus_message* m) { return sd_bus_message_append(m, "u", flags); });
    if (!reply) return reply.error();
    // sd-bus writes a boolean as an int; a bool here would be too small for it.
    int inhibited = 0;
    if (const int r = sd_bus_message_read(reply->get(), "b", &inhibited); r < 0)
      return failure(r, "read the answer to IsInhibited");
    return inhibited != 0;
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
    // Each round handles at most one piece of work, so it repeats until nothing is left (0) or an
    // error comes (negative). onOwner() and onNotified() fill the lists meanwhile.
    while ((r = sd_bus_process(bus_.get(), nullptr)) > 0) {
    }
    // The exchange leaves both lists empty, so no change or answer is reported twice.
    BusNews news{.owners = std::exchange(changes_, {}), .notified = std::exchange(notified_, {})};
    if (r < 0) return failure(r, "read the session bus");
    // The loop can end without an error on a connection that has closed, so its state is asked for
    // separately.
    if (sd_bus_is_open(bus_.get()) <= 0) return failure(-ECONNRESET, "the session bus");
    return news;
  }

 private:
  // Keeps the map and the list of changes in step. A service that starts arrives with an empty
  // `before` and, say, ":1.42" as `after`; one that quits, the other way round. Returning 0 lets
  // sd-bus go on with other handlers.
  static int onOwner(sd_bus_message* message, void* self, sd_bus_error*) {
    const char* name = nullptr;
    const char* before = nullptr;
    const char* after = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &before, &after) < 0 || !name) return 0;
    auto& bus = *static_cast<SessionBus*>(self);
    for (const DesktopService service : kServices) {
      if (busName(service) != name) continue;
      bus.owners_[service] = after ? after : "";
      bus.changes_.push_back({service, before ? before : "", after ? after : ""});
    }
    return 0;
  }

  // The answer to a Notify, or the error in its place (a refusal, no server, the call's timeout).
  static int onNotified(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& bus = *static_cast<SessionBus*>(self);
    std::uint64_t cookie = 0;
    if (sd_bus_message_get_reply_cookie(message, &cookie) < 0) return 0;
    // An answer whose cookie has no tag is passed over, since there is no notification to report
    // it for.
    const auto found = bus.tags_.find(cookie);
    if (found == bus.tags_.end()) return 0;
    NotificationReply reply{.tag = found->second, .id = 0, .error = {}};
    // Erased once answered, so the map holds only notifications still waiting.
    bus.tags_.erase(found);
    if (const sd_bus_error* error = sd_bus_message_get_error(message)) {
      reply.error = error->name ? error->name : "an error";
      if (error->message) reply.error += std::string(": ") + error->message;
    } else if (sd_bus_message_read(message, "u", &reply.id) < 0 || reply.id == 0) {
      reply.error = "an answer to Notify without an id";
    }
    bus.notified_.push_back(std::move(reply));
    return 0;
  }

  // Newer portals take a host program's application id from this call, before any other.
  void registerWithPortal(const std::string& appId) {
    // Tried once per connection, whatever the outcome. The result is dropped because a portal
    // without this interface can still grant the inhibitor.
    if (std::exchange(registered_, true)) return;
    (void)call(bus_.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
               "org.freedesktop.host.portal.Registry", "Register", [&](sd_bus_message* m) {
                 return sd_bus_message_append(m, "sa{sv}", appId.c_str(), 0);
               });
  }

  std::unique_ptr<sd_bus, BusRelease> bus_;
  // Filled by watch() and kept current by onOwner(); no entry means the same as an empty one.
  std::map<DesktopService, std::string> owners_;
  std::map<DesktopService, bool> activatable_;
  // Gathered by onOwner() until process() hands them over.
  std::vector<OwnerChange> changes_;
  // The tags of the notifications sent, by the cookie their answer names.
  std::map<std::uint64_t, std::uint32_t> tags_;
  std::vector<NotificationReply> notified_;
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
