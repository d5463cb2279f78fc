#!/usr/bin/python3
"""Runs a desktop's real power manager without a screen and tells what it does on a lid close:
with its lid action at suspend (a), with the setting that makes it leave the lid alone (b), and
with that setting taken back (c).

Each run has its own X server (Xvfb), its own session bus (xfconfd and dconf activatable from the
installed service files) and its own system bus with a stand-in login manager and power daemon
(stand-in-system.py), which record every call. The lid is closed by changing the power daemon's
LidIsClosed (and the login manager's LidClosed) with PropertiesChanged.

  power-manager-harness.py DESKTOP [--settings MODE] [--lid-actions PROGRAM]
                                   [--companion PROGRAM] [--refuse-sleep] [--keep]
    DESKTOP          xfce, mate, kde, cinnamon or lxqt
    --settings MODE  how the setting is applied and taken back (default: $TARNWICK_DESKTOP_SETTINGS,
                     else "direct"):
                       direct     the desktop's own setting, written as its settings tool would
                       program    `PROGRAM leave` and `PROGRAM restore`, run in the session
                       companion  as "program", with the companion service (`COMPANION --serve`)
                                  started after "leave", given a session with a lid lease
                                  (`COMMAND --on`, the stand-in drop box taking the lease) and
                                  stopped before "restore"; a lid close in between must lock
                                  the session
    --lid-actions    the program of "program" and "companion" (default:
                     $TARNWICK_LID_ACTIONS_PROGRAM)
    --companion      the companion service (default: $TARNWICK_COMPANION_SERVICE)
    --command        the tarnwick command of "companion" (default: $TARNWICK_COMMAND)
    --relay-group    the relay group naming the drop box's socket (default: $TARNWICK_RELAY_GROUP)
    --refuse-sleep   the login manager answers every Suspend (and the like) with
                     org.freedesktop.login1.BlockedByInhibitorLock, as logind does while a block
                     lock on sleep is held; the steps still count the calls made
    --keep           keep the run's folder (its programs' output) and name it at the end

Exit status: 0 each step did what it should, 1 one did not, 77 the desktop's program cannot run
here (not installed, or it does not start without a screen), with the reason on standard output.
"""
import argparse
import configparser
import ctypes
import ctypes.util
import json
import os
import shutil
import signal
import subprocess
import sys
import sysconfig
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PRIVATE_BUS_CONF = os.path.join(HERE, "..", "support", "private-bus.conf")
STAND_IN = os.path.join(HERE, "stand-in-system.py")
PYTHON = "/usr/bin/python3"  # Debian's modules (dbus, gi) belong to this interpreter
SKIP = 77
SLEEP_METHODS = {"Suspend", "Hibernate", "HybridSleep", "SuspendThenHibernate", "SuspendWithFlags"}

# How long a step waits: for the program to be ready, for a Suspend after a lid close, and how
# long a lid close must stay without one to count as left alone. The power managers here suspend
# within a few hundred milliseconds of the change, Xfce's about two seconds after it has asked for
# the screen to be locked.
READY_SECONDS = 20.0
SUSPEND_SECONDS = 6.0
QUIET_SECONDS = 3.0
SETTLE_SECONDS = 1.0
SETTING_SECONDS = 8.0


class Skip(Exception):
    """The desktop's program cannot run here; the message says why."""


class Failure(Exception):
    """A step did not do what it should."""


def libexec(*parts):
    """A path under Debian's library folder of this machine's architecture."""
    return os.path.join("/usr/lib", sysconfig.get_config_var("MULTIARCH") or "x86_64-linux-gnu",
                        *parts)


LIBC = ctypes.CDLL(None, use_errno=True)


