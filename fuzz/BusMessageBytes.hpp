// Session-bus messages made of the fuzzer's bytes: the bytes taken one value at a time, a
// connection that never connects, and a body of any types and values.
#pragma once

#include <sys/socket.h>
#include <systemd/sd-bus.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzzing {

// The fuzzer's bytes, taken one value at a time; zeros once they run out.
struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t next() { return size == 0 ? 0 : (--size, *data++); }
  std::string text() {
    std::string taken;
    for (std::uint8_t length = next(); length != 0 && size != 0; --length)
      taken.push_back(static_cast<char>(next()));
    return taken;
  }
  template <class T>
  T number() {
    T value{};
    for (std::size_t i = 0; i < sizeof(T); ++i)
      value = static_cast<T>((static_cast<std::uint64_t>(value) << 8) | next());
    return value;
  }
};

// A connection that never connects: messages need one to be made, not to be read.
inline sd_bus* unconnectedBus() {
  static sd_bus* bus = [] {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    sd_bus* made = nullptr;
    if (sd_bus_new(&made) < 0 || sd_bus_set_fd(made, pair[0], pair[0]) < 0 ||
        sd_bus_start(made) < 0)
      std::abort();
    return made;
  }();
  return bus;
}

// Appends values to `message` as the bytes choose them; a value sd-bus refuses (a string that is
// not UTF-8) ends the body there.
inline void appendBody(sd_bus_message* message, Bytes& bytes) {
  for (int values = bytes.next() % 8; values > 0; --values) {
    int r = 0;
    switch (bytes.next() % 10) {
      case 0:
        r = sd_bus_message_append(message, "y", bytes.next());
        break;
      case 1:
        r = sd_bus_message_append(message, "b", static_cast<int>(bytes.next() % 3));
        break;
      case 2:
        r = sd_bus_message_append(message, "i", bytes.number<std::int32_t>());
        break;
      case 3:
        r = sd_bus_message_append(message, "u", bytes.number<std::uint32_t>());
        break;
      case 4:
        r = sd_bus_message_append(message, "t", bytes.number<std::uint64_t>());
        break;
      case 5:
        r = sd_bus_message_append(message, "s", bytes.text().c_str());
        break;
      case 6:
        r = sd_bus_message_append(message, "o", ("/" + bytes.text()).c_str());
        break;
      case 7: {
        const std::string a = bytes.text();
        const std::string b = bytes.text();
        r = sd_bus_message_append(message, "as", 2, a.c_str(), b.c_str());
        break;
      }
      case 8: {
        const std::string text = bytes.text();
        r = sd_bus_message_append(message, "v", "s", text.c_str());
        break;
      }
      default:
        r = sd_bus_message_append(message, "a{sv}", 1, "reason", "u",
                                  bytes.number<std::uint32_t>());
        break;
    }
    if (r < 0) return;
  }
}

}  // namespace fuzzing
