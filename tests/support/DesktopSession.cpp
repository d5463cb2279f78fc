// The headless desktop's programs, started and stopped in order, and its bus calls through sd-bus.
#include "support/DesktopSession.hpp"

#include <signal.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kServer = "/usr/bin/Xvfb";
constexpr const char* kPanel = "/usr/bin/xfce4-panel";
constexpr const char* kNotifier = "/usr/bin/dunst";
constexpr const char* kSettings = TARNWICK_XFCONFD;
constexpr const char* kBusDaemon = "/usr/bin/dbus-daemon";

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItem = "org.kde.StatusNotifierItem";
constexpr const char* kMenu = "com.canonical.dbusmenu";
constexpr const char* kNotifications = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

constexpr std::uint64_t kCallTimeoutMicroseconds = 5'000'000;
// How long a program has to end at SIGTERM before it is killed.
constexpr std::chrono::seconds kStopping{5};

// The panel with one panel holding one plugin, the status tray, as its settings say at the first
// start of a panel of this version (configver 2), so it neither asks nor adds plugins of its own.
constexpr const char* kPanelChannel = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

// Every notification shown, stacked duplicates included, runs the log script; none waits behind
// a limit or an idle user.
constexpr const char* kNotifierSettings = R"([global]
    notification_limit = 0
    stack_duplicates = false
    idle_threshold = 0
    always_run_script = true

[log-all]
    summary = "*"
    script = )";

// dunst passes the notification in DUNST_* variables; one record per notification, its fields
// and records ended by the ASCII unit and record separators, so bodies keep their newlines.
constexpr char kField = '\x1f';
constexpr char kRecord = '\x1e';

