// The user's running programs, named from /proc/<pid>/cmdline or /proc/<pid>/comm.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "platform/fd/DirectoryEntries.hpp"
#include "platform/fd/SystemCalls.hpp"
#include "platform/fd/UniqueFd.hpp"
#include "platform/machine/Digits.hpp"
#include "platform/machine/MachineState.hpp"

namespace tarnwick {
namespace {

/// A command line's first argument is a path of at most PATH_MAX bytes; the start of the command
/// line holds it, however long the rest.
constexpr std::size_t kCommandLinePrefix = 4096;
/// "comm" holds at most 16 bytes; "stat" one line of a few hundred.
constexpr std::size_t kShortNameLimit = 64;
constexpr std::size_t kStatLimit = 4096;
/// The process flag of a kernel thread (PF_KTHREAD).
constexpr unsigned long kKernelThreadFlag = 0x00200000;

/// One process's folder in the open process folder, read file by file. Every file is believed
/// only when its descriptor shows `user` as its owner (the process's effective user, as for the
/// folder), so a process that ends and whose number is taken by another user's in between is
/// never read for this user.
class ProcessFiles {
 public:
  ProcessFiles(int proc, std::string_view pid, uid_t user) : proc_(proc), pid_(pid), user_(user) {}

  UniqueFd open(const char* name) const {
    const std::string path = pid_ + "/" + name;
    UniqueFd fd(::openat(proc_, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || status.st_uid != user_) return UniqueFd();
    return fd;
  }

  /// The whole file, up to `limit` bytes; nothing when it cannot be opened or read.
  std::optional<std::string> read(const char* name, std::size_t limit) const {
    const UniqueFd fd = open(name);
    if (!fd) return std::nullopt;
    Result<std::string> bytes = readBounded(fd.get(), limit);
    if (!bytes) return std::nullopt;
    return std::move(bytes).value();
  }

 private:
  int proc_;
  std::string pid_;
  uid_t user_;
};

std::string_view baseName(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// Whether the "stat" line names a kernel thread: its flags, the ninth field, counted after the
/// parenthesised short name (which may itself hold spaces and parentheses). Nothing when unread.
std::optional<bool> isKernelThread(const ProcessFiles& process) {
  const std::optional<std::string> stat = process.read("stat", kStatLimit);
  if (!stat) return std::nullopt;
  const std::size_t close = stat->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(*stat).substr(close + 1);
  // After ")": state, parent, group, session, terminal, terminal group, flags.
  for (int field = 0; field < 6; ++field) {
    const std::size_t space = rest.find(' ', 1);
    if (space == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(space);
  }
  rest.remove_prefix(1);
  unsigned long flags = 0;
  for (const char c : rest) {
    if (c < '0' || c > '9') break;
    flags = flags * 10 + static_cast<unsigned long>(c - '0');
  }
  return (flags & kKernelThreadFlag) != 0;
}

/// The name of the process, or nothing to list.
std::optional<std::string> processName(const ProcessFiles& process) {
  const UniqueFd commandLineFile = process.open("cmdline");
  if (!commandLineFile) return std::nullopt;
  // Only the start is read, in one call: the kernel hands out as much of a command line as asked.
  std::array<char, kCommandLinePrefix> buffer;
  ssize_t size = 0;
  do size = ::read(commandLineFile.get(), buffer.data(), buffer.size());
  while (size < 0 && errno == EINTR);
  if (size < 0) return std::nullopt;
  const std::string_view arguments(buffer.data(), static_cast<std::size_t>(size));
  const std::size_t end = std::min(arguments.find('\0'), arguments.size());
  const std::string_view first = arguments.substr(0, end);
  // A program that rewrites its command line into one title ("sshd: alice@pts/0", "chrome
  // --type=renderer …") leaves no path to take a base name of: no argument follows the first, and
  // the first holds spaces. Its short name says what it is.
  const bool moreArguments = arguments.find_first_not_of('\0', end) != std::string_view::npos;
  const bool rewritten = !moreArguments && first.find(' ') != std::string_view::npos;
  if (!rewritten) {
    const std::string_view name = baseName(first);
    if (!name.empty()) return std::string(name);
  }
  // Kernel threads have no command line; neither have processes that have ended but not been
  // collected, which are still named.
  if (arguments.empty() && isKernelThread(process).value_or(true)) return std::nullopt;
  std::optional<std::string> shortName = process.read("comm", kShortNameLimit);
  if (!shortName) return std::nullopt;
  if (shortName->ends_with('\n')) shortName->pop_back();
  if (shortName->empty()) return std::nullopt;
  return shortName;
}

}  // namespace

std::vector<std::string> readRunningApplications(const std::string& proc, uid_t user) {
  std::vector<std::string> names;
  const UniqueFd directory(::open(proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory) return names;
  std::size_t looked = 0;
  forEachEntry(directory.get(), [&](std::string_view entry) {
    if (looked == kMaximumProcessEntries || !isDecimalNumber(entry)) return;
    ++looked;
    // Most processes on a desktop are not the user's: one call without a descriptor passes them
    // by. The files read are then checked again on their own descriptors.
    const std::string pid(entry);
    struct stat status {};
    if (::fstatat(directory.get(), pid.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(status.st_mode) || status.st_uid != user)
      return;
    if (std::optional<std::string> name = processName(ProcessFiles(directory.get(), pid, user)))
      names.push_back(std::move(*name));
  });
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace tarnwick
