#!/usr/bin/python3
"""The services a desktop power manager talks to, standing in on a private system bus (the one
DBUS_SYSTEM_BUS_ADDRESS names): a login manager (org.freedesktop.login1) with one active graphical
session, and a power daemon (org.freedesktop.UPower) with a lid, mains power and a battery; and,
when DBUS_SESSION_BUS_ADDRESS names a session bus, the desktops' screen lockers there, which lock
at once; and, when TARNWICK_STAND_IN_RELAY names a socket path, the closed-lid helper's drop box
there, which writes the relayed copy at TARNWICK_STAND_IN_RELAYED_COPY and takes the helper's lock
for the length of a lease.

Every call a program makes on the login manager and the screen lockers is written
to standard output as one JSON object a line, flushed at once:
  {"event": "ready"}
  {"event": "call", "object": "manager", "method": "Suspend", "args": [true], "answer": "ok"}
  {"event": "lid", "closed": true}
  {"event": "relay", "message": "relay"}     the drop box heard "relay:" (or "revoke")
"answer" is "ok", or the error name the call was answered with.

A test drives it through org.tarnwick.Test at /org/tarnwick/Test on the login manager's name:
  SetLid(b closed)      LidIsClosed (and logind's LidClosed) change, with PropertiesChanged
  SetRefuseSleep(b on)  Suspend, Hibernate and the like answer
                        org.freedesktop.login1.BlockedByInhibitorLock while on
  Inhibitors() -> s     the locks held, as JSON [[what, who, why, mode], …]
"""
import json
import os
import socket as socketlib

import dbus
import dbus.lowlevel
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

LOGIN = "org.freedesktop.login1"
MANAGER = "org.freedesktop.login1.Manager"
SESSION = "org.freedesktop.login1.Session"
SEAT = "org.freedesktop.login1.Seat"
USER = "org.freedesktop.login1.User"
UPOWER = "org.freedesktop.UPower"
DEVICE = "org.freedesktop.UPower.Device"
PROPERTIES = "org.freedesktop.DBus.Properties"
TEST = "org.tarnwick.Test"
BLOCKED = "org.freedesktop.login1.BlockedByInhibitorLock"

SESSION_ID = "1"
SESSION_PATH = "/org/freedesktop/login1/session/_31"
SEAT_PATH = "/org/freedesktop/login1/seat/seat0"
UID = os.getuid()
USER_PATH = "/org/freedesktop/login1/user/_%d" % UID
LINE_POWER_PATH = "/org/freedesktop/UPower/devices/line_power_AC"
BATTERY_PATH = "/org/freedesktop/UPower/devices/battery_BAT0"
DISPLAY_PATH = "/org/freedesktop/UPower/devices/DisplayDevice"


def event(**fields):
    print(json.dumps(fields), flush=True)


def plain(value):
    """A D-Bus value as JSON can hold it."""
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (int, float)):
        return value
    return str(value)


def signature_of(value):
    """The D-Bus type of a property's value, for the introspection data."""
    for kind, code in ((dbus.Boolean, "b"), (dbus.UInt32, "u"), (dbus.UInt64, "t"),
                       (dbus.Int32, "i"), (dbus.Int64, "x"), (dbus.ObjectPath, "o"),
                       (str, "s"), (float, "d")):
        if isinstance(value, kind):
            return code
    if isinstance(value, dbus.Struct):
        return "(" + "".join(signature_of(v) for v in value) + ")"
    if isinstance(value, dbus.Array):
        return "a" + (value.signature or signature_of(value[0]))
    raise TypeError("no D-Bus type for %r" % (value,))