struct MessageRelease {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageRelease>;

// `what` failed: the bus's error name and message when there is one, else the errno's text.
std::string describe(std::string what, int negativeErrno, const sd_bus_error& error) {
  if (sd_bus_error_is_set(&error)) {
    what += std::string(": ") + error.name;
    if (error.message) what += std::string(": ") + error.message;
    return what;
  }
  return what + ": " + std::strerror(-negativeErrno);
}

void check(int r, const std::string& what) {
  if (r < 0) throw BusError(describe(what, r, sd_bus_error{}));
}

// A call of `member` whose arguments `append` adds; the reply, positioned at its first argument.
template <class Append>
Message call(sd_bus* bus, const std::string& destination, const std::string& path,
             const char* interface, const char* member, const Append& append) {
  const std::string what = std::string(interface) + "." + member + " of " + destination + path;
  if (!bus) throw BusError(what + ": the session bus is not up");
  sd_bus_message* made = nullptr;
  check(sd_bus_message_new_method_call(bus, &made, destination.c_str(), path.c_str(), interface,
                                       member),
        what);
  const Message request(made);
  check(append(request.get()), what);
  sd_bus_error error{};  // no name, no message, nothing to free
  sd_bus_message* reply = nullptr;
  const int r = sd_bus_call(bus, request.get(), kCallTimeoutMicroseconds, &error, &reply);
  Message owned(reply);
  if (r < 0) {
    const std::string text = describe(what, r, error);
    sd_bus_error_free(&error);
    throw BusError(text);
  }
  return owned;
}

Message getProperty(sd_bus* bus, const std::string& destination, const std::string& path,
                    const char* interface, const std::string& name) {
  return call(bus, destination, path, kProperties, "Get", [&](sd_bus_message* m) {
    return sd_bus_message_append(m, "ss", interface, name.c_str());
  });
}

// The value of basic type `type` at the message's position, as text: the types the tray's and
// the menu's properties use.
std::string readBasic(sd_bus_message* m, char type) {
  const std::string what = std::string("read a value of type ") + type;
  switch (type) {
    case 's':
    case 'o': {
      const char* text = nullptr;
      check(sd_bus_message_read_basic(m, type, &text), what);
      return text ? text : "";
    }
    case 'b': {
      int flag = 0;
      check(sd_bus_message_read_basic(m, type, &flag), what);
      return flag ? "true" : "false";
    }
    case 'i': {
      std::int32_t number = 0;
      check(sd_bus_message_read_basic(m, type, &number), what);
      return std::to_string(number);
    }
    case 'u': {
      std::uint32_t number = 0;
      check(sd_bus_message_read_basic(m, type, &number), what);
      return std::to_string(number);
    }
    default:
      throw BusError("a value of type " + std::string(1, type) + " is not read as text");
  }
}

// The variant at the message's position, of a basic type, as text.
std::string readBasicVariant(sd_bus_message* m) {
  char type = 0;
  const char* contents = nullptr;
  check(sd_bus_message_peek_type(m, &type, &contents), "peek a variant");
  if (type != 'v' || !contents || std::string_view(contents).size() != 1)
    throw BusError(std::string("not a variant of a basic type: ") + (contents ? contents : "?"));
  check(sd_bus_message_enter_container(m, 'v', contents), "enter a variant");
  std::string text = readBasic(m, contents[0]);
  check(sd_bus_message_exit_container(m), "leave a variant");
  return text;
}

// The pictures of an a(iiay) at the message's position.
std::vector<IconPixmap> readPixmaps(sd_bus_message* m) {
  std::vector<IconPixmap> pixmaps;
  check(sd_bus_message_enter_container(m, 'a', "(iiay)"), "enter the pixmaps");
  for (;;) {
    IconPixmap pixmap;
    const int r = sd_bus_message_enter_container(m, 'r', "iiay");
    check(r, "enter a pixmap");
    if (r == 0) break;
    check(sd_bus_message_read(m, "ii", &pixmap.width, &pixmap.height), "read a pixmap's size");
    const void* bytes = nullptr;
    std::size_t size = 0;
    check(sd_bus_message_read_array(m, 'y', &bytes, &size), "read a pixmap");
    const auto* begin = static_cast<const std::uint8_t*>(bytes);
    pixmap.argb.assign(begin, begin + size);
    check(sd_bus_message_exit_container(m), "leave a pixmap");
    pixmaps.push_back(std::move(pixmap));
  }
  check(sd_bus_message_exit_container(m), "leave the pixmaps");
  return pixmaps;
}

// One (ia{sv}av) of a menu layout at the message's position, then its children, into `entries`.
void readLayout(sd_bus_message* m, std::int32_t parent, std::vector<MenuEntry>& entries) {
  check(sd_bus_message_enter_container(m, 'r', "ia{sv}av"), "enter a menu entry");
  MenuEntry entry;
  entry.parent = parent;
  check(sd_bus_message_read(m, "i", &entry.id), "read a menu entry's id");
  check(sd_bus_message_enter_container(m, 'a', "{sv}"), "enter a menu entry's properties");
  for (;;) {
    const int r = sd_bus_message_enter_container(m, 'e', "sv");
    check(r, "enter a menu entry's property");
    if (r == 0) break;
    const char* key = nullptr;
    check(sd_bus_message_read(m, "s", &key), "read a property's name");
    const std::string name = key ? key : "";
    if (name == "label" || name == "type" || name == "toggle-type" || name == "enabled" ||
        name == "visible" || name == "toggle-state" || name == "children-display") {
      const std::string value = readBasicVariant(m);
      if (name == "label") entry.label = value;
      if (name == "type") entry.type = value;
      if (name == "toggle-type") entry.toggleType = value;
      if (name == "enabled") entry.enabled = value == "true";
      if (name == "visible") entry.visible = value == "true";
      if (name == "toggle-state") entry.toggleState = std::stoi(value);
      if (name == "children-display") entry.hasSubmenu = value == "submenu";
    } else {
      check(sd_bus_message_skip(m, "v"), "skip a property");
    }
    check(sd_bus_message_exit_container(m), "leave a menu entry's property");
  }
  check(sd_bus_message_exit_container(m), "leave a menu entry's properties");
  if (entry.type.empty()) entry.type = "standard";
  // The root (id 0) holds the menu; it is no entry of its own.
  if (entry.id != 0) entries.push_back(entry);
  check(sd_bus_message_enter_container(m, 'a', "v"), "enter a menu entry's children");
  for (;;) {
    const int r = sd_bus_message_enter_container(m, 'v', "(ia{sv}av)");
    check(r, "enter a child");
    if (r == 0) break;
    readLayout(m, entry.id, entries);
    check(sd_bus_message_exit_container(m), "leave a child");
  }
  check(sd_bus_message_exit_container(m), "leave a menu entry's children");
  check(sd_bus_message_exit_container(m), "leave a menu entry");
}

// A program's process as the kernel sees it: gone, or a zombie its parent has yet to reap.
bool ended(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close + 1, 3, " Z ") == 0;
}

