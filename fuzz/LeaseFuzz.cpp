// Lease documents: decoding never crashes, and a decoded lease survives writing and reading back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.hpp"
#include "core/lid/LidLease.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tarnwick::LidLease;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const LidLease lease = LidLease::decode(bytes);
    // Writing keeps whole seconds and four-digit years, so the first rewrite may lose detail;
    // after that the form must be stable.
    const LidLease once = LidLease::decode(lease.encode());
    FUZZ_CHECK(LidLease::decode(once.encode()) == once);
    FUZZ_CHECK(once.minimumBatteryPercent == lease.minimumBatteryPercent);
    FUZZ_CHECK(once.requiresPowerAdapter == lease.requiresPowerAdapter);
  } catch (const tarnwick::DecodingError&) {
  }
  return 0;
}