class PropertyObject(dbus.service.Object):
    """An object whose properties are plain dictionaries per interface, listed in its
    introspection data too (Qt's D-Bus interfaces read properties only through it)."""

    def __init__(self, bus, path, properties):
        super().__init__(bus, path)
        self.properties = properties

    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s",
                         path_keyword="object_path", connection_keyword="connection")
    def Introspect(self, object_path, connection):
        data = super().Introspect(object_path, connection)
        for interface, values in self.properties.items():
            listed = "".join('    <property name="%s" type="%s" access="read"/>\n'
                             % (name, signature_of(v)) for name, v in values.items())
            opening = '<interface name="%s">\n' % interface
            if opening in data:
                data = data.replace(opening, opening + listed, 1)
            else:
                data = data.replace("</node>", opening + listed + "  </interface>\n</node>", 1)
        return data

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        try:
            return self.properties[interface][name]
        except KeyError:
            raise dbus.exceptions.DBusException(
                "no property %s.%s" % (interface, name),
                name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return dbus.Dictionary(self.properties.get(interface, {}), signature="sv")

    @dbus.service.method(PROPERTIES, in_signature="ssv")
    def Set(self, interface, name, value):
        raise dbus.exceptions.DBusException(
            "read-only", name="org.freedesktop.DBus.Error.PropertyReadOnly")

    @dbus.service.signal(PROPERTIES, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    def change(self, interface, **values):
        self.properties[interface].update(values)
        self.PropertiesChanged(interface, dbus.Dictionary(values, signature="sv"),
                               dbus.Array([], signature="s"))


def record(obj, method, args, answer="ok", sender=None):
    fields = {"event": "call", "object": obj, "method": method, "args": plain(args),
              "answer": answer}
    if sender:
        fields["sender"] = str(sender)
    event(**fields)


class Manager(PropertyObject):
    def __init__(self, bus, state):
        super().__init__(bus, "/org/freedesktop/login1", {MANAGER: {
            "LidClosed": dbus.Boolean(False),
            "Docked": dbus.Boolean(False),
            "HandleLidSwitch": "suspend",
            "HandleLidSwitchExternalPower": "suspend",
            "HandleLidSwitchDocked": "ignore",
            "PreparingForSleep": dbus.Boolean(False),
            "PreparingForShutdown": dbus.Boolean(False),
            "BlockInhibited": "",
            "DelayInhibited": "",
            "IdleHint": dbus.Boolean(False),
            "NAutoVTs": dbus.UInt32(6),
            "OnExternalPower": dbus.Boolean(True),
        }})
        self.bus = bus
        self.state = state
        self.held = {}  # kept read end -> (what, who, why, mode, uid, pid)

    def refresh_inhibited(self):
        for mode, name in (("block", "BlockInhibited"), ("delay", "DelayInhibited")):
            whats = sorted({w for h in self.held.values() if h[3] == mode for w in h[0].split(":")})
            self.properties[MANAGER][name] = ":".join(whats)

    @dbus.service.method(MANAGER, in_signature="ssss", out_signature="h", sender_keyword="sender")
    def Inhibit(self, what, who, why, mode, sender=None):
        kept, handed = os.pipe()
        self.held[kept] = (str(what), str(who), str(why), str(mode), UID, self.pid_of(sender))
        self.refresh_inhibited()
        GLib.io_add_watch(kept, GLib.PRIORITY_HIGH, GLib.IO_HUP | GLib.IO_ERR, self.released)
        record("manager", "Inhibit", [what, who, why, mode], sender=sender)
        answer = dbus.types.UnixFd(handed)
        os.close(handed)
        return answer

    def pid_of(self, sender):
        """The caller's process, as the login manager records a lock's holder."""
        if not sender:
            return 0
        bus = dbus.Interface(self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                             "org.freedesktop.DBus")
        try:
            return int(bus.GetConnectionUnixProcessID(sender))
        except dbus.exceptions.DBusException:
            return 0

    def hold(self, what, who, why, mode):
        """A lock held by the stand-ins themselves; the read end that ends it when closed."""
        kept, handed = os.pipe()
        self.held[kept] = (what, who, why, mode, UID, os.getpid())
        self.refresh_inhibited()
        event(event="held", what=what, who=who, mode=mode)
        GLib.io_add_watch(kept, GLib.PRIORITY_HIGH, GLib.IO_HUP | GLib.IO_ERR, self.released)
        return handed

    def released(self, kept, condition):
        what, who, why, mode, _, _ = self.held.pop(kept)
        os.close(kept)
        self.refresh_inhibited()
        event(event="released", what=what, who=who, mode=mode)
        return False

    @dbus.service.method(MANAGER, in_signature="", out_signature="a(ssssuu)")
    def ListInhibitors(self):
        return dbus.Array([dbus.Struct(h, signature="ssssuu") for h in self.held.values()],
                          signature="(ssssuu)")

    def sleep_call(self, method, args, sender):
        if self.state["refuse_sleep"]:
            record("manager", method, args, BLOCKED, sender)
            raise dbus.exceptions.DBusException(
                "Operation inhibited by a lock held by another program", name=BLOCKED)
        record("manager", method, args, sender=sender)
        # As around a real sleep: the machine goes down and comes back at once.
        self.PrepareForSleep(True)
        GLib.timeout_add(100, lambda: self.PrepareForSleep(False) and False)

    @dbus.service.method(MANAGER, in_signature="b", sender_keyword="sender")
    def Suspend(self, interactive, sender=None):
        self.sleep_call("Suspend", [interactive], sender)

    @dbus.service.method(MANAGER, in_signature="b", sender_keyword="sender")
    def Hibernate(self, interactive, sender=None):
        self.sleep_call("Hibernate", [interactive], sender)

    @dbus.service.method(MANAGER, in_signature="b", sender_keyword="sender")
    def HybridSleep(self, interactive, sender=None):
        self.sleep_call("HybridSleep", [interactive], sender)

    @dbus.service.method(MANAGER, in_signature="b", sender_keyword="sender")
    def SuspendThenHibernate(self, interactive, sender=None):
        self.sleep_call("SuspendThenHibernate", [interactive], sender)

    @dbus.service.method(MANAGER, in_signature="t", sender_keyword="sender")
    def SuspendWithFlags(self, flags, sender=None):
        self.sleep_call("SuspendWithFlags", [flags], sender)

    @dbus.service.method(MANAGER, in_signature="b", sender_keyword="sender")
    def PowerOff(self, interactive, sender=None):
        self.sleep_call("PowerOff", [interactive], sender)

    @dbus.service.method(MANAGER, in_signature="b", sender_keyword="sender")
    def Reboot(self, interactive, sender=None):
        self.sleep_call("Reboot", [interactive], sender)

    @dbus.service.method(MANAGER, in_signature="", out_signature="s")
    def CanSuspend(self):
        return "yes"

    @dbus.service.method(MANAGER, in_signature="", out_signature="s")
    def CanHibernate(self):
        return "yes"

    @dbus.service.method(MANAGER, in_signature="", out_signature="s")
    def CanHybridSleep(self):
        return "yes"

    @dbus.service.method(MANAGER, in_signature="", out_signature="s")
    def CanSuspendThenHibernate(self):
        return "yes"

    @dbus.service.method(MANAGER, in_signature="", out_signature="s")
    def CanPowerOff(self):
        return "yes"

    @dbus.service.method(MANAGER, in_signature="", out_signature="s")
    def CanReboot(self):
        return "yes"

    @dbus.service.method(MANAGER, in_signature="s", sender_keyword="sender")
    def LockSession(self, session, sender=None):
        record("manager", "LockSession", [session], sender=sender)
        self.state["session"].signal("Lock")

    @dbus.service.method(MANAGER, in_signature="", sender_keyword="sender")
    def LockSessions(self, sender=None):
        record("manager", "LockSessions", [], sender=sender)
        self.state["session"].signal("Lock")

    @dbus.service.method(MANAGER, in_signature="s", sender_keyword="sender")
    def UnlockSession(self, session, sender=None):
        record("manager", "UnlockSession", [session], sender=sender)

    @dbus.service.method(MANAGER, in_signature="s", out_signature="o")
    def GetSession(self, session):
        return dbus.ObjectPath(SESSION_PATH)

    @dbus.service.method(MANAGER, in_signature="u", out_signature="o")
    def GetSessionByPID(self, pid):
        return dbus.ObjectPath(SESSION_PATH)

    @dbus.service.method(MANAGER, in_signature="u", out_signature="o")
    def GetUser(self, uid):
        return dbus.ObjectPath(USER_PATH)

    @dbus.service.method(MANAGER, in_signature="u", out_signature="o")
    def GetUserByPID(self, pid):
        return dbus.ObjectPath(USER_PATH)

    @dbus.service.method(MANAGER, in_signature="s", out_signature="o")
    def GetSeat(self, seat):
        return dbus.ObjectPath(SEAT_PATH)

    @dbus.service.method(MANAGER, in_signature="", out_signature="a(susso)")
    def ListSessions(self):
        return dbus.Array([dbus.Struct((SESSION_ID, dbus.UInt32(UID), "person", "seat0",
                                        dbus.ObjectPath(SESSION_PATH)))], signature="(susso)")

    @dbus.service.method(MANAGER, in_signature="", out_signature="a(so)")
    def ListSeats(self):
        return dbus.Array([dbus.Struct(("seat0", dbus.ObjectPath(SEAT_PATH)))], signature="(so)")

    @dbus.service.method(MANAGER, in_signature="", out_signature="a(uso)")
    def ListUsers(self):
        return dbus.Array([dbus.Struct((dbus.UInt32(UID), "person", dbus.ObjectPath(USER_PATH)))],
                          signature="(uso)")

    @dbus.service.signal(MANAGER, signature="b")
    def PrepareForSleep(self, start):
        pass

    @dbus.service.signal(MANAGER, signature="b")
    def PrepareForShutdown(self, start):
        pass


class Session(PropertyObject):
    def __init__(self, bus):
        self.bus = bus
        super().__init__(bus, SESSION_PATH, {SESSION: {
            "Id": SESSION_ID,
            "Name": "person",
            "User": dbus.Struct((dbus.UInt32(UID), dbus.ObjectPath(USER_PATH))),
            "Seat": dbus.Struct(("seat0", dbus.ObjectPath(SEAT_PATH))),
            "Display": os.environ.get("DISPLAY", ":0"),
            "TTY": "",
            "Remote": dbus.Boolean(False),
            "Service": "lightdm",
            "Desktop": "",
            "Scope": "session-1.scope",
            "Leader": dbus.UInt32(1),
            "Audit": dbus.UInt32(1),
            "Type": "x11",
            "Class": "user",
            "Active": dbus.Boolean(True),
            "State": "active",
            "IdleHint": dbus.Boolean(False),
            "IdleSinceHint": dbus.UInt64(0),
            "IdleSinceHintMonotonic": dbus.UInt64(0),
            "LockedHint": dbus.Boolean(False),
            "VTNr": dbus.UInt32(7),
        }})

    @dbus.service.method(SESSION, in_signature="", sender_keyword="sender")
    def Activate(self, sender=None):
        record("session", "Activate", [], sender=sender)

    @dbus.service.method(SESSION, in_signature="", sender_keyword="sender")
    def Terminate(self, sender=None):
        record("session", "Terminate", [], sender=sender)

    @dbus.service.method(SESSION, in_signature="b", sender_keyword="sender")
    def SetIdleHint(self, idle, sender=None):
        record("session", "SetIdleHint", [idle], sender=sender)

    @dbus.service.method(SESSION, in_signature="b", sender_keyword="sender")
    def SetLockedHint(self, locked, sender=None):
        record("session", "SetLockedHint", [locked], sender=sender)
        self.change(SESSION, LockedHint=dbus.Boolean(locked))

    @dbus.service.method(SESSION, in_signature="", sender_keyword="sender")
    def Lock(self, sender=None):
        record("session", "Lock", [], sender=sender)
        self.signal("Lock")

    @dbus.service.method(SESSION, in_signature="", sender_keyword="sender")
    def Unlock(self, sender=None):
        record("session", "Unlock", [], sender=sender)
        self.signal("Unlock")

    def signal(self, member):
        """The session's Lock and Unlock signals, which share their names with its methods."""
        self.bus.send_message(dbus.lowlevel.SignalMessage(SESSION_PATH, SESSION, member))


class Seat(PropertyObject):
    def __init__(self, bus):
        super().__init__(bus, SEAT_PATH, {SEAT: {
            "Id": "seat0",
            "ActiveSession": dbus.Struct((SESSION_ID, dbus.ObjectPath(SESSION_PATH))),
            "CanGraphical": dbus.Boolean(True),
            "CanTTY": dbus.Boolean(True),
            "Sessions": dbus.Array([dbus.Struct((SESSION_ID, dbus.ObjectPath(SESSION_PATH)))],
                                   signature="(so)"),
            "IdleHint": dbus.Boolean(False),
        }})


class User(PropertyObject):
    """The user, at its own path and at "self" (the caller's user)."""

    def __init__(self, bus, path):
        super().__init__(bus, path, {USER: {
            "UID": dbus.UInt32(UID),
            "GID": dbus.UInt32(os.getgid()),
            "Name": "person",
            "State": "active",
            "Display": dbus.Struct((SESSION_ID, dbus.ObjectPath(SESSION_PATH))),
            "Sessions": dbus.Array([dbus.Struct((SESSION_ID, dbus.ObjectPath(SESSION_PATH)))],
                                   signature="(so)"),
            "IdleHint": dbus.Boolean(False),
            "RuntimePath": os.environ.get("XDG_RUNTIME_DIR", "/run/user/%d" % UID),
        }})


def device(kind, **extra):
    values = {
        "NativePath": "", "Vendor": "", "Model": "", "Serial": "",
        "UpdateTime": dbus.UInt64(1), "Type": dbus.UInt32(kind),
        "PowerSupply": dbus.Boolean(True), "HasHistory": dbus.Boolean(False),
        "HasStatistics": dbus.Boolean(False), "Online": dbus.Boolean(False),
        "Energy": 40.0, "EnergyEmpty": 0.0, "EnergyFull": 50.0, "EnergyFullDesign": 50.0,
        "EnergyRate": 0.0, "Voltage": 12.0, "ChargeCycles": dbus.Int32(-1),
        "Luminosity": 0.0, "TimeToEmpty": dbus.Int64(0), "TimeToFull": dbus.Int64(0),
        "Percentage": 80.0, "Temperature": 0.0, "IsPresent": dbus.Boolean(True),
        "State": dbus.UInt32(4), "IsRechargeable": dbus.Boolean(True), "Capacity": 100.0,
        "Technology": dbus.UInt32(1), "WarningLevel": dbus.UInt32(1),
        "BatteryLevel": dbus.UInt32(1), "IconName": "battery-full-charged-symbolic",
    }
    values.update(extra)
    return {DEVICE: values}


class Device(PropertyObject):
    @dbus.service.method(DEVICE, in_signature="")
    def Refresh(self):
        pass

    @dbus.service.method(DEVICE, in_signature="suu", out_signature="a(udu)")
    def GetHistory(self, kind, timespan, resolution):
        return dbus.Array([], signature="(udu)")

    @dbus.service.method(DEVICE, in_signature="s", out_signature="a(dd)")
    def GetStatistics(self, kind):
        return dbus.Array([], signature="(dd)")


class Power(PropertyObject):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/UPower", {UPOWER: {
            "DaemonVersion": "0.99.20",
            "OnBattery": dbus.Boolean(False),
            "LidIsClosed": dbus.Boolean(False),
            "LidIsPresent": dbus.Boolean(True),
        }})

    @dbus.service.method(UPOWER, in_signature="", out_signature="ao")
    def EnumerateDevices(self):
        return dbus.Array([dbus.ObjectPath(LINE_POWER_PATH), dbus.ObjectPath(BATTERY_PATH)],
                          signature="o")

    @dbus.service.method(UPOWER, in_signature="", out_signature="o")
    def GetDisplayDevice(self):
        return dbus.ObjectPath(DISPLAY_PATH)

    @dbus.service.method(UPOWER, in_signature="", out_signature="s")
    def GetCriticalAction(self):
        return "PowerOff"

    @dbus.service.signal(UPOWER, signature="o")
    def DeviceAdded(self, path):
        pass

    @dbus.service.signal(UPOWER, signature="o")
    def DeviceRemoved(self, path):
        pass


