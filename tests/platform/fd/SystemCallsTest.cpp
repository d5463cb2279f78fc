// Whole reads and writes on descriptors: the bound of a read, and writes through a pipe's limits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/fd/SystemCalls.hpp"
#include "platform/fd/UniqueFd.hpp"
#include "support/TestSupport.hpp"

namespace tarnwick {
namespace {

using testing::TempDir;

// A failed open is not checked here. It leaves -1 in the result, and the read that follows then
// fails in the test that uses it.
UniqueFd openForReading(const std::string& path) {
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

TEST(ReadBounded, ReadsUpToTheBoundAndRefusesOneByteMore) {
  constexpr std::size_t kLimit = std::size_t{64} * 1024;
  struct Case {
    std::size_t size;
    std::size_t limit;
    bool read;
  };
  for (const Case& c : {
           // The sizes sit on both sides of each edge: 4096 and 4097 around the first buffer,
           // 65536 and 65537 around the limit. With a limit of 0 an empty file is still read and a
           // single byte is refused.
           Case{0, kLimit, true},
           Case{1, kLimit, true},
           Case{4096, kLimit, true},  // exactly the first buffer
           Case{4097, kLimit, true},
           Case{kLimit, kLimit, true},
           Case{kLimit + 1, kLimit, false},
           Case{10 * kLimit, kLimit, false},
           Case{0, 0, true},
           Case{1, 0, false},
       }) {
    TempDir temp;
    std::string bytes(c.size, '\0');
    // i * 7 alone repeats every 256 bytes, which would hide a lost or doubled buffer. The added i
    // / 251 shifts the pattern: byte 0 is 0, but byte 4096 is 16.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    testing::writeFile(temp / "file", bytes);
    const UniqueFd fd = openForReading(temp / "file");
    const Result<std::string> got = readBounded(fd.get(), c.limit);
    if (c.read) {
      ASSERT_TRUE(got) << c.size << ": " << got.error().message();
      EXPECT_EQ(*got, bytes) << c.size;
    } else {
      ASSERT_FALSE(got) << c.size;
      EXPECT_EQ(got.error().code, std::errc::file_too_large) << c.size;
    }
  }
}

TEST(ReadBounded, ReportsTheReadsOwnError) {
  TempDir temp;
  // Opening a directory read-only succeeds, so the error can only come from the read.
  const UniqueFd directory(::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const Result<std::string> got = readBounded(directory.get(), 100);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code, std::errc::is_a_directory);
  EXPECT_FALSE(readBounded(-1, 100));
}

TEST(WriteAll, WritesEverythingThroughAPipeThatTakesLessAtOnce) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  UniqueFd readEnd(ends[0]);
  UniqueFd writeEnd(ends[1]);
  // Far more than a pipe holds, so the writes come back short or block until the reader drains.
  std::string bytes(1 << 20, '\0');
  // 253 does not divide a buffer size that is a power of two, so chunks out of place show up: byte
  // 0 is 0 and byte 4096 is 48.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 253);
  Result<std::string> read = std::string();
  // The reader needs its own thread, as the write below could not finish with nobody draining the
  // pipe. Its limit equals the size sent, so it must also see the end of the stream to know that
  // no more follows.
  std::thread reader([&] { read = readBounded(readEnd.get(), bytes.size()); });
  const Result<void> written = writeAll(writeEnd.get(), bytes);
  // Closing the write end gives the reader its end of stream; without it the join below would wait
  // forever.
  writeEnd.reset();
  // The join comes before any assertion: read is shared without a lock, and a fatal failure that
  // returned with the thread still joinable would end the whole program.
  reader.join();
  ASSERT_TRUE(written) << written.error().message();
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, bytes);

  const Result<void> closed = writeAll(-1, "x");
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().code, std::errc::bad_file_descriptor);
}

}  // namespace
}  // namespace tarnwick
