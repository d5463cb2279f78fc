// The readers of the session bus's answers: each takes its one expected form, and turns any other
// (another type, more than the form, no sender, an error) into an error, never into a value.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <systemd/sd-bus.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/session/BusReplies.hpp"

namespace tarnwick {
namespace {

// Replies are built in memory with sd-bus and handed to the readers, whose result is compared
// field by field. Answers holds a bus object on one end of a socket pair, and its answer() makes a
// call, derives a return or an error from it, seals that and passes it on as an owning Message.
// The readers get only the raw pointer, so the Message has to live until they return. The last
// test needs no bus and checks plain path strings.
struct MessageRelease {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageRelease>;

/// Answers made as a service would send them, on a connection that never connects: reading needs
/// no bus.
class Answers {
 public:
  // The bus has to be started before sd-bus will make messages on it, and one end of a socket pair
  // is enough for that. The checks are EXPECT because the fatal ASSERT forms return from the
  // function, which a constructor does not allow.
  Answers() {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    EXPECT_GE(sd_bus_new(&bus_), 0);
    // The same descriptor serves for input and output, and the bus closes it in the end; the other
    // end stays with this class.
    EXPECT_GE(sd_bus_set_fd(bus_, pair[0], pair[0]), 0);
    EXPECT_GE(sd_bus_start(bus_), 0);
    other_ = pair[1];
  }
  ~Answers() {
    // Closed unflushed: it never got past its greeting.
    sd_bus_close_unref(bus_);
    ::close(other_);
  }

  /// A method return from `sender` (none when empty) whose body `append` writes, or the error
  /// `errorName` when that is set.
  Message answer(const std::function<int(sd_bus_message*)>& append, const char* sender = ":1.5",
                 const char* errorName = nullptr) {
    sd_bus_message* call = nullptr;
    EXPECT_GE(sd_bus_message_new_method_call(bus_, &call, "org.example", "/", "org.example", "M"),
              0);
    const Message called(call);
    // A reply can be made only from a sealed call, since it refers to the call's cookie. The
    // counter is raised before use because a cookie of 0 is not valid: the first answer uses 1 for
    // its call and 2 for itself, the next one 3 and 4.
    EXPECT_GE(sd_bus_message_seal(call, ++cookie_, 0), 0);
    sd_bus_message* made = nullptr;
    // With an error name set, the body writer is not run at all, so a row for an error may pass
    // any body.
    if (errorName) {
      sd_bus_error error{};
      sd_bus_error_set_const(&error, errorName, "no such thing");
      EXPECT_GE(sd_bus_message_new_method_error(call, &made, &error), 0);
    } else {
      EXPECT_GE(sd_bus_message_new_method_return(call, &made), 0);
      EXPECT_GE(append(made), 0);
    }
    Message reply(made);
    // The sender must be set before sealing, after which a message can no longer be changed. An
    // empty name leaves the field out altogether.
    if (*sender) {
      EXPECT_GE(sd_bus_message_set_sender(made, sender), 0);
    }
    // Sealing ends the writing; sd-bus lets a body be read only from a sealed message.
    EXPECT_GE(sd_bus_message_seal(made, ++cookie_, 0), 0);
    return reply;
  }

