#!/usr/bin/python3
# kwinshot OUT.ppm: the active screen of the KWin on the session bus, at its
# own resolution, without the cursor, as a binary PPM. KWin must let any
# caller take screenshots (KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1): a test's
# KWin has no desktop entries that would name this one.
import os, struct, sys, dbus
bus = dbus.SessionBus()
shot = dbus.Interface(bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"),
                      "org.kde.KWin.ScreenShot2")
r, w = os.pipe()
meta = shot.CaptureActiveScreen({"native-resolution": True, "include-cursor": False},
                                dbus.types.UnixFd(w))
os.close(w)
chunks = []
while True:
    chunk = os.read(r, 1 << 20)
    if not chunk:
        break
    chunks.append(chunk)
data = b"".join(chunks)
width, height, stride = int(meta["width"]), int(meta["height"]), int(meta["stride"])
rgb = bytearray()
for y in range(height):
    row = data[y * stride:y * stride + width * 4]
    # 32 bits a pixel, 0xAARRGGBB in the machine's (little-endian) order.
    for x in range(0, width * 4, 4):
        rgb += bytes((row[x + 2], row[x + 1], row[x]))
with open(sys.argv[1], "wb") as out:
    out.write(b"P6\n%d %d\n255\n" % (width, height))
    out.write(rgb)