def end_with_harness():
    """Run in each child before it starts: the child is killed when the harness ends, however it
    ends (a test's time limit kills the harness outright)."""
    PR_SET_PDEATHSIG = 1
    LIBC.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Session:
    """The X server, the buses, the stand-ins and the programs of one run, in one folder."""

    def __init__(self, folder):
        self.folder = folder
        self.children = []
        self.env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin",
            "LANG": "C.UTF-8",
            "HOME": os.path.join(folder, "home"),
            "XDG_CONFIG_HOME": os.path.join(folder, "home", ".config"),
            "XDG_DATA_HOME": os.path.join(folder, "home", ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(folder, "home", ".cache"),
            "XDG_STATE_HOME": os.path.join(folder, "home", ".local", "state"),
            "XDG_RUNTIME_DIR": os.path.join(folder, "runtime"),
            "XDG_DATA_DIRS": "/usr/local/share:/usr/share",
            "XDG_CONFIG_DIRS": "/etc/xdg",
            "XDG_SESSION_ID": "1",
            "XDG_SESSION_TYPE": "x11",
            "XDG_SEAT": "seat0",
            "GSETTINGS_BACKEND": "dconf",
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
            "QT_ACCESSIBILITY": "0",
        }
        for key in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                    "XDG_STATE_HOME", "XDG_RUNTIME_DIR"):
            os.makedirs(self.env[key], mode=0o700, exist_ok=True)
        self.log_offset = 0
        self.events = []

    def path(self, name):
        return os.path.join(self.folder, name)

    def start(self, name, argv, env=None, stdout=None):
        """Starts a program in a process group of its own, its output in the run's folder."""
        out = stdout or open(self.path(name + ".out"), "w")
        err = open(self.path(name + ".err"), "w")
        child = subprocess.Popen(argv, env=env or self.env, stdout=out, stderr=err,
                                 stdin=subprocess.DEVNULL, start_new_session=True,
                                 cwd=self.env["HOME"], preexec_fn=end_with_harness)
        self.children.append((name, child))
        return child

    def stop(self, child, seconds=3.0):
        if child.poll() is None:
            try:
                os.killpg(child.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                child.wait(seconds)
            except subprocess.TimeoutExpired:
                os.killpg(child.pid, signal.SIGKILL)
                child.wait()
        else:
            # A program that ended may have left others in its group (a bus's activated services).
            try:
                os.killpg(child.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def close(self):
        for _, child in reversed(self.children):
            self.stop(child)

    def run(self, argv, check=True, extra_env=None, timeout=15):
        env = dict(self.env, **(extra_env or {}))
        done = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=timeout,
                              cwd=self.env["HOME"])
        if check and done.returncode != 0:
            raise Failure("%s ended with %d: %s" % (" ".join(argv), done.returncode,
                                                    done.stderr.strip()))
        return done

    # The X server and the buses.

    def start_x(self):
        if not shutil.which("Xvfb"):
            raise Skip("Xvfb is not installed (Debian package xvfb)")
        read_end, write_end = os.pipe()
        out = open(self.path("xvfb.out"), "w")
        child = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                  "1280x800x24", "-nolisten", "tcp", "-noreset"],
                                 pass_fds=(write_end,), stdout=out, stderr=subprocess.STDOUT,
                                 start_new_session=True, preexec_fn=end_with_harness)
        os.close(write_end)
        self.children.append(("xvfb", child))
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            number = pipe.readline().strip()
        if not number:
            raise Failure("Xvfb did not start: " + open(self.path("xvfb.out")).read())
        self.env["DISPLAY"] = ":" + number.decode()

    def mark_built_in_panel(self):
        """Makes the X server's one output a laptop's built-in panel (RandR's ConnectorType
        "Panel"): Xvfb calls it "screen" with no type, which the desktops that tell panels from
        monitors by it (Cinnamon's) take for an outside monitor, and leave the lid to logind."""
        libraries = {name: ctypes.util.find_library(name) for name in ("X11", "Xrandr")}
        if not all(libraries.values()):
            raise Failure("libX11 and libXrandr are needed to set the X output's type")
        x11 = ctypes.CDLL(libraries["X11"])
        xrandr = ctypes.CDLL(libraries["Xrandr"])
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

        class Resources(ctypes.Structure):
            _fields_ = [("timestamp", ctypes.c_ulong), ("configTimestamp", ctypes.c_ulong),
                        ("ncrtc", ctypes.c_int), ("crtcs", ctypes.POINTER(ctypes.c_ulong)),
                        ("noutput", ctypes.c_int), ("outputs", ctypes.POINTER(ctypes.c_ulong)),
                        ("nmode", ctypes.c_int), ("modes", ctypes.c_void_p)]

        xrandr.XRRGetScreenResources.restype = ctypes.POINTER(Resources)
        xrandr.XRRGetScreenResources.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xrandr.XRRChangeOutputProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
            ctypes.c_int, ctypes.POINTER(ctypes.c_long), ctypes.c_int]
        display = x11.XOpenDisplay(self.env["DISPLAY"].encode())
        if not display:
            raise Failure("cannot open the X display " + self.env["DISPLAY"])
        resources = xrandr.XRRGetScreenResources(display, x11.XDefaultRootWindow(display))
        connector = x11.XInternAtom(display, b"ConnectorType", 0)
        panel = ctypes.c_long(x11.XInternAtom(display, b"Panel", 0))
        xa_atom, replace = 4, 0
        for i in range(resources.contents.noutput):
            xrandr.XRRChangeOutputProperty(display, resources.contents.outputs[i], connector,
                                           xa_atom, 32, replace, ctypes.byref(panel), 1)
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XSync(display, 0)
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay(display)

    def start_bus(self, kind):
        socket = self.path(kind + "-bus")
        if kind == "system":
            config = ["--config-file=" + PRIVATE_BUS_CONF]
        else:
            config = ["--session"]
        child = self.start(kind + "-bus", ["dbus-daemon", "--nofork", "--print-address"] + config
                           + ["--address=unix:path=" + socket])
        address = "unix:path=" + socket
        deadline = time.monotonic() + 10
        while not os.path.exists(socket):
            if child.poll() is not None or time.monotonic() > deadline:
                raise Failure("the %s bus did not start: %s" % (
                    kind, open(self.path(kind + "-bus.err")).read()))
            time.sleep(0.02)
        key = "DBUS_SYSTEM_BUS_ADDRESS" if kind == "system" else "DBUS_SESSION_BUS_ADDRESS"
        self.env[key] = address

    def start_stand_ins(self):
        self.stand_in = self.start("stand-in", [PYTHON, STAND_IN])
        if self.wait_for(lambda e: e.get("event") == "ready", 10) is None:
            raise Failure("the stand-in services did not start: " + tail(self.path("stand-in.err")))

    def start_session(self):
        self.start_x()
        self.mark_built_in_panel()
        self.start_bus("system")
        self.start_bus("session")
        self.start_stand_ins()

    # The stand-ins' record.

    def read_events(self):
        with open(self.path("stand-in.out")) as record:
            record.seek(self.log_offset)
            text = record.read()
        complete = text[:text.rfind("\n") + 1]
        self.log_offset += len(complete.encode())
        for line in complete.splitlines():
            if line.strip():
                self.events.append(json.loads(line))

    def wait_for(self, matches, seconds, since=0):
        """The first event from index `since` on that matches, waited for `seconds`."""
        deadline = time.monotonic() + seconds
        while True:
            self.read_events()
            for found in self.events[since:]:
                if matches(found):
                    return found
            if time.monotonic() > deadline:
                return None
            time.sleep(0.05)

    def control(self, method, *args):
        """A call on the stand-ins' test interface."""
        signature = {"SetLid": "b", "SetRefuseSleep": "b"}.get(method, "")
        argv = ["dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.login1",
                "/org/tarnwick/Test", "org.tarnwick.Test." + method]
        argv += ["%s:%s" % ({"b": "boolean"}[kind], str(value).lower())
                 for kind, value in zip(signature, args)]
        return self.run(argv).stdout

    def holds_lid_lock(self):
        """Whether a program other than the closed-lid helper holds a handle-lid-switch lock."""
        held = json.loads(self.run(["dbus-send", "--system", "--print-reply=literal",
                                    "--dest=org.freedesktop.login1", "/org/tarnwick/Test",
                                    "org.tarnwick.Test.Inhibitors"]).stdout.strip())
        return any("handle-lid-switch" in what.split(":") and who != "Tarnwick Lid"
                   for what, who, _, _ in held)

    def session_call(self, destination, path, method):
        return self.run(["dbus-send", "--session", "--print-reply", "--dest=" + destination,
                         path, method], check=False)

    def name_on_session_bus(self, name):
        done = self.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                         "string:" + name], check=False)
        return "boolean true" in done.stdout


