#!/usr/bin/python3
"""A stand-in for one of the desktop's inhibitor services on the session bus named by
DBUS_SESSION_BUS_ADDRESS: the screen saver, the power manager or the portal. Like the real ones it
refuses an empty application or reason, and ends an inhibitor when its caller leaves the bus.

One line on standard output per event, flushed at once:
  ready                                       the service's name is owned
  inhibit <service> "<app>" "<reason>" <token>   an inhibitor was handed out (the portal's token
                                              is "<flags>:<request path>")
  refused <service> "<app>" "<reason>"        an Inhibit was refused
  released <service> <token>                  its holder let it go (UnInhibit, Request.Close)
  ended <service> <token>                     its holder left the bus

  stand-in-desktop.py screensaver|power|portal [--refuse] [--events=FILE]
    --refuse: answer every Inhibit with AccessDenied; --events: the lines go to FILE instead (for a
    stand-in the bus starts on demand)
"""
import json
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SERVICES = {
    "screensaver": ("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                    "org.freedesktop.ScreenSaver"),
    "power": ("org.freedesktop.PowerManagement.Inhibit", "/org/freedesktop/PowerManagement/Inhibit",
              "org.freedesktop.PowerManagement.Inhibit"),
    "portal": ("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
               "org.freedesktop.portal.Inhibit"),
}
REQUEST = "org.freedesktop.portal.Request"


def event(*words):
    print(" ".join(words), flush=True)


def quoted(text):
    return json.dumps(str(text), ensure_ascii=False)


class Holders:
    """The inhibitors handed out, each ended when its caller leaves the bus."""

    def __init__(self, bus, kind):
        self.bus = bus
        self.kind = kind
        self.held = {}  # token -> caller's unique name
        self.watches = {}

    def add(self, token, caller):
        self.held[token] = caller
        if caller not in self.watches:
            self.watches[caller] = self.bus.watch_name_owner(
                caller, lambda owner, caller=caller: self.left(caller, owner))

    def release(self, token, caller):
        if self.held.get(token) != caller:
            raise dbus.exceptions.DBusException(
                "no such inhibitor", name="org.freedesktop.DBus.Error.InvalidArgs")
        del self.held[token]
        event("released", self.kind, token)

    def left(self, caller, owner):
        if owner:
            return
        for token in [t for t, c in self.held.items() if c == caller]:
            del self.held[token]
            event("ended", self.kind, token)


def refuse_empty(kind, refuse, app, reason):
    if refuse or not app or not reason:
        event("refused", kind, quoted(app), quoted(reason))
        raise dbus.exceptions.DBusException(
            "inhibitors are refused here" if refuse else "Application ID not specified",
            name="org.freedesktop.DBus.Error.AccessDenied")


def cookie_service(bus, kind, refuse):
    name, path, interface = SERVICES[kind]
    holders = Holders(bus, kind)
    counter = iter(range(1, 1 << 31))

    class Service(dbus.service.Object):
        @dbus.service.method(interface, in_signature="ss", out_signature="u",
                             sender_keyword="sender")
        def Inhibit(self, app, reason, sender=None):
            refuse_empty(kind, refuse, app, reason)
            cookie = str(next(counter) * 1000)
            holders.add(cookie, sender)
            event("inhibit", kind, quoted(app), quoted(reason), cookie)
            return dbus.UInt32(int(cookie))

        @dbus.service.method(interface, in_signature="u", out_signature="",
                             sender_keyword="sender")
        def UnInhibit(self, cookie, sender=None):
            holders.release(str(int(cookie)), sender)

    return Service(bus, path)


def portal_service(bus, refuse):
    name, path, interface = SERVICES["portal"]
    holders = Holders(bus, "portal")
    counter = iter(range(1, 1 << 31))
    requests = []

    class Request(dbus.service.Object):
        def __init__(self, request_path, token, caller):
            super().__init__(bus, request_path)
            self.token = token
            self.caller = caller

        @dbus.service.method(REQUEST, in_signature="", out_signature="", sender_keyword="sender")
        def Close(self, sender=None):
            holders.release(self.token, sender)
            self.remove_from_connection()

    class Portal(dbus.service.Object):
        @dbus.service.method(interface, in_signature="sua{sv}", out_signature="o",
                             sender_keyword="sender")
        def Inhibit(self, window, flags, options, sender=None):
            reason = str(options.get("reason", ""))
            refuse_empty("portal", refuse, "-", reason)
            request_path = "/org/freedesktop/portal/desktop/request/%d" % next(counter)
            token = "%d:%s" % (flags, request_path)
            requests.append(Request(request_path, token, sender))
            holders.add(token, sender)
            event("inhibit", "portal", quoted(window), quoted(reason), token)
            return dbus.ObjectPath(request_path)

    return Portal(bus, path)


def main():
    kind = sys.argv[1]
    refuse = "--refuse" in sys.argv[2:]
    for argument in sys.argv[2:]:
        if argument.startswith("--events="):
            sys.stdout = open(argument[len("--events="):], "a", buffering=1, encoding="utf-8")
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    # Started by the bus, the bus to use is the one that started it.
    bus = dbus.StarterBus() if "DBUS_STARTER_ADDRESS" in os.environ else dbus.SessionBus()
    service = portal_service(bus, refuse) if kind == "portal" else cookie_service(bus, kind, refuse)
    name = dbus.service.BusName(SERVICES[kind][0], bus, do_not_queue=True)
    event("ready")
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    del service, name


if __name__ == "__main__":
    main()
