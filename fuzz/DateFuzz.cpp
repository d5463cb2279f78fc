// Lease dates: the reader never crashes, and whatever it reads the writer writes back readably.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.hpp"
#include "core/base/InternetDate.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto date = parseInternetDate(text);
  if (!date) return 0;
  FUZZ_CHECK(std::isfinite(unixSeconds(*date)));
  const auto back = parseInternetDate(formatInternetDate(*date));
  FUZZ_CHECK(back.has_value());
  const double whole = std::floor(unixSeconds(*date));
  // Inside the years the form can hold, the round trip keeps every whole second.
  if (whole >= -62167219200.0 && whole <= 253402300799.0) FUZZ_CHECK(unixSeconds(*back) == whole);
  return 0;
}
