// The session bus's answers and signals as the companion service reads them, under the fuzzer: a
// message of any body (any types, any values, an error or none, a sender or none) is read without
// crashing, and every reader gives either its one expected value or its error, never both.
#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "BusMessageBytes.hpp"
#include "FuzzCheck.hpp"
#include "platform/session/BusReplies.hpp"

namespace {

using fuzzing::appendBody;
using fuzzing::Bytes;
using fuzzing::unconnectedBus;

void check(sd_bus_message* message) {
  using namespace tarnwick;
  for (const DesktopService service : {DesktopService::gnomeSession, DesktopService::screenSaver,
                                       DesktopService::powerManagement, DesktopService::portal}) {
    sd_bus_message_rewind(message, true);
    const DesktopAnswer answer = readInhibitAnswer(message, service, 7);
    FUZZ_CHECK(answer.tag == 7 && !answer.inhibited);
    FUZZ_CHECK(answer.inhibitor.has_value() == answer.error.empty());
    if (answer.inhibitor)
      FUZZ_CHECK(answer.inhibitor->service == service && !answer.inhibitor->holder.empty());
  }
  sd_bus_message_rewind(message, true);
  const DesktopAnswer checked = readIsInhibitedAnswer(message, 9);
  FUZZ_CHECK(checked.tag == 9 && !checked.inhibitor);
  FUZZ_CHECK(checked.inhibited.has_value() == checked.error.empty());
  sd_bus_message_rewind(message, true);
  const NotificationReply notified = readNotifyAnswer(message, 3);
  FUZZ_CHECK(notified.tag == 3 && (notified.id != 0) == notified.error.empty());
  sd_bus_message_rewind(message, true);
  (void)readOwnerChange(message);
  sd_bus_message_rewind(message, true);
  if (const auto pid = readProcessId(message)) FUZZ_CHECK(*pid > 0);
  sd_bus_message_rewind(message, true);
  (void)readActivatable(message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes{data, size};
  const std::uint8_t shape = bytes.next();
  sd_bus* bus = unconnectedBus();
  sd_bus_message* call = nullptr;
  if (sd_bus_message_new_method_call(bus, &call, "org.gnome.SessionManager",
                                     "/org/gnome/SessionManager", "org.gnome.SessionManager",
                                     "Inhibit") < 0)
    std::abort();
  if (sd_bus_message_seal(call, 1, 0) < 0) std::abort();
  sd_bus_message* reply = nullptr;
  if (shape & 1) {
    // An error answer, its name and message the fuzzer's (a name sd-bus refuses: a plain one; a
    // message it refuses: none).
    const std::string name = bytes.text();
    const std::string text = bytes.text();
    const auto answerWith = [&](const char* errorName, const char* errorText) {
      sd_bus_error error{};
      sd_bus_error_set_const(&error, errorName, errorText);
      return sd_bus_message_new_method_error(call, &reply, &error) >= 0;
    };
    if (!answerWith(name.c_str(), text.c_str()) && !answerWith("org.example.Error", text.c_str()) &&
        !answerWith("org.example.Error", nullptr))
      std::abort();
  } else if (sd_bus_message_new_method_return(call, &reply) < 0) {
    std::abort();
  }
  if (shape & 2) (void)sd_bus_message_set_sender(reply, ":1.5");
  if (!(shape & 1)) appendBody(reply, bytes);
  if (sd_bus_message_seal(reply, 2, 0) >= 0) check(reply);
  sd_bus_message_unref(reply);
  sd_bus_message_unref(call);

  const std::string executable(reinterpret_cast<const char*>(data), size);
  if (tarnwick::isSessionManagerExecutable(executable))
    FUZZ_CHECK(executable.starts_with("/usr/") && executable.ends_with("/gnome-session-binary"));
  return 0;
}
