// The lease's two readers against each other: whatever the one-pass reader reads, the document
// reader reads as the same lease, and decoding agrees with the document reader on every input.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "FuzzCheck.hpp"
#include "core/lid/LidLease.hpp"
#include "core/lid/LidLeaseReaders.hpp"

namespace {

// The document reader's verdict: the lease, or nothing when it refuses the input.
std::optional<tarnwick::LidLease> documentVerdict(std::string_view bytes) {
  try {
    return tarnwick::lease_readers::readDocument(bytes);
  } catch (const tarnwick::DecodingError&) {
    return std::nullopt;
  }
}

std::optional<tarnwick::LidLease> decodeVerdict(std::string_view bytes) {
  try {
    return tarnwick::LidLease::decode(bytes);
  } catch (const tarnwick::DecodingError&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<tarnwick::LidLease> document = documentVerdict(bytes);
  if (const std::optional<tarnwick::LidLease> fast = tarnwick::lease_readers::scanPlain(bytes)) {
    FUZZ_CHECK(document.has_value());
    FUZZ_CHECK(*fast == *document);
  }
  FUZZ_CHECK(decodeVerdict(bytes) == document);
  return 0;
}