def calls(events, methods):
    return [e for e in events if e.get("event") == "call" and e["method"] in methods]


def shown(events):
    """The calls, and the locks released and the helper's taken, among `events`, as the report
    shows them."""
    return [describe(e) if e["event"] == "call" else "%s %s lock %s" % (
        e["event"], e["what"], json.dumps(e["who"])) for e in events
        if e["event"] in ("call", "released", "held")]


def describe(event):
    where = "" if event["object"] == "manager" else event["object"] + " "
    return "%s%s(%s)%s" % (where, event["method"], ", ".join(json.dumps(a) for a in event["args"]),
                           "" if event["answer"] == "ok" else " -> " + event["answer"])


# The desktops: how each program starts, how its lid action is set to suspend before it starts,
# and its "leave the lid alone" setting applied and taken back. apply() returns what restore()
# needs to put back the value found.

class Desktop:
    name = ""
    package = ""
    argv = []
    extra_env = {}

    def available(self):
        return os.access(self.argv[0], os.X_OK)

    def prepare(self, session):
        """Sets the lid action to suspend, before the program starts."""

    def apply(self, session):
        raise NotImplementedError

    def restore(self, session, saved):
        raise NotImplementedError

    def ready(self, session):
        """Whether the program is ready, beyond its handle-lid-switch lock (which each takes
        once it watches the lid)."""
        return True

    # Whether the program gives up its handle-lid-switch lock when told to leave the lid alone
    # and takes it again when the setting is taken back; the harness then waits for that.
    lock_follows_setting = False

    def settled(self, session, since, leaving):
        """Waits for the program to take in a changed setting; the events meanwhile."""
        if self.lock_follows_setting:
            # Judged by the locks held, not by the first change: a setting may go back and forth
            # on its way (a companion puts back what it finds at its start, then leaves it again).
            deadline = time.monotonic() + SETTING_SECONDS
            while session.holds_lid_lock() == leaving:
                if time.monotonic() > deadline:
                    raise Failure("%s did not %s its handle-lid-switch lock within %.0f s" % (
                        self.argv[0], "give up" if leaving else "take again", SETTING_SECONDS))
                time.sleep(0.05)
            time.sleep(0.2)
        else:
            time.sleep(SETTLE_SECONDS)
        session.read_events()
        return session.events[since:]


