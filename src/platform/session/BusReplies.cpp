// Reading the session bus's answers and signals the companion acts on, in their one expected form.
#include "platform/session/BusReplies.hpp"

#include <systemd/sd-bus.h>

#include <array>
#include <cstdlib>

namespace tarnwick {
namespace {

// Turns session bus messages into plain values and keeps no state between calls. The readers of
// replies deal with an error reply first and read the body only when there is none. What does not
// fit becomes error text where the result carries a tag, and nullopt or an empty list elsewhere.
// Strings are copied out, because the pointers sd-bus hands over last only as long as the message.
// A last check judges an executable's path by its text alone.
constexpr std::array kServices{DesktopService::gnomeSession, DesktopService::screenSaver,
                               DesktopService::powerManagement, DesktopService::portal};

// The error `reply` carries, as "name: message"; empty when it is no error.
std::string errorOf(sd_bus_message* reply) {
  const sd_bus_error* error = sd_bus_message_get_error(reply);
  if (!error) return {};
  // A nameless error still yields text, because callers take an empty string to mean success.
  std::string text = error->name ? error->name : "an error";
  if (error->message) text += std::string(": ") + error->message;
  return text;
}

// Whether the rest of `message`'s body is empty: an answer with more than its form is not taken.
bool atEnd(sd_bus_message* message) {
  // A negative result, when sd-bus cannot tell, counts as not at the end, so the answer is
  // refused.
  return sd_bus_message_at_end(message, false) > 0;
}

}  // namespace

DesktopAnswer readInhibitAnswer(sd_bus_message* reply, DesktopService service, std::uint32_t tag) {
  DesktopAnswer answer{
      .tag = tag, .inhibitor = std::nullopt, .inhibited = std::nullopt, .error = {}};
  const std::string name(busName(service));
  answer.error = errorOf(reply);
  if (!answer.error.empty()) {
    answer.error = "Inhibit of " + name + " (" + answer.error + ")";
    return answer;
  }
  DesktopInhibitor held{.service = service, .holder = {}, .cookie = 0, .request = {}};
  const char* sender = sd_bus_message_get_sender(reply);
  // Without a sender the holder stays empty and the answer is refused below: release() addresses
  // the holder, so the inhibitor could not be let go.
  if (sender) held.holder = sender;
  int r = 0;
  if (service == DesktopService::portal) {
    const char* path = nullptr;
    r = sd_bus_message_read(reply, "o", &path);
    if (r > 0 && path) held.request = path;
  } else {
    r = sd_bus_message_read(reply, "u", &held.cookie);
  }
  // The read gives 0 for an empty body and a negative number for another type; both are refused. A
  // cookie of 0 passes.
  if (r <= 0 || !atEnd(reply) || held.holder.empty()) {
    answer.error = "an answer to Inhibit of " + name + " that is not an inhibitor";
    return answer;
  }
  answer.inhibitor = std::move(held);
  return answer;
}

DesktopAnswer readIsInhibitedAnswer(sd_bus_message* reply, std::uint32_t tag) {
  DesktopAnswer answer{
      .tag = tag, .inhibitor = std::nullopt, .inhibited = std::nullopt, .error = {}};
  answer.error = errorOf(reply);
  if (!answer.error.empty()) {
    answer.error = "IsInhibited of org.gnome.SessionManager (" + answer.error + ")";
    return answer;
  }
  // sd-bus writes a "b" into an int, so a bool here would be overrun.
  int inhibited = 0;
  if (sd_bus_message_read(reply, "b", &inhibited) <= 0 || !atEnd(reply)) {
    answer.error = "an answer to IsInhibited that is not a boolean";
    return answer;
  }
  answer.inhibited = inhibited != 0;
  return answer;
}

NotificationReply readNotifyAnswer(sd_bus_message* reply, std::uint32_t tag) {
  NotificationReply answer{.tag = tag, .id = 0, .error = errorOf(reply)};
  if (!answer.error.empty()) return answer;
  if (sd_bus_message_read(reply, "u", &answer.id) <= 0 || answer.id == 0) {
    answer.id = 0;
    answer.error = "an answer to Notify without an id";
  }
  return answer;
}

std::optional<OwnerChange> readOwnerChange(sd_bus_message* signal) {
  const char* name = nullptr;
  const char* before = nullptr;
  const char* after = nullptr;
  if (sd_bus_message_read(signal, "sss", &name, &before, &after) <= 0 || !name) return std::nullopt;
  for (const DesktopService service : kServices)
    if (busName(service) == name)
      return OwnerChange{service, before ? before : "", after ? after : ""};
  return std::nullopt;
}

std::optional<pid_t> readProcessId(sd_bus_message* reply) {
  if (sd_bus_message_get_error(reply)) return std::nullopt;
  std::uint32_t pid = 0;
  // The range is checked while the value is unsigned, so the cast cannot produce a negative pid.
  if (sd_bus_message_read(reply, "u", &pid) <= 0 || pid == 0 || pid > 0x3fffffff)
    return std::nullopt;
  return static_cast<pid_t>(pid);
}

std::vector<DesktopService> readActivatable(sd_bus_message* reply) {
  std::vector<DesktopService> found;
  if (sd_bus_message_get_error(reply)) return found;
  char** list = nullptr;
  if (sd_bus_message_read_strv(reply, &list) < 0) return found;
  for (char** name = list; name && *name; ++name) {
    for (const DesktopService service : kServices)
      if (busName(service) == *name) found.push_back(service);
    // The caller owns each string as well as the array, so unwatched names are freed too.
    std::free(*name);
  }
  std::free(list);
  return found;
}

bool isSessionManagerExecutable(std::string_view executable) {
  constexpr std::string_view kName = "/gnome-session-binary";
  // The kernel appends " (deleted)" to the link of a removed file, so
  // "/usr/libexec/gnome-session-binary (deleted)" fails the suffix test.
  // "/usr/../tmp/gnome-session-binary" passes both ends but fails on "/../".
  return executable.starts_with("/usr/") && executable.ends_with(kName) &&
         executable.find("/../") == std::string_view::npos &&
         executable.find("/./") == std::string_view::npos;
}

}  // namespace tarnwick