class Control(dbus.service.Object):
    def __init__(self, bus, state):
        super().__init__(bus, "/org/tarnwick/Test")
        self.state = state

    @dbus.service.method(TEST, in_signature="b")
    def SetLid(self, closed):
        closed = dbus.Boolean(closed)
        self.state["manager"].change(MANAGER, LidClosed=closed)
        self.state["power"].change(UPOWER, LidIsClosed=closed)
        event(event="lid", closed=bool(closed))

    @dbus.service.method(TEST, in_signature="b")
    def SetRefuseSleep(self, on):
        self.state["refuse_sleep"] = bool(on)

    @dbus.service.method(TEST, in_signature="", out_signature="s")
    def Inhibitors(self):
        return json.dumps([list(h[:4]) for h in self.state["manager"].held.values()])


class Relay:
    """The closed-lid helper's drop box, where the companion sends the lid lease: a Unix socket at
    `socket_path`. A "relay:" message writes the relayed copy at `copy_path` and takes the helper's
    lock ("Tarnwick Lid", as the helper's daemon does); "revoke" removes both."""

    def __init__(self, manager, socket_path, copy_path):
        self.manager = manager
        self.copy_path = copy_path
        self.lock = None
        self.listener = socketlib.socket(socketlib.AF_UNIX, socketlib.SOCK_STREAM)
        self.listener.bind(socket_path)
        self.listener.listen(8)
        GLib.io_add_watch(self.listener.fileno(), GLib.PRIORITY_DEFAULT, GLib.IO_IN, self.accept)

    def accept(self, fd, condition):
        connection, _ = self.listener.accept()
        connection.setblocking(False)
        received = bytearray()

        def readable(fd, condition):
            try:
                chunk = connection.recv(65536)
            except BlockingIOError:
                return True
            if chunk:
                received.extend(chunk)
                return True
            connection.close()
            self.heard(bytes(received))
            return False

        GLib.io_add_watch(connection.fileno(), GLib.PRIORITY_DEFAULT,
                          GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, readable)
        return True

    def heard(self, message):
        if b"relay:" in message:
            event(event="relay", message="relay")
            os.makedirs(os.path.dirname(self.copy_path), mode=0o700, exist_ok=True)
            with open(self.copy_path, "wb") as copy:
                copy.write(message[message.index(b"relay:") + len(b"relay:"):])
            if self.lock is None:
                self.lock = self.manager.hold("sleep:handle-lid-switch", "Tarnwick Lid",
                                              "a closed-lid lease is held", "block")
        elif b"revoke" in message:
            event(event="relay", message="revoke")
            try:
                os.unlink(self.copy_path)
            except FileNotFoundError:
                pass
            if self.lock is not None:
                os.close(self.lock)
                self.lock = None