class Xfce(Desktop):
    name = "xfce"
    package = "xfce4-power-manager"
    argv = ["/usr/bin/xfce4-power-manager", "--no-daemon"]
    channel = "xfce4-power-manager"
    handle = "/xfce4-power-manager/logind-handle-lid-switch"
    lock_follows_setting = True

    def query(self, session, *args):
        return session.run(["xfconf-query", "-c", self.channel] + list(args), check=False)

    def prepare(self, session):
        # 1 is "suspend" in the program's lid actions (its default, 3, locks the screen).
        for key in ("lid-action-on-ac", "lid-action-on-battery"):
            session.run(["xfconf-query", "-c", self.channel, "-p", "/xfce4-power-manager/" + key,
                         "-n", "-t", "uint", "-s", "1"])

    def apply(self, session):
        found = self.query(session, "-p", self.handle)
        saved = found.stdout.strip() if found.returncode == 0 else None
        session.run(["xfconf-query", "-c", self.channel, "-p", self.handle, "-n", "-t", "bool",
                     "-s", "true"])
        return saved

    def restore(self, session, saved):
        if saved is None:
            # The program keeps its last value when the property is removed, so it is told its
            # default (false) first, then the property goes as it was never set.
            session.run(["xfconf-query", "-c", self.channel, "-p", self.handle, "-n", "-t",
                         "bool", "-s", "false"])
            session.run(["xfconf-query", "-c", self.channel, "-p", self.handle, "-r"])
        else:
            session.run(["xfconf-query", "-c", self.channel, "-p", self.handle, "-n", "-t",
                         "bool", "-s", saved])


