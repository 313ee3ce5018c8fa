#!/usr/bin/python3
"""Checks the headless Wayland desktop of scripts/session --wayland: an
unprivileged session, a private /tmp, and the Screenshot and ScreenCast
portals answering without a dialog (ScreenCast needs the screencopy shim on a
machine without a GPU). Run inside the session; exits non-zero on a fault."""
import os
import subprocess
import sys
import dbus
import dbus.mainloop.glib
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
portal = bus.get_object("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop")
sender = bus.get_unique_name()[1:].replace(".", "_")
failures = []
counter = 0


def check(ok, what):
    print(("PASS " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def request(interface, method, *args):
    """Calls a portal method with a handle token and returns (response, results)."""
    global counter
    counter += 1
    token = "norvel%d" % counter
    path = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender, token)
    loop = GLib.MainLoop()
    answer = {}

    def on_response(response, results):
        answer["response"] = int(response)
        answer["results"] = results
        loop.quit()

    match = bus.add_signal_receiver(on_response, "Response", "org.freedesktop.portal.Request", path=path)
    options = dict(args[-1]) if args and isinstance(args[-1], dict) else {}
    options["handle_token"] = token
    call_args = list(args[:-1]) if options and args and isinstance(args[-1], dict) else list(args)
    getattr(dbus.Interface(portal, interface), method)(*call_args, options)
    GLib.timeout_add_seconds(20, loop.quit)
    loop.run()
    match.remove()
    return answer.get("response", -1), answer.get("results", {})


check(os.getuid() != 0, "the session runs unprivileged (uid %d)" % os.getuid())
check(bool(os.environ.get("WAYLAND_DISPLAY")) and "DISPLAY" not in os.environ,
      "Wayland display set, no X display")
if os.environ.get("NORVEL_SESSION_PRIVATE_TMP") == "1":
    tmp, own = os.stat("/tmp"), os.stat(os.environ["NORVEL_SESSION"] + "/tmp")
    check((tmp.st_dev, tmp.st_ino) == (own.st_dev, own.st_ino), "/tmp is the session's own")
else:
    print("SKIP /tmp is shared: the session was not started as root")

subprocess.run(["grim", "/tmp/grim.png"], check=True)
response, results = request("org.freedesktop.portal.Screenshot", "Screenshot", "", {"interactive": False})
check(response == 0, "Screenshot answers without a dialog (response %d)" % response)
uri = str(results.get("uri", ""))
if response == 0:
    diff = subprocess.run(["compare", "-metric", "AE", uri.replace("file://", ""), "/tmp/grim.png", "null:"],
                          capture_output=True, text=True)
    check(diff.stderr.strip() == "0", "the portal's screenshot is grim's picture (%s differing pixels)"
          % diff.stderr.strip())

version = portal.Get("org.freedesktop.portal.ScreenCast", "version", dbus_interface=dbus.PROPERTIES_IFACE)
check(int(version) >= 3, "ScreenCast version %d" % int(version))
response, results = request("org.freedesktop.portal.ScreenCast", "CreateSession",
                            {"session_handle_token": "norvelsession"})
check(response == 0, "CreateSession (response %d)" % response)
session = str(results.get("session_handle", ""))
response, _ = request("org.freedesktop.portal.ScreenCast", "SelectSources", dbus.ObjectPath(session),
                      {"types": dbus.UInt32(1), "cursor_mode": dbus.UInt32(2)})
check(response == 0, "SelectSources (response %d)" % response)
response, results = request("org.freedesktop.portal.ScreenCast", "Start", dbus.ObjectPath(session), "", {})
streams = results.get("streams", [])
check(response == 0 and len(streams) == 1, "Start shares the output without a dialog (response %d)" % response)
if streams:
    size = streams[0][1].get("size", (0, 0))
    check(tuple(int(v) for v in size) == (1920, 1080), "the stream is the 1920x1080 output (%s)" % (size,))

sys.exit(1 if failures else 0)
