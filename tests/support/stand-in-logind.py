#!/usr/bin/python3
"""A stand-in login manager for tests: owns org.freedesktop.login1 on the system bus named by
DBUS_SYSTEM_BUS_ADDRESS and answers Manager.Inhibit with one end of a pipe, keeping the other.

One line on standard output per event, flushed at once:
  ready                                      the name is owned
  inhibit "<what>" "<who>" "<why>" "<mode>"  a lock was handed out
  refused "<who>"                            a lock was refused (--refuse)
  released "<who>" <monotonic ns>            every copy of a lock's descriptor is closed
  suspend <interactive>                      Manager.Suspend was called ("true" or "false");
                                             nothing is suspended
The release time is CLOCK_MONOTONIC, so a test can compare it with its own steady clock.
Manager.ListInhibitors answers the locks still held, as the real manager does. The Manager's
LidClosed property answers Properties.Get and GetAll; SIGUSR1 flips it, emitting PropertiesChanged,
and writes one more line:
  lid closed | lid open                      LidClosed changed and the signal went out
  lock <session id>                          Session.Lock was called
The caller's user (/org/freedesktop/login1/user/self) has the graphical session "c1" as its Display,
whose Lock is recorded.

  stand-in-logind.py [--refuse] [--senders] [--wall-clock] [--lid-closed]
    --refuse      answer every Inhibit with AccessDenied
    --senders     end "inhibit" lines with "from <the caller's unique bus name>"
    --lid-closed  LidClosed starts true
    --wall-clock  end "inhibit" lines too with an instant, and write both lines' instants as Unix
                  seconds with microseconds (as bash's $EPOCHREALTIME) in place of CLOCK_MONOTONIC
"""
import json
import os
import sys
import time

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MANAGER = "org.freedesktop.login1.Manager"
PROPERTIES = "org.freedesktop.DBus.Properties"


def event(*words):
    print(" ".join(words), flush=True)


WALL_CLOCK = "--wall-clock" in sys.argv[1:]
SENDERS = "--senders" in sys.argv[1:]


def instant():
    """The event's instant, as the options ask for it."""
    if not WALL_CLOCK:
        return str(time.monotonic_ns())
    now = time.time_ns()
    return "%d.%06d" % (now // 1_000_000_000, now % 1_000_000_000 // 1000)


def quoted(text):
    return json.dumps(str(text), ensure_ascii=False)


class Manager(dbus.service.Object):
    def __init__(self, bus, refuse):
        super().__init__(bus, "/org/freedesktop/login1")
        self.bus = bus
        self.refuse = refuse
        self.held = {}  # kept read end -> (what, who, why, mode, uid, pid)
        self.lid_closed = "--lid-closed" in sys.argv[1:]

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != MANAGER or name != "LidClosed":
            raise dbus.exceptions.DBusException(
                "no such property", name="org.freedesktop.DBus.Error.UnknownProperty")
        return dbus.Boolean(self.lid_closed)

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"LidClosed": dbus.Boolean(self.lid_closed)} if interface == MANAGER else {}

    @dbus.service.signal(PROPERTIES, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    def flip_lid(self):
        self.lid_closed = not self.lid_closed
        self.PropertiesChanged(MANAGER, {"LidClosed": dbus.Boolean(self.lid_closed)},
                               dbus.Array([], signature="s"))
        event("lid", "closed" if self.lid_closed else "open")
        return True

    @dbus.service.method(MANAGER, in_signature="ssss", out_signature="h",
                         sender_keyword="sender")
    def Inhibit(self, what, who, why, mode, sender=None):
        if self.refuse:
            event("refused", quoted(who), "from", sender)
            raise dbus.exceptions.DBusException(
                "inhibitor locks are refused here",
                name="org.freedesktop.DBus.Error.AccessDenied")
        driver = self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
        uid = int(driver.GetConnectionUnixUser(sender, dbus_interface="org.freedesktop.DBus"))
        pid = int(driver.GetConnectionUnixProcessID(sender, dbus_interface="org.freedesktop.DBus"))
        kept, handed = os.pipe()
        self.held[kept] = (what, who, why, mode, uid, pid)
        GLib.io_add_watch(kept, GLib.PRIORITY_HIGH, GLib.IO_HUP | GLib.IO_ERR | GLib.IO_IN,
                          self.released)
        stamp = [instant()] if WALL_CLOCK else []
        caller = ["from", sender] if SENDERS else []
        event("inhibit", quoted(what), quoted(who), quoted(why), quoted(mode), *stamp, *caller)
        # UnixFd takes its own copy; the caller's end then exists only in the reply.
        answer = dbus.types.UnixFd(handed)
        os.close(handed)
        return answer

    @dbus.service.method(MANAGER, in_signature="b", out_signature="")
    def Suspend(self, interactive):
        event("suspend", "true" if interactive else "false")

    @dbus.service.method(MANAGER, in_signature="", out_signature="a(ssssuu)")
    def ListInhibitors(self):
        return dbus.Array([dbus.Struct(h, signature="ssssuu") for h in self.held.values()],
                          signature="(ssssuu)")

    def released(self, kept, condition):
        if condition & GLib.IO_IN and os.read(kept, 1):
            return True  # a write on the lock is not its end
        now = instant()
        what, who, why, mode, uid, pid = self.held.pop(kept)
        os.close(kept)
        event("released", quoted(who), now)
        return False


class User(dbus.service.Object):
    """The caller's own user: its Display is the session c1."""

    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/login1/user/self")

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != "org.freedesktop.login1.User" or name != "Display":
            raise dbus.exceptions.DBusException(
                "no such property", name="org.freedesktop.DBus.Error.UnknownProperty")
        return dbus.Struct(("c1", dbus.ObjectPath("/org/freedesktop/login1/session/c1")),
                           signature="so", variant_level=1)


class Session(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/login1/session/c1")

    @dbus.service.method("org.freedesktop.login1.Session", in_signature="", out_signature="")
    def Lock(self):
        event("lock", "c1")


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    manager = Manager(bus, "--refuse" in sys.argv[1:])
    user, session = User(bus), Session(bus)
    name = dbus.service.BusName("org.freedesktop.login1", bus, do_not_queue=True)
    event("ready")
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 10, manager.flip_lid)
    loop.run()
    del manager, user, session, name


if __name__ == "__main__":
    main()
