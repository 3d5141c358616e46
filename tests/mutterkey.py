#!/usr/bin/python3
# mutterkey FIFO: a keyboard of mutter's remote-desktop interface (the
# mutter on the session bus), held until ended, which mutter takes as the
# user's own; the kernel's key codes written to the FIFO, one a line, are
# pressed and released on it. One keyboard all along, as a user's is, there
# before any client: one that comes with a key loses that key (no client
# has a keyboard yet to hear it). Says "ready" on standard error once the
# keyboard is there.
import sys, dbus
bus = dbus.SessionBus()
name, iface = "org.gnome.Mutter.RemoteDesktop", "org.gnome.Mutter.RemoteDesktop"
path = dbus.Interface(bus.get_object(name, "/org/gnome/Mutter/RemoteDesktop"), iface).CreateSession()
session = dbus.Interface(bus.get_object(name, path), iface + ".Session")
session.Start()
# mutter makes the keyboard at its first key, which no client has a
# keyboard to hear yet: a Shift, as the seat's keyboard comes.
shift = dbus.UInt32(42)
session.NotifyKeyboardKeycode(shift, True)
session.NotifyKeyboardKeycode(shift, False)
print("ready", file=sys.stderr, flush=True)
while True:
    with open(sys.argv[1]) as fifo:  # until a writer comes, and after it goes
        for line in fifo:
            code = dbus.UInt32(int(line))
            session.NotifyKeyboardKeycode(code, True)
            session.NotifyKeyboardKeycode(code, False)
