#!/usr/bin/python3
"""The desktop's screen-sharing service as a stand-in, for a stream that no real service here
can give (one of GPU buffers): every request is granted at once, with the one stream NODE of
WIDTHxHEIGHT at the desktop's origin, and the remote is a new connection to the media server.
Each grant hands out a new restore token, token-1, token-2 and so on, as a service does whose
tokens are good for one restore only.
    stand_in_portal.py NODE WIDTH HEIGHT
It prints "ready" once it owns the service's name, and serves until it is killed."""
import os
import socket
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
REQUEST = "org.freedesktop.portal.Request"
INTERFACE = """
<node>
  <interface name="org.freedesktop.portal.ScreenCast">
    <method name="CreateSession">
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="SelectSources">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
    <method name="Start">
      <arg type="o" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
    <method name="OpenPipeWireRemote">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="h" direction="out"/>
    </method>
    <property name="AvailableSourceTypes" type="u" access="read"/>
    <property name="AvailableCursorModes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>"""
PROPERTIES = {"AvailableSourceTypes": 1, "AvailableCursorModes": 1 | 2, "version": 4}


def main():
    node, width, height = (int(argument) for argument in sys.argv[1:4])
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    grants = 0

    def remote(invocation):
        connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        connection.connect(os.path.join(os.environ["XDG_RUNTIME_DIR"], "pipewire-0"))
        invocation.return_value_with_unix_fd_list(
            GLib.Variant("(h)", (0,)), Gio.UnixFDList.new_from_array([connection.detach()]))

    def results(method, caller, options):
        nonlocal grants
        if method == "CreateSession":
            session = f"{PATH}/session/{caller}/{options['session_handle_token']}"
            return {"session_handle": GLib.Variant("s", session)}
        if method == "Start":
            stream = {"position": GLib.Variant("(ii)", (0, 0)),
                      "size": GLib.Variant("(ii)", (width, height)),
                      "source_type": GLib.Variant("u", 1)}
            grants += 1
            return {"streams": GLib.Variant("a(ua{sv})", [(node, stream)]),
                    "restore_token": GLib.Variant("s", f"token-{grants}")}
        return {}

    def call(connection, sender, path, interface, method, parameters, invocation):
        if method == "OpenPipeWireRemote":
            remote(invocation)
            return
        options = parameters.unpack()[-1]
        caller = sender[1:].replace(".", "_")
        request = f"{PATH}/request/{caller}/{options['handle_token']}"
        answer = GLib.Variant("(ua{sv})", (0, results(method, caller, options)))
        invocation.return_value(GLib.Variant("(o)", (request,)))
        # After the reply, as a service that asks its user would.
        GLib.idle_add(
            lambda: bus.emit_signal(sender, request, REQUEST, "Response", answer) and False)

    def get(connection, sender, path, interface, name):
        return GLib.Variant("u", PROPERTIES[name])

    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    bus.register_object(PATH, info, call, get, None)
    owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "RequestName", GLib.Variant("(su)", (NAME, 4)),
                          GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None)
    if owned.unpack()[0] != 1:
        sys.exit(f"stand_in_portal.py: {NAME} is someone else's")
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
