'''Runs a stand-in desktop service for end-to-end tests on the session bus until it is killed.'''
import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib


def serve(name, make_object):
    '''Owns `name` with the object `make_object(bus)` makes, and answers calls for ever.'''
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    service = make_object(bus)
    owned = dbus.service.BusName(name, bus)
    GLib.MainLoop().run()
    del service, owned
