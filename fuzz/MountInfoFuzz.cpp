// The mount-table line reader under the fuzzer: any line is read without crashing; a mount point
// read is absolute and no longer than the line, and a volume name found in it is one whole last
// component of it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.hpp"
#include "platform/machine/MountInfo.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto point = mountPointOfLine(line);
  if (!point) return 0;
  FUZZ_CHECK(point->starts_with('/') && point->size() <= line.size());
  if (line.find('\\') == std::string_view::npos) FUZZ_CHECK(line.find(*point) != line.npos);
  for (const std::string_view user : {"", "alice"}) {
    const auto name = volumeNameOfMountPoint(*point, user);
    if (!name) continue;
    FUZZ_CHECK(!name->empty() && name->find('/') == std::string::npos);
    FUZZ_CHECK(point->size() > name->size() && point->ends_with("/" + *name));
    FUZZ_CHECK(point->starts_with("/media/") || point->starts_with("/run/media/alice/"));
  }
  return 0;
}
