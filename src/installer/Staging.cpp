// Staging of the files the install script receives.
#include "installer/Staging.hpp"

#include <sys/stat.h>

#include <QUuid>
#include <cerrno>
#include <string>
#include <system_error>

#include "installer/InstallerError.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Builds a new directory for one run, filling it with the script, the helper and then the bundle
// copy. The first failing step throws an InstallerError naming the path concerned, and nothing
// copied before it is removed. The mode here, 0755, goes on the directory, script and helper; the
// bundle copy does not get it.
constexpr auto stagedMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;

InstallerError failure(std::string_view what, const fs::path& path, const std::error_code& error) {
  return InstallerError::message("Could not " + std::string(what) + " “" + path.string() +
                                 "”: " + error.message() + ".");
}

std::string uuidText() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

}  // namespace

Staging stage(const MainBundle& bundle, const fs::path& temporaryDirectory) {
  // Checked before the disk is touched, so a bundle without resources leaves no directory behind.
  if (!bundle.resources) {
    throw InstallerError::message("This copy of Tarnwick Lid is damaged.");
  }
  const fs::path directory = temporaryDirectory / ("TarnwickLid-" + uuidText());
  const Staging staging{directory, directory / "install-lid-helper.sh", directory / "TarnwickLid",
                        directory / "Tarnwick Lid.app"};

  std::error_code error;
  // A directory that already exists is no error here, unlike the mkdir below.
  fs::create_directories(temporaryDirectory, error);
  if (error) throw failure("create", temporaryDirectory, error);
  // The directory must be new: one planted under the same name is never reused.
  if (::mkdir(directory.c_str(), 0755) != 0) {
    throw failure("create", directory, std::error_code(errno, std::generic_category()));
  }
  // mkdir's mode is cut by the umask: 077 would leave 0700, so the mode is set again in full.
  fs::permissions(directory, stagedMode, fs::perm_options::replace, error);
  if (error) throw failure("set the permissions of", directory, error);

  for (const fs::path& target : {staging.script, staging.binary}) {
    // The staged name is also the name looked up in the resources, so renaming one changes both.
    const fs::path source = *bundle.resources / target.filename();
    fs::copy_file(source, target, error);
    if (error) throw failure("copy", source, error);
    fs::permissions(target, stagedMode, fs::perm_options::replace, error);
    if (error) throw failure("set the permissions of", target, error);
  }

  // Links inside the bundle are copied as links, not replaced by what they point to.
  fs::copy(bundle.bundle, staging.app,
           fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  if (error) throw failure("copy", bundle.bundle, error);
  return staging;
}

}  // namespace tarnwick
