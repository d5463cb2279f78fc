// Staging of the files the install script receives.
#include "installer/macos/Staging.hpp"

#include <sys/stat.h>

#include <QUuid>
#include <string>
#include <system_error>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Mode 0755, given alike to the staging directory, the script and the binary.
constexpr auto stagedMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;

// The step `what` on `path` that failed with `code`: "create “/tmp/TarnwickLid-…”".
SystemError failure(const std::error_code& code, std::string_view what, const fs::path& path) {
  return {code, std::string(what) + " “" + path.string() + "”"};
}

std::string uuidText() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

}  // namespace

Result<Staging> stage(const fs::path& bundle, const fs::path& resources,
                      const fs::path& temporaryDirectory) {
  const fs::path directory = temporaryDirectory / ("TarnwickLid-" + uuidText());
  const Staging staging{directory, directory / "install-lid-helper.sh", directory / "TarnwickLid",
                        directory / "Tarnwick Lid.app"};

  std::error_code code;
  // A directory that already exists is no error here, so only the directory made next has to be
  // new.
  fs::create_directories(temporaryDirectory, code);
  if (code) return failure(code, "create", temporaryDirectory);
  // The directory must be new: one planted under the same name is never reused.
  if (::mkdir(directory.c_str(), 0755) != 0) {
    return failure(lastError().code, "create", directory);
  }
  // The umask can take bits away from the mode given to mkdir: under 077, 0755 would come out as
  // 0700. Setting the mode again makes it exact.
  fs::permissions(directory, stagedMode, fs::perm_options::replace, code);
  if (code) return failure(code, "set the permissions of", directory);

  // Each target's file name doubles as the name looked up in `resources`, so renaming a staged
  // file also changes which resource is read.
  for (const fs::path& target : {staging.script, staging.binary}) {
    const fs::path source = resources / target.filename();
    fs::copy_file(source, target, code);
    if (code) return failure(code, "copy", source);
    fs::permissions(target, stagedMode, fs::perm_options::replace, code);
    if (code) return failure(code, "set the permissions of", target);
  }

  // Links inside the bundle are copied as links instead of being followed. The copy gets the fixed
  // name from `staging.app`, whatever the bundle itself is called, and its modes are not set to
  // `stagedMode`.
  fs::copy(bundle, staging.app, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
           code);
  if (code) return failure(code, "copy", bundle);
  return staging;
}

Result<void> unstage(const Staging& staging) {
  std::error_code code;
  // A directory that is already gone counts as removed, so a second call succeeds too.
  fs::remove_all(staging.directory, code);
  if (code) return failure(code, "remove", staging.directory);
  return {};
}

}  // namespace tarnwick