// Asks `process` to end, then kills it when it has not in time.
void stop(std::unique_ptr<ChildProcess>& process) {
  if (!process) return;
  process->signal(SIGTERM);
  process->waitForExit(kStopping);
  process.reset();
}

// The same for a process another program started, known by its id.
void stopStranger(pid_t pid) {
  if (pid <= 0 || ended(pid)) return;
  ::kill(pid, SIGTERM);
  if (!ChildProcess::eventually([pid] { return ended(pid); }, kStopping)) ::kill(pid, SIGKILL);
  ChildProcess::eventually([pid] { return ended(pid); }, kStopping);
}

std::string missing(const char* program, const char* package) {
  return fs::exists(program) ? "" : std::string(program) + " is not installed (" + package + ")";
}

}  // namespace

std::optional<MenuEntry> findMenuEntry(const std::vector<MenuEntry>& entries,
                                       const std::string& label) {
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const MenuEntry& entry) { return entry.label == label; });
  if (found == entries.end()) return std::nullopt;
  return *found;
}

std::string DesktopSession::unavailable() {
  for (const std::string& reason :
       {missing(kServer, "xvfb"), missing(kPanel, "xfce4-panel"), missing(kSettings, "xfconf"),
        missing(kNotifier, "dunst"), missing(kBusDaemon, "dbus-daemon")})
    if (!reason.empty()) return reason;
  return "";
}

DesktopSession::DesktopSession() {
  for (const char* name :
       {"home", "config", "cache", "data", "state", "run", "server", "panel", "notifier"})
    fs::create_directory(folder_ / name);
  fs::permissions(folder_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  up_ = start();
}

bool DesktopSession::start() {
  return startServer() && startBus() && startPanel() && startNotifications();
}

// Xvfb picks a free display and writes its number to the descriptor -displayfd names, here its
// standard output, once it accepts clients.
bool DesktopSession::startServer() {
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{kServer, "-displayfd", "1", "-screen", "0", "1280x800x24",
                               "-nolisten", "tcp"},
      folder_ / "server");
  if (!ChildProcess::eventually(
          [this] { return server_->standardOutput().find('\n') != std::string::npos; }, kStartup)) {
    failure_ = "Xvfb did not name its display";
    return false;
  }
  const std::string number = server_->standardOutput();
  display_ = ":" + number.substr(0, number.find('\n'));
  if (const char* previous = std::getenv("DISPLAY")) previousDisplay_ = previous;
  ::setenv("DISPLAY", display_.c_str(), 1);
  return true;
}

// The bus starts the settings daemon when the panel first asks, with the session's folders (it
// would take the bus's environment, the test's own); nothing else is on it but what the test
// starts, no service of the machine's.
bool DesktopSession::startBus() {
  std::string settings;
  for (const std::string& word : environment()) settings += word + " ";
  bus_ = std::make_unique<PrivateDaemon>(
      "session", "DBUS_SESSION_BUS_ADDRESS",
      std::vector<ActivatableService>{{"org.xfce.Xfconf", settings + kSettings}});
  if (!bus_->up()) {
    failure_ = "the session bus did not start";
    return false;
  }
  if (const int r = sd_bus_new(&connection_); r < 0) {
    failure_ = "sd_bus_new failed";
    return false;
  }
  if (sd_bus_set_address(connection_, bus_->address().c_str()) < 0 ||
      sd_bus_set_bus_client(connection_, 1) < 0 || sd_bus_start(connection_) < 0) {
    failure_ = "could not connect to the session bus";
    return false;
  }
  return true;
}

