#!/usr/bin/python3
# A stand-in for gnome-shell's lock service (org.gnome.ScreenSaver) on the
# session bus: GetActive says whether it is locked, Lock locks, SetActive
# locks or unlocks, as gnome-shell's own do. Locked from the start; prints "ready"
# on stderr once it has the name.
import sys, dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib

class Lock(dbus.service.Object):
    active = True

    @dbus.service.method("org.gnome.ScreenSaver", out_signature="b")
    def GetActive(self):
        return self.active

    @dbus.service.method("org.gnome.ScreenSaver", in_signature="b")
    def SetActive(self, value):
        self.active = bool(value)

    @dbus.service.method("org.gnome.ScreenSaver")
    def Lock(self):
        self.active = True

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName("org.gnome.ScreenSaver", bus)
Lock(bus, "/org/gnome/ScreenSaver")
print("ready", file=sys.stderr, flush=True)
GLib.MainLoop().run()
