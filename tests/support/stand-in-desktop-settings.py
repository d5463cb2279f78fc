#!/usr/bin/python3
"""A stand-in for the desktops' settings services on the session bus named by
DBUS_SESSION_BUS_ADDRESS: xfconf (org.xfce.Xfconf: PropertyExists, GetProperty, SetProperty,
ResetProperty, with its properties kept in memory) and KDE's power management
(org.kde.Solid.PowerManagement: reparseConfiguration, refreshStatus).

One line on standard output per event, flushed at once:
  ready                                   both names are owned
  set <channel> <property> <value>        SetProperty (a boolean as true or false)
  reset <channel> <property>              ResetProperty
  reparseConfiguration | refreshStatus    KDE's power management was told

  stand-in-desktop-settings.py [CHANNEL PROPERTY true|false]...   the properties set at the start
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib


def event(*words):
    print(" ".join(str(word) for word in words), flush=True)


def text(value):
    if isinstance(value, dbus.Boolean):
        return "true" if value else "false"
    return str(value)


class Xfconf(dbus.service.Object):
    def __init__(self, bus, properties):
        super().__init__(bus, "/org/xfce/Xfconf")
        self.properties = properties

    def missing(self, channel, name):
        return dbus.exceptions.DBusException(
            f"Property \"{name}\" does not exist on channel \"{channel}\"",
            name="org.xfce.Xfconf.Error.PropertyNotFound")

    @dbus.service.method("org.xfce.Xfconf", in_signature="ss", out_signature="b")
    def PropertyExists(self, channel, name):
        return (channel, name) in self.properties

    @dbus.service.method("org.xfce.Xfconf", in_signature="ss", out_signature="v")
    def GetProperty(self, channel, name):
        if (channel, name) not in self.properties:
            raise self.missing(channel, name)
        return self.properties[(channel, name)]

    @dbus.service.method("org.xfce.Xfconf", in_signature="ssv", out_signature="")
    def SetProperty(self, channel, name, value):
        self.properties[(channel, name)] = value
        event("set", channel, name, text(value))

    @dbus.service.method("org.xfce.Xfconf", in_signature="ssb", out_signature="")
    def ResetProperty(self, channel, name, recursive):
        self.properties.pop((channel, name), None)
        event("reset", channel, name)


class PowerManagement(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/kde/Solid/PowerManagement")

    @dbus.service.method("org.kde.Solid.PowerManagement", in_signature="", out_signature="")
    def reparseConfiguration(self):
        event("reparseConfiguration")

    @dbus.service.method("org.kde.Solid.PowerManagement", in_signature="", out_signature="")
    def refreshStatus(self):
        event("refreshStatus")


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    given = sys.argv[1:]
    properties = {}
    for i in range(0, len(given) - 2, 3):
        properties[(given[i], given[i + 1])] = dbus.Boolean(given[i + 2] == "true")
    xfconf, power = Xfconf(bus, properties), PowerManagement(bus)
    names = [dbus.service.BusName(name, bus, do_not_queue=True)
             for name in ("org.xfce.Xfconf", "org.kde.Solid.PowerManagement")]
    event("ready")
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    del xfconf, power, names


if __name__ == "__main__":
    main()