class GSettingsDesktop(Desktop):
    schema = ""
    keys = ()

    def prepare(self, session):
        for key in self.keys:
            session.run(["gsettings", "set", self.schema, key, "suspend"])

    def apply(self, session):
        saved = {k: session.run(["gsettings", "get", self.schema, k]).stdout.strip()
                 for k in self.keys}
        for key in self.keys:
            session.run(["gsettings", "set", self.schema, key, "nothing"])
        return saved

    def restore(self, session, saved):
        for key, value in saved.items():
            session.run(["gsettings", "set", self.schema, key, value])


class Mate(GSettingsDesktop):
    name = "mate"
    package = "mate-power-manager"
    argv = ["/usr/bin/mate-power-manager"]
    schema = "org.mate.power-manager"
    keys = ("button-lid-ac", "button-lid-battery")


class Cinnamon(GSettingsDesktop):
    name = "cinnamon"
    package = "cinnamon-settings-daemon"
    argv = [libexec("cinnamon-settings-daemon", "csd-power")]
    schema = "org.cinnamon.settings-daemon.plugins.power"
    keys = ("lid-close-ac-action", "lid-close-battery-action")


class Kde(Desktop):
    name = "kde"
    package = "powerdevil"
    argv = [libexec("libexec", "org_kde_powerdevil")]
    extra_env = {"KSCREEN_BACKEND_INPROCESS": "1", "QT_QPA_PLATFORM": "xcb",
                 "KDE_FULL_SESSION": "true", "XDG_CURRENT_DESKTOP": "KDE",
                 "KDE_SESSION_VERSION": "5"}
    profiles = ("AC", "Battery", "LowBattery")
    service = "org.kde.Solid.PowerManagement"

    def file(self, session):
        return os.path.join(session.env["XDG_CONFIG_HOME"], "powermanagementprofilesrc")

    def read(self, session):
        config = configparser.RawConfigParser(strict=False, interpolation=None)
        config.optionxform = str
        # KConfig's groups nest as [AC][HandleButtonEvents]; read as sections named so.
        if os.path.exists(self.file(session)):
            config.read(self.file(session))
        return config

    def write(self, session, config):
        with open(self.file(session), "w") as out:
            config.write(out, space_around_delimiters=False)

    def prepare(self, session):
        # 1 is "suspend" among the program's lid actions; the lid action runs with an outside
        # monitor too, since the X server's one output may count as one.
        config = self.read(session)
        for profile in self.profiles:
            section = "%s][HandleButtonEvents" % profile
            config[section] = {"lidAction": "1", "powerButtonAction": "16",
                               "triggerLidActionWhenExternalMonitorPresent": "true"}
        self.write(session, config)

    def ready(self, session):
        return session.name_on_session_bus(self.service)

    def reparse(self, session):
        for method in ("reparseConfiguration", "refreshStatus"):
            session.session_call(self.service, "/org/kde/Solid/PowerManagement",
                                 self.service + "." + method)

    def set_lid_actions(self, session, values):
        config = self.read(session)
        for profile, value in values.items():
            section = "%s][HandleButtonEvents" % profile
            if value is None:
                if config.has_section(section):
                    config.remove_option(section, "lidAction")
            else:
                if not config.has_section(section):
                    config.add_section(section)
                config[section]["lidAction"] = value
        self.write(session, config)
        self.reparse(session)

    def apply(self, session):
        config = self.read(session)
        saved = {p: config.get("%s][HandleButtonEvents" % p, "lidAction", fallback=None)
                 for p in self.profiles}
        self.set_lid_actions(session, {p: "0" for p in self.profiles})
        return saved

    def restore(self, session, saved):
        self.set_lid_actions(session, saved)


