#!/usr/bin/python3
# A stand-in for GNOME's display manager on the bus given as the system's
# (DBUS_SYSTEM_BUS_ADDRESS): org.gnome.DisplayManager with the Manager's
# Version, which gnome-shell reads to tell that the session can be locked,
# and RegisterSession, which it calls at start. Prints "ready" on stderr
# once it has the name.
import os, sys, dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib

class Manager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == "org.gnome.DisplayManager.Manager" and name == "Version":
            return "48.0"
        raise dbus.exceptions.DBusException("no such property",
                                            name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method("org.gnome.DisplayManager.Manager", in_signature="a{sv}")
    def RegisterSession(self, details):
        pass

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
name = dbus.service.BusName("org.gnome.DisplayManager", bus)
Manager(bus, "/org/gnome/DisplayManager/Manager")
print("ready", file=sys.stderr, flush=True)
GLib.MainLoop().run()
