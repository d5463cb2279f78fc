// Keeping the lid helper's last warning in the runtime folder.
#include "companion/LidWarningMemory.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "platform/fd/Files.hpp"
#include "platform/fd/PrivateFolder.hpp"

namespace tarnwick {
namespace {

// The file holds the status as one digit.
constexpr std::size_t kMaximumFileSize = 16;

std::optional<LidHelperStatus> statusFrom(const std::string& text) {
  if (text == "0") return LidHelperStatus::missing;
  if (text == "1") return LidHelperStatus::installedButNotRelaying;
  return std::nullopt;
}

}  // namespace

LidWarningMemory::LidWarningMemory(std::string path) : path_(std::move(path)) {
  if (path_.empty()) return;
  if (const Result<std::string> bytes =
          readFileAt(AT_FDCWD, path_, kMaximumFileSize, Follow::links))
    told_ = statusFrom(*bytes);
}

bool LidWarningMemory::untold(LidHelperStatus status) const {
  return status != LidHelperStatus::working && told_ != status;
}

void LidWarningMemory::told(LidHelperStatus status) {
  told_ = status;
  if (path_.empty()) return;
  // Unwritten, the warning is told again after a restart: no worse than before.
  Result<void> written = preparePrivateFolderOf(path_, ::getuid());
  if (written) (void)replaceFile(path_, std::to_string(static_cast<int>(status.value())));
}

void LidWarningMemory::forget() {
  if (!told_) return;
  told_.reset();
  if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace tarnwick