class Lxqt(Desktop):
    name = "lxqt"
    package = "lxqt-powermanagement"
    argv = ["/usr/bin/lxqt-powermanagement"]
    extra_env = {"QT_QPA_PLATFORM": "xcb", "XDG_CURRENT_DESKTOP": "LXQt",
                 "QT_LOGGING_RULES": "default.debug=true"}
    lid_actions = ("lidClosedAcAction", "lidClosedAction")
    # Its lid actions are LXQt::Power's: 4 suspends. A lid action written while it runs is not
    # read again (a lid close still suspends), but switching its lid watcher off is: the watcher
    # goes, with its handle-lid-switch lock, as the settings tool's "Enable Lid Watcher" does.
    suspend = "4"
    watcher = "enableLidWatcher"
    lock_follows_setting = True

    def file(self, session):
        return os.path.join(session.env["XDG_CONFIG_HOME"], "lxqt", "lxqt-powermanagement.conf")

    def read(self, session):
        config = configparser.RawConfigParser(interpolation=None)
        config.optionxform = str
        config.read(self.file(session))
        if not config.has_section("General"):
            config.add_section("General")
        return config

    def write(self, session, config):
        # Written aside and renamed over the file, as its settings tool (QSettings) does; the
        # program watches the file by its path.
        os.makedirs(os.path.dirname(self.file(session)), exist_ok=True)
        with open(self.file(session) + ".new", "w") as out:
            config.write(out, space_around_delimiters=False)
        os.replace(self.file(session) + ".new", self.file(session))

    def prepare(self, session):
        config = self.read(session)
        # Past its first-run check, which otherwise writes its own defaults over these.
        config["General"]["runCheckLevel"] = "1"
        config["General"][self.watcher] = "true"
        config["General"]["enableBatteryWatcher"] = "false"
        for key in self.lid_actions:
            config["General"][key] = self.suspend
        self.write(session, config)

    def apply(self, session):
        config = self.read(session)
        saved = config["General"].get(self.watcher)
        config["General"][self.watcher] = "false"
        self.write(session, config)
        return saved

    def restore(self, session, saved):
        config = self.read(session)
        if saved is None:
            config.remove_option("General", self.watcher)
        else:
            config["General"][self.watcher] = saved
        self.write(session, config)


DESKTOPS = {d.name: d for d in (Xfce(), Mate(), Kde(), Cinnamon(), Lxqt())}


class ProgramSettings:
    """The setting applied and taken back by the lid-actions program, in the session; with
    `companion`, the companion service runs between the two, with a session of its own (started
    with `command`) whose lid lease the stand-in drop box takes: the lease is in force, so the
    service keeps the lid left alone until it stops, and locks the session on a lid close."""

    def __init__(self, program, companion=None, command=None, relay_group=None):
        self.program = program
        self.companion = companion
        self.command = command
        self.relay_group = relay_group
        self.service = None

    def prepare(self, session):
        """Before the stand-ins start: where the drop box listens, and the service's settings."""
        if not self.companion:
            return
        runtime = session.env["XDG_RUNTIME_DIR"]
        session.env["TARNWICK_STAND_IN_RELAY"] = os.path.join(runtime, self.relay_group + ".relay")
        session.env["TARNWICK_STAND_IN_RELAYED_COPY"] = os.path.join(runtime, "tarnwick",
                                                                     "lease.json")
        folder = os.path.join(session.env["XDG_CONFIG_HOME"], "tarnwick")
        os.makedirs(folder, mode=0o700, exist_ok=True)
        # The lid lease whatever this machine's batteries say.
        settings = {
            "batteryRule": {"isEnabled": False, "stopBelowPercent": 10, "stopOnBattery": False},
            "keepAwakeWithLidClosed": True,
            "lease": {"minimumBatteryPercent": 0, "requiresPowerAdapter": False},
            "policy": {"holdScreensaver": False, "mode": "systemAndDisplay",
                       "preventDiskIdle": False, "stayAwakeWithDisplayOff": False},
            "showNotifications": False,
            "triggerMatch": "any",
            "triggers": [],
        }
        with open(os.path.join(folder, "settings.json"), "w") as out:
            json.dump(settings, out)

    def lid_state(self, session):
        done = session.run([self.command, "--status", "--json"], check=False)
        try:
            return json.loads(done.stdout).get("lid", {})
        except ValueError:
            return {}

    def apply(self, desktop, session):
        session.run([self.program, "leave"], timeout=30)
        if self.companion:
            self.service = session.start("companion", [self.companion, "--serve"])
            deadline = time.monotonic() + READY_SECONDS
            while session.run([self.command, "--status"], check=False).returncode != 0:
                self.check_service(session)
                if time.monotonic() > deadline:
                    raise Failure("the companion service did not answer within %.0f s: %s" % (
                        READY_SECONDS, tail(session.path("companion.err"))))
                time.sleep(0.1)
            session.run([self.command, "--on"])
            while self.lid_state(session).get("done") != "leftAlone":
                self.check_service(session)
                if time.monotonic() > deadline:
                    raise Failure("the companion did not leave the lid alone within %.0f s: %s; "
                                  "%s" % (READY_SECONDS, json.dumps(self.lid_state(session)),
                                          tail(session.path("companion.err"))))
                time.sleep(0.1)
            print("    companion: %s" % json.dumps(self.lid_state(session)))
        return None

    def check_service(self, session):
        if self.service is not None and self.service.poll() is not None:
            raise Failure("the companion service ended while the lid was left alone, "
                          "status %d: %s" % (self.service.returncode,
                                             tail(session.path("companion.err"))))

    def locks_on_lid_close(self):
        """Whether a lid close while the lid is left alone must lock the session."""
        return bool(self.companion)

    def restore(self, desktop, session, saved):
        if self.service is not None:
            self.check_service(session)
            session.stop(self.service)
            self.service = None
        session.run([self.program, "restore"], timeout=30)


