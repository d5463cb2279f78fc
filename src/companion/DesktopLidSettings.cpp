// Each desktop's lid settings, read and written the way the desktop itself does.
#include "companion/DesktopLidSettings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "companion/IniText.hpp"
#include "platform/fd/Files.hpp"
#include "platform/process/Spawn.hpp"
#include "platform/session/SettingsBus.hpp"

namespace tarnwick {
namespace {

using Wanted = std::vector<std::pair<std::string, std::string>>;

/// How long a gsettings run may take.
constexpr double kToolSeconds = 5;
/// The most bytes of a desktop's settings file read.
constexpr std::size_t kMaximumSettingsFile = std::size_t{1024} * 1024;

SystemError refused(std::string what) {
  return {std::make_error_code(std::errc::invalid_argument), std::move(what)};
}

/// The text before and after the first `separator` of `text`.
std::pair<std::string, std::string> split(const std::string& text, char separator) {
  const std::size_t at = text.find(separator);
  if (at == std::string::npos) return {text, {}};
  return {text.substr(0, at), text.substr(at + 1)};
}

/// MATE's and Cinnamon's lid actions, keys "<schema> <key>", through the gsettings tool (GVariant
/// text both ways, so a value goes back exactly as it was read).
class GSettingsLid final : public PowerManagerSettings {
 public:
  GSettingsLid(std::string tool, std::string schema, std::vector<std::string> keys)
      : tool_(std::move(tool)), schema_(std::move(schema)), keys_(std::move(keys)) {}

  Result<Wanted> wanted() override {
    Wanted wanted;
    for (const std::string& key : keys_) wanted.emplace_back(schema_ + " " + key, "'nothing'");
    return wanted;
  }

  Result<std::optional<std::string>> read(const std::string& address) override {
    const auto [schema, key] = split(address, ' ');
    Result<ToolOutput> ran = runReading(tool_, {"get", schema, key}, kToolSeconds);
    if (!ran) return ran.error();
    if (ran->exitStatus != 0) return refused("gsettings get " + address + " failed");
    std::string value = std::move(ran->output);
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
    return std::optional<std::string>(std::move(value));
  }

  Result<void> write(const std::string& address, const std::optional<std::string>& value) override {
    const auto [schema, key] = split(address, ' ');
    std::vector<std::string> arguments{value ? "set" : "reset", schema, key};
    if (value) arguments.push_back(*value);
    Result<ToolOutput> ran = runReading(tool_, arguments, kToolSeconds);
    if (!ran) return ran.error();
    if (ran->exitStatus != 0)
      return refused("gsettings " + arguments[0] + " " + address + " failed");
    return {};
  }

  Result<void> apply() override { return {}; }

 private:
  std::string tool_;
  std::string schema_;
  std::vector<std::string> keys_;
};

/// Xfce's power manager: with logind-handle-lid-switch true it gives up its own lid lock at once,
/// and the login manager, which the closed-lid helper's lock holds back, acts on the lid.
class XfconfLid final : public PowerManagerSettings {
 public:
  Result<Wanted> wanted() override { return Wanted{{std::string(kProperty), "true"}}; }

  Result<std::optional<std::string>> read(const std::string& property) override {
    Result<SettingsBus*> bus = connected();
    if (!bus) return bus.error();
    Result<std::optional<bool>> value = (*bus)->xfconfBoolean(kChannel, property);
    if (!value) return value.error();
    if (!*value) return std::optional<std::string>();
    return std::optional<std::string>(**value ? "true" : "false");
  }

  Result<void> write(const std::string& property,
                     const std::optional<std::string>& value) override {
    Result<SettingsBus*> bus = connected();
    if (!bus) return bus.error();
    if (!value) {
      // The power manager keeps the value it last saw when the property goes, so it is told the
      // default (false) first; the property then goes, as it was not set.
      if (Result<void> told = (*bus)->setXfconfBoolean(kChannel, property, false); !told)
        return told;
      return (*bus)->resetXfconf(kChannel, property);
    }
    if (*value != "true" && *value != "false") return refused(property + " is a boolean");
    return (*bus)->setXfconfBoolean(kChannel, property, *value == "true");
  }

  Result<void> apply() override { return {}; }

 private:
  static constexpr std::string_view kChannel = "xfce4-power-manager";
  static constexpr std::string_view kProperty = "/xfce4-power-manager/logind-handle-lid-switch";

  Result<SettingsBus*> connected() {
    if (!bus_) {
      Result<std::unique_ptr<SettingsBus>> opened = SettingsBus::connect();
      if (!opened) return opened.error();
      bus_ = std::move(*opened);
    }
    return bus_.get();
  }

  std::unique_ptr<SettingsBus> bus_;
};

/// Settings files in the INI form, keys "<file below the configuration folder>|<group's
/// header>|<key>"; `wanted` says which keys the files as they are call for, `apply` tells the
/// power manager.
class IniFileLid final : public PowerManagerSettings {
 public:
  using Want = std::function<Wanted(
      const std::function<std::optional<std::string>(const std::string& file)>& textOf)>;

  IniFileLid(std::string configHome, Want want, std::function<Result<void>()> apply)
      : configHome_(std::move(configHome)), want_(std::move(want)), apply_(std::move(apply)) {}

  Result<Wanted> wanted() override {
    return want_([this](const std::string& file) -> std::optional<std::string> {
      Result<std::optional<std::string>> text = textOf(file);
      return text ? *text : std::nullopt;
    });
  }