// The panel with its one status tray; up when the watcher owns its name and its host has
// registered with it.
bool DesktopSession::startPanel() {
  const std::string channels = folder_ / "config/xfce4/xfconf/xfce-perchannel-xml";
  fs::create_directories(channels);
  writeFile(channels + "/xfce4-panel.xml", kPanelChannel);
  std::vector<std::string> argv = environment();
  argv.insert(argv.end(), {kPanel, "--disable-wm-check"});
  panel_ = std::make_unique<ChildProcess>(argv, folder_ / "panel");
  const bool hosted = ChildProcess::eventually(
      [this] {
        try {
          return !nameOwner(kWatcher).empty() && hostRegistered();
        } catch (const BusError&) {
          return false;  // the watcher owns its name before it serves its properties
        }
      },
      kStartup);
  if (!hosted) {
    failure_ = "the panel's status tray did not come up";
    return false;
  }
  // The tray runs in a plugin process of the panel's, the settings daemon in one of the bus's.
  for (const char* name : {kWatcher, "org.xfce.Xfconf"}) {
    std::uint32_t pid = 0;
    try {
      const Message reply =
          call(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
               "GetConnectionUnixProcessID",
               [&](sd_bus_message* m) { return sd_bus_message_append(m, "s", name); });
      check(sd_bus_message_read(reply.get(), "u", &pid), "read a process id");
    } catch (const BusError& error) {
      failure_ = error.what();
      return false;
    }
    if (static_cast<pid_t>(pid) == panel_->pid()) continue;
    if (std::string_view(name) == kWatcher) tray_ = static_cast<pid_t>(pid);
    if (std::find(descendants_.begin(), descendants_.end(), static_cast<pid_t>(pid)) ==
        descendants_.end())
      descendants_.push_back(static_cast<pid_t>(pid));
  }
  return true;
}

bool DesktopSession::restartPanel() {
  stop(panel_);
  if (tray_ != 0) stopStranger(tray_);
  tray_ = 0;
  if (!ChildProcess::eventually([this] { return nameOwner(kWatcher).empty(); }, kStopping)) {
    failure_ = "the status tray did not leave the bus";
    return false;
  }
  return startPanel();
}

// dunst, started by the test rather than by the bus, with a rule that logs every notification.
bool DesktopSession::startNotifications() {
  const std::string script = folder_ / "log-notification.sh";
  writeFile(script,
            "#!/bin/sh\n"
            "# dunst runs this for each notification it shows.\n"
            "printf '%s\\037%s\\037%s\\037%s\\037%s\\036' \"$DUNST_ID\" \"$DUNST_APP_NAME\" "
            "\"$DUNST_SUMMARY\" \"$DUNST_BODY\" \"$DUNST_URGENCY\" >> '" +
                notificationLog() + "'\n",
            0755);
  writeFile(folder_ / "dunstrc", kNotifierSettings + script + "\n");
  std::vector<std::string> argv = environment();
  argv.insert(argv.end(), {kNotifier, "-config", folder_ / "dunstrc"});
  notifications_ = std::make_unique<ChildProcess>(argv, folder_ / "notifier");
  if (!ChildProcess::eventually([this] { return !nameOwner(kNotifications).empty(); }, kStartup)) {
    failure_ = "dunst did not take " + std::string(kNotifications);
    return false;
  }
  return true;
}

// In the reverse order of the start: the clients of the bus and the X server first, each asked to
// end and killed if it does not in time, then the bus, whose end ends the settings daemon.
DesktopSession::~DesktopSession() {
  stop(notifications_);
  stop(panel_);
  for (const pid_t pid : descendants_) stopStranger(pid);
  sd_bus_flush_close_unref(connection_);
  bus_.reset();
  stop(server_);
  if (!display_.empty()) {
    if (previousDisplay_)
      ::setenv("DISPLAY", previousDisplay_->c_str(), 1);
    else
      ::unsetenv("DISPLAY");
  }
}