class DirectSettings:
    def prepare(self, session):
        pass

    def locks_on_lid_close(self):
        return False

    def apply(self, desktop, session):
        return desktop.apply(session)

    def restore(self, desktop, session, saved):
        desktop.restore(session, saved)


def lid_close(session, expect_suspend):
    """Closes the lid, waits for what the program does and opens it again; the calls made in
    between."""
    session.read_events()
    since = len(session.events)
    session.control("SetLid", True)
    if expect_suspend:
        session.wait_for(lambda e: e.get("event") == "call" and e["method"] in SLEEP_METHODS,
                         SUSPEND_SECONDS, since)
        time.sleep(0.3)  # what follows the suspend (a lock, a second call) is recorded too
    else:
        time.sleep(QUIET_SECONDS)
    session.read_events()
    made = [e for e in session.events[since:] if e.get("event") in ("call", "released", "held")]
    session.control("SetLid", False)
    time.sleep(0.3)
    session.read_events()
    return made


def run(desktop, settings, refuse_sleep, keep):
    if not desktop.available():
        raise Skip("%s is not installed (Debian package %s)" % (desktop.argv[0], desktop.package))
    folder = tempfile.mkdtemp(prefix="tarnwick-desktop-%s-" % desktop.name)
    session = Session(folder)
    steps = []
    try:
        settings.prepare(session)
        session.start_session()
        if refuse_sleep:
            session.control("SetRefuseSleep", True)
        desktop.prepare(session)
        env = dict(session.env, **desktop.extra_env)
        started = time.monotonic()
        program = session.start(desktop.name, desktop.argv, env=env)

        def lid_lock(e):
            return (e.get("event") == "call" and e["method"] == "Inhibit"
                    and "handle-lid-switch" in e["args"][0])

        deadline = time.monotonic() + READY_SECONDS
        while True:
            if program.poll() is not None:
                raise Skip("%s ended at start without a screen (status %d): %s" % (
                    desktop.argv[0], program.returncode, tail(session.path(desktop.name + ".err"))))
            if session.wait_for(lid_lock, 0) and desktop.ready(session):
                break
            if time.monotonic() > deadline:
                raise Skip("%s did not start watching the lid within %.0f s: %s" % (
                    desktop.argv[0], READY_SECONDS, tail(session.path(desktop.name + ".err"))))
            time.sleep(0.1)
        time.sleep(SETTLE_SECONDS)
        session.read_events()
        print("started in %.1f s; at start: %s" % (time.monotonic() - started, "; ".join(
            describe(e) for e in session.events if e.get("event") == "call")))

        for step, expect in (("a", True), ("b", False), ("c", True)):
            if step in ("b", "c"):
                session.read_events()
                since = len(session.events)
                if step == "b":
                    saved = settings.apply(desktop, session)
                else:
                    settings.restore(desktop, session, saved)
                meanwhile = desktop.settled(session, since, leaving=step == "b")
                print("    %s: %s  [%.1f s]" % ("applied" if step == "b" else "restored",
                                            "; ".join(shown(meanwhile)) or "no call",
                                            time.monotonic() - started))
            made = lid_close(session, expect)
            suspended = calls(made, SLEEP_METHODS)
            label = {"a": "lid action at suspend", "b": "lid left alone",
                     "c": "setting taken back"}[step]
            print("(%s) %s: lid close -> %s  [%.1f s]" % (
                step, label, "; ".join(shown(made)) or "no call", time.monotonic() - started))
            if program.poll() is not None:
                raise Failure("%s ended during step (%s), status %d: %s" % (
                    desktop.argv[0], step, program.returncode,
                    tail(session.path(desktop.name + ".err"))))
            ok = bool(suspended) == expect
            if step == "b" and settings.locks_on_lid_close():
                # The companion locks the session on a lid closed while the lid is left alone.
                locked = calls(made, {"Lock", "LockSession", "LockSessions"})
                if not locked:
                    print("    the session was not locked on the lid close")
                ok = ok and bool(locked)
            steps.append((step, ok))
        return [s for s, ok in steps if not ok]
    finally:
        session.close()
        if keep:
            print("run folder: " + folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)