# The screen lockers a power manager asks on the session bus before it suspends: name, object path
# and interface. Their Lock calls are recorded as the login manager's are.
SCREEN_LOCKERS = (
    ("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"),
    ("org.freedesktop.ScreenSaver", "/ScreenSaver", "org.freedesktop.ScreenSaver"),
    ("org.mate.ScreenSaver", "/org/mate/ScreenSaver", "org.mate.ScreenSaver"),
    ("org.mate.ScreenSaver", "/", "org.mate.ScreenSaver"),
    ("org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver", "org.cinnamon.ScreenSaver"),
    ("org.xfce.ScreenSaver", "/org/xfce/ScreenSaver", "org.xfce.ScreenSaver"),
)


def screen_locker(interface):
    """A screen locker's class for `interface`: it locks at once when asked."""

    def Lock(self, sender=None):
        record(self.label, "Lock", [], sender=sender)
        self.active = True

    def SetActive(self, active, sender=None):
        record(self.label, "SetActive", [active], sender=sender)
        self.active = bool(active)

    def GetActive(self):
        return dbus.Boolean(self.active)

    def GetActiveTime(self):
        return dbus.UInt32(0)

    def Throttle(self, reason):
        return dbus.UInt32(1)

    def UnThrottle(self, cookie):
        pass

    def SimulateUserActivity(self):
        pass

    def Inhibit(self, application, reason):
        return dbus.UInt32(1)

    def UnInhibit(self, cookie):
        pass

    method = dbus.service.method
    members = {
        "Lock": method(interface, in_signature="", sender_keyword="sender")(Lock),
        "SetActive": method(interface, in_signature="b", sender_keyword="sender")(SetActive),
        "GetActive": method(interface, in_signature="", out_signature="b")(GetActive),
        "GetActiveTime": method(interface, in_signature="", out_signature="u")(GetActiveTime),
        "Throttle": method(interface, in_signature="s", out_signature="u")(Throttle),
        "UnThrottle": method(interface, in_signature="u")(UnThrottle),
        "SimulateUserActivity": method(interface, in_signature="")(SimulateUserActivity),
        "Inhibit": method(interface, in_signature="ss", out_signature="u")(Inhibit),
        "UnInhibit": method(interface, in_signature="u")(UnInhibit),
    }

    def __init__(self, bus, path):
        dbus.service.Object.__init__(self, bus, path)
        self.label = "screen locker " + interface
        self.active = False

    members["__init__"] = __init__
    return type("ScreenLocker_" + interface.replace(".", "_"), (dbus.service.Object,), members)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    state = {"refuse_sleep": False}
    state["session"] = Session(bus)
    state["manager"] = Manager(bus, state)
    state["power"] = Power(bus)
    objects = [Seat(bus), User(bus, USER_PATH), User(bus, "/org/freedesktop/login1/user/self"),
               Control(bus, state),
               Device(bus, LINE_POWER_PATH, device(1, NativePath="AC", Online=dbus.Boolean(True),
                                                   IsPresent=dbus.Boolean(False))),
               Device(bus, BATTERY_PATH, device(2, NativePath="BAT0", Vendor="Tarnwick",
                                                Model="Stand-in")),
               Device(bus, DISPLAY_PATH, device(2))]
    names = [dbus.service.BusName(LOGIN, bus, do_not_queue=True),
             dbus.service.BusName(UPOWER, bus, do_not_queue=True)]
    if os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        session_bus = dbus.SessionBus()
        classes = {}
        for name, path, interface in SCREEN_LOCKERS:
            kind = classes.setdefault(interface, screen_locker(interface))
            objects.append(kind(session_bus, path))
        names += [dbus.service.BusName(n, session_bus, do_not_queue=True)
                  for n in sorted({n for n, _, _ in SCREEN_LOCKERS})]
    if os.environ.get("TARNWICK_STAND_IN_RELAY"):
        objects.append(Relay(state["manager"], os.environ["TARNWICK_STAND_IN_RELAY"],
                             os.environ["TARNWICK_STAND_IN_RELAYED_COPY"]))
    event(event="ready")
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    del objects, names, state


if __name__ == "__main__":
    main()
