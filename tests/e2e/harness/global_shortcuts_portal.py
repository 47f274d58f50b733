'''The desktop portal's GlobalShortcuts interface for end-to-end tests, on the session bus as
org.freedesktop.portal.Desktop, as a Wayland desktop offers it (xdg-desktop-portal with a backend
that binds keys). Each call is logged as one line to the file named by the first argument:
"CreateSession SESSION", "BindShortcuts SESSION ID=PREFERRED_TRIGGER...". The test presses a bound
shortcut by calling org.quor.test.GlobalShortcuts.Press(ID) at /org/quor/test: the portal sends
Activated and then Deactivated to the session that bound it, as the desktop does for a key press.
'''
import sys

import dbus
import dbus.service
from gi.repository import GLib

from bus_service import serve

NAME = 'org.freedesktop.portal.Desktop'
PATH = '/org/freedesktop/portal/desktop'
PORTAL = 'org.freedesktop.portal.GlobalShortcuts'
REQUEST = 'org.freedesktop.portal.Request'
SESSION = 'org.freedesktop.portal.Session'
TEST = 'org.quor.test.GlobalShortcuts'


def sender_part(sender):
    return sender[1:].replace('.', '_')


class Request(dbus.service.Object):
    @dbus.service.signal(REQUEST, signature='ua{sv}')
    def Response(self, response, results):
        pass

    @dbus.service.method(REQUEST)
    def Close(self):
        self.remove_from_connection()


class Session(dbus.service.Object):
    def __init__(self, bus, path, owner):
        super().__init__(bus, path)
        self.owner = owner
        self.shortcuts = {}

    @dbus.service.method(SESSION)
    def Close(self):
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, PATH)
        self.bus = bus
        self.log = log
        self.sessions = {}
        self.requests = []

    def record(self, line):
        with open(self.log, 'a', encoding='utf-8') as log:
            log.write(line + '\n')

    def respond(self, sender, token, results):
        path = f'{PATH}/request/{sender_part(sender)}/{token}'
        request = Request(self.bus, path)
        self.requests.append(request)
        # The answer comes after the call has returned its handle, as the portal's does.
        GLib.idle_add(lambda: request.Response(dbus.UInt32(0), results) and False)
        return dbus.ObjectPath(path)

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='ss', out_signature='v')
    def Get(self, interface, prop):
        if interface == PORTAL and prop == 'version':
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException('no such property', name='org.freedesktop.DBus.Error.UnknownProperty')

    @dbus.service.method(PORTAL, in_signature='a{sv}', out_signature='o', sender_keyword='sender')
    def CreateSession(self, options, sender):
        path = f'{PATH}/session/{sender_part(sender)}/{options["session_handle_token"]}'
        self.sessions[path] = Session(self.bus, path, sender)
        self.record(f'CreateSession {path}')
        return self.respond(sender, options['handle_token'], {'session_handle': dbus.String(path)})

    @dbus.service.method(PORTAL, in_signature='oa(sa{sv})sa{sv}', out_signature='o', sender_keyword='sender')
    def BindShortcuts(self, session, shortcuts, parent_window, options, sender):
        bound = self.sessions[session].shortcuts
        for shortcut_id, details in shortcuts:
            bound[str(shortcut_id)] = details
        self.record(' '.join(['BindShortcuts', session] + [f'{i}={d.get("preferred_trigger", "")}' for i, d in shortcuts]))
        answer = dbus.Array([dbus.Struct((dbus.String(i), dbus.Dictionary({
            'description': dbus.String(d.get('description', '')),
            'trigger_description': dbus.String(d.get('preferred_trigger', '')),
        }, signature='sv'))) for i, d in shortcuts], signature='(sa{sv})')
        return self.respond(sender, options['handle_token'], {'shortcuts': answer})

    @dbus.service.signal(PORTAL, signature='osta{sv}')
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(PORTAL, signature='osta{sv}')
    def Deactivated(self, session, shortcut_id, timestamp, options):
        pass

    def press(self, shortcut_id):
        pressed = False
        for path, session in self.sessions.items():
            if shortcut_id in session.shortcuts:
                now = dbus.UInt64(GLib.get_monotonic_time() // 1000)
                self.Activated(dbus.ObjectPath(path), shortcut_id, now, {})
                self.Deactivated(dbus.ObjectPath(path), shortcut_id, now, {})
                pressed = True
        return pressed


class Test(dbus.service.Object):
    def __init__(self, bus, portal):
        super().__init__(bus, '/org/quor/test')
        self.portal = portal

    @dbus.service.method(TEST, in_signature='s', out_signature='b')
    def Press(self, shortcut_id):
        return self.portal.press(shortcut_id)



def make(bus):
    portal = Portal(bus, sys.argv[1])
    return (portal, Test(bus, portal))


if __name__ == '__main__':
    serve(NAME, make)