def tail(path, lines=6):
    try:
        with open(path, errors="replace") as f:
            return " | ".join(l.strip() for l in f.read().splitlines()[-lines:] if l.strip())
    except OSError:
        return ""


def main():
    # A stop by signal ends the run through its clean-up, which stops every program it started.
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser()
    parser.add_argument("desktop", choices=sorted(DESKTOPS))
    parser.add_argument("--settings", default=os.environ.get("TARNWICK_DESKTOP_SETTINGS",
                                                             "direct"),
                        choices=("direct", "program", "companion"))
    parser.add_argument("--lid-actions", default=os.environ.get("TARNWICK_LID_ACTIONS_PROGRAM"))
    parser.add_argument("--companion", default=os.environ.get("TARNWICK_COMPANION_SERVICE"))
    parser.add_argument("--command", default=os.environ.get("TARNWICK_COMMAND"))
    parser.add_argument("--relay-group", default=os.environ.get("TARNWICK_RELAY_GROUP"))
    parser.add_argument("--refuse-sleep", action="store_true")
    parser.add_argument("--keep", action="store_true")
    options = parser.parse_args()
    desktop = DESKTOPS[options.desktop]
    try:
        if options.settings == "direct":
            settings = DirectSettings()
        else:
            if not options.lid_actions or not os.access(options.lid_actions, os.X_OK):
                raise Skip("no lid-actions program to run (--lid-actions or "
                           "TARNWICK_LID_ACTIONS_PROGRAM): %s" % options.lid_actions)
            companion = None
            if options.settings == "companion":
                if not options.companion or not os.access(options.companion, os.X_OK):
                    raise Skip("no companion service to run (--companion or "
                               "TARNWICK_COMPANION_SERVICE): %s" % options.companion)
                if not options.command or not os.access(options.command, os.X_OK):
                    raise Skip("no tarnwick command to start a session with (--command or "
                               "TARNWICK_COMMAND): %s" % options.command)
                if not options.relay_group:
                    raise Skip("no relay group to name the drop box (--relay-group or "
                               "TARNWICK_RELAY_GROUP)")
                companion = options.companion
            settings = ProgramSettings(options.lid_actions, companion, options.command,
                                       options.relay_group)
        started = time.monotonic()
        failed = run(desktop, settings, options.refuse_sleep, options.keep)
    except Skip as why:
        print("skipped: " + str(why))
        return SKIP
    except Failure as why:
        print("failed: " + str(why))
        return 1
    print("%s: %s in %.1f s" % (desktop.name, "passed" if not failed else
                                "failed at step " + ", ".join(failed),
                                time.monotonic() - started))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