std::string DesktopSession::startError() const {
  std::string text = failure_;
  const auto add = [&](const char* name, const std::unique_ptr<ChildProcess>& process) {
    if (process) text += std::string("\n-- ") + name + ":\n" + process->standardError();
  };
  add("Xvfb", server_);
  if (bus_) text += "\n-- dbus-daemon:\n" + bus_->startError();
  add("xfce4-panel", panel_);
  add("dunst", notifications_);
  return text;
}

const std::string& DesktopSession::busAddress() const {
  static const std::string none;
  return bus_ ? bus_->address() : none;
}

std::vector<std::string> DesktopSession::environment() const {
  std::vector<std::string> words{
      "/usr/bin/env", "DISPLAY=" + display_, "HOME=" + (folder_ / "home"),
      "XDG_CONFIG_HOME=" + (folder_ / "config"), "XDG_CACHE_HOME=" + (folder_ / "cache"),
      "XDG_DATA_HOME=" + (folder_ / "data"), "XDG_STATE_HOME=" + (folder_ / "state"),
      "XDG_RUNTIME_DIR=" + (folder_ / "run"),
      // No accessibility bus to look for, no settings database.
      "NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory"};
  if (bus_) words.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_->address());
  return words;
}

std::vector<ShownNotification> DesktopSession::notifications() const {
  const std::string log = readFile(notificationLog());
  std::vector<ShownNotification> shown;
  std::size_t start = 0;
  // A record without its separator yet is still being written.
  for (std::size_t end; (end = log.find(kRecord, start)) != std::string::npos; start = end + 1) {
    std::vector<std::string> fields;
    std::size_t from = start;
    for (std::size_t to; (to = log.find(kField, from)) < end; from = to + 1)
      fields.push_back(log.substr(from, to - from));
    fields.push_back(log.substr(from, end - from));
    if (fields.size() != 5) continue;
    shown.push_back({static_cast<std::uint32_t>(std::stoul(fields[0])), fields[1], fields[2],
                     fields[3], fields[4]});
  }
  return shown;
}

std::optional<ShownNotification> DesktopSession::waitForNotification(
    const std::function<bool(const ShownNotification&)>& matches,
    std::chrono::seconds deadline) const {
  std::optional<ShownNotification> found;
  ChildProcess::eventually(
      [&] {
        for (const ShownNotification& notification : notifications())
          if (matches(notification)) {
            found = notification;
            return true;
          }
        return false;
      },
      deadline);
  return found;
}

std::uint32_t DesktopSession::notify(const std::string& appName, std::uint32_t replacesId,
                                     const std::string& summary, const std::string& body) {
  const Message reply =
      call(connection_, kNotifications, kNotificationsPath, kNotifications, "Notify",
           [&](sd_bus_message* m) {
             return sd_bus_message_append(m, "susssasa{sv}i", appName.c_str(), replacesId, "",
                                          summary.c_str(), body.c_str(), 0u, 0u, -1);
           });
  std::uint32_t id = 0;
  check(sd_bus_message_read(reply.get(), "u", &id), "read the notification's id");
  return id;
}

std::vector<std::string> DesktopSession::registeredItems() {
  const Message reply =
      getProperty(connection_, kWatcher, kWatcherPath, kWatcher, "RegisteredStatusNotifierItems");
  check(sd_bus_message_enter_container(reply.get(), 'v', "as"), "enter the items");
  char** list = nullptr;
  check(sd_bus_message_read_strv(reply.get(), &list), "read the items");
  std::vector<std::string> items;
  for (char** at = list; at && *at; ++at) {
    items.emplace_back(*at);
    std::free(*at);
  }
  std::free(list);
  return items;
}

bool DesktopSession::hostRegistered() {
  const Message reply =
      getProperty(connection_, kWatcher, kWatcherPath, kWatcher, "IsStatusNotifierHostRegistered");
  return readBasicVariant(reply.get()) == "true";
}

