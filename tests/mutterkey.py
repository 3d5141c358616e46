#!/usr/bin/python3
# mutterkey CODE: a key (the kernel's code) pressed and released through the
# remote-desktop interface of the mutter on the session bus, which takes it
# as the user's own input.
import sys, dbus
bus = dbus.SessionBus()
name, iface = "org.gnome.Mutter.RemoteDesktop", "org.gnome.Mutter.RemoteDesktop"
path = dbus.Interface(bus.get_object(name, "/org/gnome/Mutter/RemoteDesktop"), iface).CreateSession()
session = dbus.Interface(bus.get_object(name, path), iface + ".Session")
session.Start()
code = dbus.UInt32(int(sys.argv[1]))
session.NotifyKeyboardKeycode(code, True)
session.NotifyKeyboardKeycode(code, False)
session.Stop()
