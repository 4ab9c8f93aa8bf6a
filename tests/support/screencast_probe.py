#!/usr/bin/python3
"""Asks the desktop's ScreenCast portal for a cast of its monitors, as the program does, and
prints what it answered as one JSON object: each request's response, the streams, the restore
token, and the D-Bus error if a call failed outright. Succeeds only if every request was granted
and the PipeWire remote was opened.
    screencast_probe.py [--restore-token TOKEN]"""
import argparse
import json
import os
import stat
import sys

from gi.repository import Gio, GLib

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SCREEN_CAST = "org.freedesktop.portal.ScreenCast"
TIMEOUT_MS = 10000


def unpack(value):
    """A plain Python value for JSON: the variant types' own unpacking keeps tuples."""
    if isinstance(value, GLib.Variant):
        value = value.unpack()
    if isinstance(value, (list, tuple)):
        return [unpack(item) for item in value]
    if isinstance(value, dict):
        return {key: unpack(item) for key, item in value.items()}
    return value


class Portal:
    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        self.sender = self.bus.get_unique_name()[1:].replace(".", "_")
        self.tokens = 0

    def request(self, method, signature, args, options):
        """Calls a method that answers through a Request: the answer is its Response signal,
        listened for before the call, as it may come before the call returns."""
        self.tokens += 1
        token = f"glimmerbox_probe{os.getpid()}_{self.tokens}"
        handle = f"{PATH}/request/{self.sender}/{token}"
        answer = []
        loop = GLib.MainLoop()

        def on_response(_bus, _sender, _path, _interface, _signal, parameters):
            answer.append(parameters.unpack())
            loop.quit()

        subscription = self.bus.signal_subscribe(
            PORTAL, "org.freedesktop.portal.Request", "Response", handle, None,
            Gio.DBusSignalFlags.NONE, on_response)
        try:
            options = {"handle_token": GLib.Variant("s", token), **options}
            self.bus.call_sync(PORTAL, PATH, SCREEN_CAST, method,
                               GLib.Variant(f"({signature}a{{sv}})", (*args, options)),
                               GLib.VariantType("(o)"), Gio.DBusCallFlags.NONE, TIMEOUT_MS, None)
            # Removed after, or it would end a later request's wait.
            timeout = GLib.timeout_add(TIMEOUT_MS, loop.quit)
            loop.run()
            GLib.source_remove(timeout)
        finally:
            self.bus.signal_unsubscribe(subscription)
        if not answer:
            raise TimeoutError(f"{method} was never answered")
        return answer[0]

    def open_remote(self, session):
        reply, fds = self.bus.call_with_unix_fd_list_sync(
            PORTAL, PATH, SCREEN_CAST, "OpenPipeWireRemote",
            GLib.Variant("(oa{sv})", (session, {})), GLib.VariantType("(h)"),
            Gio.DBusCallFlags.NONE, TIMEOUT_MS, None, None)
        return fds.get(reply.unpack()[0])


def probe(report, restore_token):
    portal = Portal()

    def granted(method, signature, args, options):
        response, results = portal.request(method, signature, args, options)
        report["responses"][method] = response
        return results if response == 0 else None

    results = granted("CreateSession", "", (),
                      {"session_handle_token": GLib.Variant("s", "glimmerbox")})
    if results is None:
        return False
    session = results["session_handle"]
    options = {"types": GLib.Variant("u", 1), "multiple": GLib.Variant("b", True),
               "persist_mode": GLib.Variant("u", 2), "cursor_mode": GLib.Variant("u", 1)}
    if restore_token:
        options["restore_token"] = GLib.Variant("s", restore_token)
    if granted("SelectSources", "o", (session,), options) is None:
        return False
    results = granted("Start", "os", (session, ""), {})
    if results is None:
        return False
    report["streams"] = [{"node": node, **unpack(properties)}
                         for node, properties in results.get("streams", [])]
    report["restore_token"] = results.get("restore_token")
    fd = portal.open_remote(session)
    report["pipewire_remote"] = stat.S_ISSOCK(os.fstat(fd).st_mode)
    os.close(fd)
    return bool(report["streams"]) and report["pipewire_remote"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--restore-token")
    report = {"responses": {}}
    try:
        granted = probe(report, parser.parse_args().restore_token)
    except GLib.Error as error:
        name = Gio.DBusError.get_remote_error(error) or error.domain
        report["error"] = f"{name}: {error.message.removeprefix(f'GDBus.Error:{name}: ')}"
        granted = False
    except TimeoutError as error:
        report["error"] = str(error)
        granted = False
    print(json.dumps(report))
    return 0 if granted else 1


if __name__ == "__main__":
    sys.exit(main())
