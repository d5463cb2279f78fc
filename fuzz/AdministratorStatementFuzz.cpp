// The administrator statement reader under the fuzzer: any text is read or refused without
// crashing, and a command the installer writes as a statement reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.hpp"
#include "installer/macos/AdministratorScript.hpp"
#include "installer/macos/InstallCommand.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto script = AdministratorScript::prepare(text, "/nonexistent/elevate")) {
    // Whatever was read writes back to a statement that reads as the same command.
    const auto again = AdministratorScript::prepare(administratorStatement(script->command()),
                                                    "/nonexistent/elevate");
    FUZZ_CHECK(again && again->command() == script->command());
  }
  if (text.find('\0') == std::string_view::npos) {
    const auto script = AdministratorScript::prepare(administratorStatement(text), "/nonexistent");
    FUZZ_CHECK(script && script->command() == text);
  }
  return 0;
}