 private:
  sd_bus* bus_ = nullptr;
  int other_ = -1;
  std::uint64_t cookie_ = 0;
};

TEST(BusReplies, AnInhibitAnswerIsAnInhibitorOnlyInItsOneForm) {
  Answers answers;
  struct Case {
    std::string name;
    DesktopService service;
    std::function<int(sd_bus_message*)> body;
    const char* sender;
    const char* errorName;
    std::string error;  // empty: an inhibitor
  };
  using enum DesktopService;
  // The arguments are variadic, so each must have the very type its letter names: u takes an
  // unsigned 32-bit value, hence 42U.
  const auto cookie = [](sd_bus_message* m) { return sd_bus_message_append(m, "u", 42U); };
  const std::string notOne =
      "an answer to Inhibit of org.gnome.SessionManager that is not an "
      "inhibitor";
  // The good form depends on the service: a lone u for the GNOME session, a lone object path for
  // the portal. Each of the other rows departs from it in one respect, such as the missing sender,
  // the string "42" or a second number after the cookie.
  const Case cases[] = {
      {"a cookie", gnomeSession, cookie, ":1.5", nullptr, ""},
      {"a request path from the portal", portal,
       [](sd_bus_message* m) { return sd_bus_message_append(m, "o", "/request/1"); }, ":1.5",
       nullptr, ""},
      {"a cookie from nobody", gnomeSession, cookie, "", nullptr, notOne},
      {"a string for a cookie", gnomeSession,
       [](sd_bus_message* m) { return sd_bus_message_append(m, "s", "42"); }, ":1.5", nullptr,
       notOne},
      {"a cookie and more", gnomeSession,
       [](sd_bus_message* m) { return sd_bus_message_append(m, "uu", 42U, 43U); }, ":1.5", nullptr,
       notOne},
      {"nothing", gnomeSession, [](sd_bus_message*) { return 0; }, ":1.5", nullptr, notOne},
      {"an error", screenSaver, cookie, ":1.5", "org.freedesktop.DBus.Error.AccessDenied",
       "Inhibit of org.freedesktop.ScreenSaver (org.freedesktop.DBus.Error.AccessDenied: no such "
       "thing)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Message reply = answers.answer(c.body, c.sender, c.errorName);
    const DesktopAnswer answer = readInhibitAnswer(reply.get(), c.service, 7);
    // The tag passed in comes back on failures as well as on success.
    EXPECT_EQ(answer.tag, 7U);
    EXPECT_EQ(answer.error, c.error);
    // Either an inhibitor or an error text is there, not both and not neither.
    ASSERT_EQ(answer.inhibitor.has_value(), c.error.empty());
    if (answer.inhibitor) {
      EXPECT_EQ(answer.inhibitor->holder, ":1.5");
      EXPECT_EQ(answer.inhibitor->service, c.service);
      EXPECT_TRUE(answer.inhibitor->cookie == 42 || answer.inhibitor->request == "/request/1");
    }
  }
}

TEST(BusReplies, IsInhibitedAndNotifyTakeTheirOneValue) {
  Answers answers;
  // The temporary Message lives until the end of the full expression, so the pointer stays valid
  // while the reader runs.
  const auto is = [&](const std::function<int(sd_bus_message*)>& body) {
    return readIsInhibitedAnswer(answers.answer(body).get(), 1);
  };
  EXPECT_EQ(is([](sd_bus_message* m) { return sd_bus_message_append(m, "b", 1); }).inhibited, true);
  EXPECT_EQ(is([](sd_bus_message* m) { return sd_bus_message_append(m, "b", 0); }).inhibited,
            false);
  // The number 1 would pass for true by value, but its type is u and not b, so it is refused.
  const DesktopAnswer number =
      is([](sd_bus_message* m) { return sd_bus_message_append(m, "u", 1U); });
  EXPECT_FALSE(number.inhibited);
  EXPECT_EQ(number.error, "an answer to IsInhibited that is not a boolean");

  const auto notified = [&](std::uint32_t id) {
    return readNotifyAnswer(
        answers.answer([id](sd_bus_message* m) { return sd_bus_message_append(m, "u", id); }).get(),
        2);
  };
  EXPECT_EQ(notified(9).id, 9U);
  // The body has the right type here, yet an id of 0 counts as none.
  EXPECT_EQ(notified(0).error, "an answer to Notify without an id");
}

TEST(BusReplies, OnlyTheSessionManagersOwnProgramUnderUsrIsIt) {
  // The file name must match in full and the path must really lie under /usr. Linux adds "
  // (deleted)" to the link of a running program whose file is gone, and that form is refused too.
  // The path through /usr/.. begins rightly but leads out again, and the one under /home only
  // contains the expected path.
  const std::pair<std::string, bool> cases[] = {
      {"/usr/libexec/gnome-session-binary", true},
      {"/usr/lib/gnome-session/gnome-session-binary", true},
      {"/usr/libexec/gnome-session-binary (deleted)", false},
      {"/usr/bin/python3.11", false},
      {"/home/me/usr/libexec/gnome-session-binary", false},
      {"/tmp/gnome-session-binary", false},
      {"/usr/../home/me/gnome-session-binary", false},
      {"/usr/libexec/not-gnome-session-binary", false},
      {"", false},
  };
  for (const auto& [executable, expected] : cases)
    EXPECT_EQ(isSessionManagerExecutable(executable), expected) << executable;
}

}  // namespace
}  // namespace tarnwick