std::optional<TrayItem> DesktopSession::waitForItem(std::chrono::seconds deadline) {
  std::optional<TrayItem> item;
  ChildProcess::eventually(
      [&] {
        const std::vector<std::string> items = registeredItems();
        if (!items.empty()) item = itemAddress(items.front());
        return item.has_value();
      },
      deadline);
  return item;
}

TrayItem DesktopSession::itemAddress(const std::string& registered) {
  const std::size_t slash = registered.find('/');
  if (slash == std::string::npos) return {registered, "/StatusNotifierItem"};
  return {registered.substr(0, slash), registered.substr(slash)};
}

std::string DesktopSession::itemProperty(const TrayItem& item, const std::string& name) {
  const Message reply = getProperty(connection_, item.service, item.path, kItem, name);
  return readBasicVariant(reply.get());
}

std::vector<IconPixmap> DesktopSession::itemPixmaps(const TrayItem& item, const std::string& name) {
  const Message reply = getProperty(connection_, item.service, item.path, kItem, name);
  check(sd_bus_message_enter_container(reply.get(), 'v', "a(iiay)"), "enter " + name);
  return readPixmaps(reply.get());
}

ToolTip DesktopSession::itemToolTip(const TrayItem& item) {
  const Message reply = getProperty(connection_, item.service, item.path, kItem, "ToolTip");
  sd_bus_message* m = reply.get();
  check(sd_bus_message_enter_container(m, 'v', "(sa(iiay)ss)"), "enter the tool tip");
  check(sd_bus_message_enter_container(m, 'r', "sa(iiay)ss"), "enter the tool tip");
  ToolTip tip;
  tip.iconName = readBasic(m, 's');
  check(sd_bus_message_skip(m, "a(iiay)"), "skip the tool tip's pixmaps");
  tip.title = readBasic(m, 's');
  tip.text = readBasic(m, 's');
  return tip;
}

void DesktopSession::callItem(const TrayItem& item, const std::string& method, int x, int y) {
  call(connection_, item.service, item.path, kItem, method.c_str(),
       [&](sd_bus_message* m) { return sd_bus_message_append(m, "ii", x, y); });
}

std::string DesktopSession::menuPath(const TrayItem& item) {
  return itemProperty(item, "Menu");
}

std::vector<MenuEntry> DesktopSession::menu(const TrayItem& item) {
  const Message reply =
      call(connection_, item.service, menuPath(item), kMenu, "GetLayout",
           [](sd_bus_message* m) { return sd_bus_message_append(m, "iias", 0, -1, 0u); });
  std::uint32_t revision = 0;
  check(sd_bus_message_read(reply.get(), "u", &revision), "read the menu's revision");
  std::vector<MenuEntry> entries;
  readLayout(reply.get(), 0, entries);
  return entries;
}

void DesktopSession::clickMenuEntry(const TrayItem& item, std::int32_t id) {
  call(connection_, item.service, menuPath(item), kMenu, "Event", [&](sd_bus_message* m) {
    return sd_bus_message_append(m, "isvu", id, "clicked", "i", 0, 0u);
  });
}

bool DesktopSession::menuAboutToShow(const TrayItem& item, std::int32_t id) {
  const Message reply = call(connection_, item.service, menuPath(item), kMenu, "AboutToShow",
                             [&](sd_bus_message* m) { return sd_bus_message_append(m, "i", id); });
  return readBasic(reply.get(), 'b') == "true";
}

std::string DesktopSession::nameOwner(const std::string& name) {
  if (!connection_) return "";
  sd_bus_error error{};  // no name, no message, nothing to free
  sd_bus_message* reply = nullptr;
  const int r =
      sd_bus_call_method(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "GetNameOwner", &error, &reply, "s", name.c_str());
  const Message owned(reply);
  sd_bus_error_free(&error);
  if (r < 0) return "";  // org.freedesktop.DBus.Error.NameHasNoOwner
  return readBasic(owned.get(), 's');
}

}  // namespace tarnwick::testing
