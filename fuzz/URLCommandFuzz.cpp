// URL commands under the fuzzer: any text or argument list parses without crashing, and the URL
// written for a parsed command parses to the same command.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.hpp"
#include "core/awake/Calendar.hpp"
#include "core/awake/URLCommand.hpp"

namespace {

const tarnwick::Instant kNow = tarnwick::instantFromUnix(1797422400);  // 2026-12-16T12:00:00Z

void checkWrittenForm(const tarnwick::URLCommand& command, const tarnwick::Calendar& calendar) {
  using namespace tarnwick;
  const auto back = URLCommand::parse(command.url(calendar, "en_US"), kNow, calendar);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(back->kind() == command.kind());
  // Durations are written in whole minutes and huge ones at the bound, so only modest
  // whole-minute durations and times of day must come back exactly.
  const auto& ending = command.sessionEnding();
  if (!ending || ending->kind() != SessionEnding::Kind::after ||
      (*ending->duration() < 1e12 && static_cast<long long>(*ending->duration()) % 60 == 0))
    FUZZ_CHECK(*back == command);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick;
  static const Calendar calendar = *Calendar::gregorian("America/New_York");
  const std::string text(reinterpret_cast<const char*>(data), size);

  if (const auto command = URLCommand::parse(text, kNow, calendar))
    checkWrittenForm(*command, calendar);

  // The same bytes as an argument list, split at NUL bytes.
  std::vector<std::string> arguments(1);
  for (char c : text) {
    if (c == '\0')
      arguments.emplace_back();
    else
      arguments.back() += c;
  }
  if (const auto command = URLCommand::parse(arguments, kNow, calendar))
    checkWrittenForm(*command, calendar);
  return 0;
}
