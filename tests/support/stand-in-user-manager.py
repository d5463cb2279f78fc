#!/usr/bin/python3
"""A stand-in for the user's service manager: owns org.freedesktop.systemd1 on the session bus
named by DBUS_SESSION_BUS_ADDRESS and answers Manager.StartUnit with a job path, starting nothing.

One line on standard output per event, flushed at once:
  ready                    the name is owned
  start <unit> <mode>      StartUnit was called

  stand-in-user-manager.py
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MANAGER = "org.freedesktop.systemd1.Manager"


def event(*words):
    print(" ".join(str(word) for word in words), flush=True)


class Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/systemd1")
        self.jobs = 0

    @dbus.service.method(MANAGER, in_signature="ss", out_signature="o")
    def StartUnit(self, unit, mode):
        self.jobs += 1
        event("start", unit, mode)
        return dbus.ObjectPath("/org/freedesktop/systemd1/job/%d" % self.jobs)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    manager = Manager(bus)
    name = dbus.service.BusName("org.freedesktop.systemd1", bus, do_not_queue=True)
    event("ready")
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    del manager, name
    return 0


if __name__ == "__main__":
    sys.exit(main())