  Result<std::optional<std::string>> read(const std::string& address) override {
    const Address at = parse(address);
    Result<std::optional<std::string>> text = textOf(at.file);
    if (!text) return text.error();
    if (!*text) return std::optional<std::string>();
    return iniValue(**text, at.header, at.key);
  }

  Result<void> write(const std::string& address, const std::optional<std::string>& value) override {
    const Address at = parse(address);
    Result<std::optional<std::string>> text = textOf(at.file);
    if (!text) return text.error();
    const std::string changed = withIniValue(text->value_or(""), at.header, at.key, value);
    const std::string path = pathOf(at.file);
    // A file made only for the keys set goes again with the last of them.
    if (changed.empty()) {
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) return lastError("remove " + path);
      return {};
    }
    // A linked file (a folder of dotfiles) is changed where it lies, with its own mode.
    std::string target = path;
    std::array<char, PATH_MAX> resolved{};
    if (::realpath(path.c_str(), resolved.data())) target = resolved.data();
    struct stat status {};
    const mode_t mode = ::stat(target.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0600;
    return replaceFile(target, changed, mode);
  }

  Result<void> apply() override { return apply_ ? apply_() : Result<void>{}; }

 private:
  struct Address {
    std::string file;
    std::string header;
    std::string key;
  };

  static Address parse(const std::string& address) {
    auto [file, rest] = split(address, '|');
    auto [header, key] = split(rest, '|');
    return {std::move(file), std::move(header), std::move(key)};
  }

  std::string pathOf(const std::string& file) const { return configHome_ + "/" + file; }

  /// The file's text; nothing when it is missing.
  Result<std::optional<std::string>> textOf(const std::string& file) const {
    Result<std::string> bytes =
        readFileAt(AT_FDCWD, pathOf(file), kMaximumSettingsFile, Follow::links);
    if (bytes) return std::optional<std::string>(std::move(*bytes));
    if (bytes.error().code == std::errc::no_such_file_or_directory)
      return std::optional<std::string>();
    return bytes.error();
  }

  std::string configHome_;
  Want want_;
  std::function<Result<void>()> apply_;
};

constexpr std::array<std::string_view, 3> kKdeProfiles{"AC", "Battery", "LowBattery"};

/// KDE's lid action: LidAction=0 in powerdevilrc's profiles (Plasma 6), and lidAction=0 in the
/// HandleButtonEvents group of each profile powermanagementprofilesrc has one for (Plasma 5; a
/// profile without that group has no button actions at all). The files of the other version are
/// not read by it, so both are written.
Wanted kdeWanted(const std::function<std::optional<std::string>(const std::string&)>& textOf) {
  Wanted wanted;
  // Appended piece by piece: GCC 12 at -O3 takes a literal + std::string here for an overlapping
  // copy (-Wrestrict).
  const auto group = [](std::string_view profile, std::string_view name) {
    std::string header = "[";
    header.append(profile).append("][").append(name).append("]");
    return header;
  };
  for (const std::string_view profile : kKdeProfiles)
    wanted.emplace_back("powerdevilrc|" + group(profile, "SuspendAndShutdown") + "|LidAction", "0");
  if (const std::optional<std::string> old = textOf("powermanagementprofilesrc")) {
    for (const std::string_view profile : kKdeProfiles) {
      const std::string header = group(profile, "HandleButtonEvents");
      if (hasIniGroup(*old, header))
        wanted.emplace_back("powermanagementprofilesrc|" + header + "|lidAction", "0");
    }
  }
  return wanted;
}

/// KDE's power management rereads its files when told, and acts on them at its next refresh.
Result<void> kdeReparse() {
  Result<std::unique_ptr<SettingsBus>> bus = SettingsBus::connect();
  if (!bus) return bus.error();
  constexpr std::string_view kName = "org.kde.Solid.PowerManagement";
  constexpr std::string_view kPath = "/org/kde/Solid/PowerManagement";
  if (Result<void> reparsed = (*bus)->call(kName, kPath, kName, "reparseConfiguration"); !reparsed)
    return reparsed;
  return (*bus)->call(kName, kPath, kName, "refreshStatus");
}

/// LXQt's lid watcher, switched off: the power manager rereads that key while it runs (its lid
/// actions it reads only at start) and gives up its lid lock with the watcher, leaving the lid to
/// the login manager, which the closed-lid helper's lock holds back.
Wanted lxqtWanted(const std::function<std::optional<std::string>(const std::string&)>&) {
  return Wanted{{"lxqt/lxqt-powermanagement.conf|[General]|enableLidWatcher", "false"}};
}

}  // namespace

std::unique_ptr<PowerManagerSettings> desktopLidSettings(LidActor actor,
                                                         const DesktopLidPlaces& places) {
  switch (actor) {
    case LidActor::kde:
      return std::make_unique<IniFileLid>(places.configHome, kdeWanted, kdeReparse);
    case LidActor::xfce:
      return std::make_unique<XfconfLid>();
    case LidActor::mate:
      return std::make_unique<GSettingsLid>(
          places.gsettings, "org.mate.power-manager",
          std::vector<std::string>{"button-lid-ac", "button-lid-battery"});
    case LidActor::cinnamon:
      return std::make_unique<GSettingsLid>(
          places.gsettings, "org.cinnamon.settings-daemon.plugins.power",
          std::vector<std::string>{"lid-close-ac-action", "lid-close-battery-action"});
    case LidActor::lxqt:
      return std::make_unique<IniFileLid>(places.configHome, lxqtWanted, nullptr);
    case LidActor::loginManager:
    case LidActor::other:
      return nullptr;
  }
  return nullptr;
}

}  // namespace tarnwick
