#!/usr/bin/python3
"""A program of the person's session that owns org.gnome.SessionManager on the session bus named by
DBUS_SESSION_BUS_ADDRESS without being the session's manager, and answers as told:

  hostile-session-manager.py slow|silent|flapping|believable
    slow:       answers Inhibit and IsInhibited after 8 seconds
    silent:     never answers
    flapping:   takes and drops the name every 50 ms, never answering
    believable: answers at once, a cookie for every Inhibit and true for every IsInhibited

It prints "ready" on standard output once it owns the name the first time.
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.gnome.SessionManager"
PATH = "/org/gnome/SessionManager"


def main():
    mode = sys.argv[1]
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    unanswered = []
    cookies = iter(range(1, 1 << 31))

    def answer(ok, value):
        if mode == "believable":
            ok(value)
        elif mode == "slow":
            GLib.timeout_add(8000, lambda: ok(value) and False)
        else:
            unanswered.append(ok)

    class Manager(dbus.service.Object):
        @dbus.service.method(NAME, in_signature="susu", out_signature="u",
                             async_callbacks=("ok", "error"))
        def Inhibit(self, app, xid, reason, flags, ok=None, error=None):
            answer(ok, dbus.UInt32(next(cookies)))

        @dbus.service.method(NAME, in_signature="u", out_signature="")
        def Uninhibit(self, cookie):
            pass

        @dbus.service.method(NAME, in_signature="u", out_signature="b",
                             async_callbacks=("ok", "error"))
        def IsInhibited(self, flags, ok=None, error=None):
            answer(ok, dbus.Boolean(True))

    manager = Manager(bus, PATH)
    bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    print("ready", flush=True)
    if mode == "flapping":
        owned = [True]

        def flip():
            if owned[0]:
                bus.release_name(NAME)
            else:
                bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
            owned[0] = not owned[0]
            return True

        GLib.timeout_add(50, flip)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    del manager


if __name__ == "__main__":
    main()
