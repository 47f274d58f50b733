'''A notification service for end-to-end tests that takes every Notify call and never answers it,
as a hung desktop service does. Each call is logged as one line "Notify TITLE" to the file named
by the first argument once it has arrived.'''
import sys

import dbus.service

from bus_service import serve

INTERFACE = 'org.freedesktop.Notifications'


class SilentNotifications(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, '/org/freedesktop/Notifications')
        self.log = log
        self.unanswered = []

    @dbus.service.method(INTERFACE, in_signature='susssasa{sv}i', out_signature='u',
                         async_callbacks=('reply', 'error'))
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout,
               reply, error):
        # Kept, so the call stays open on the bus instead of failing when it is collected.
        self.unanswered.append((reply, error))
        with open(self.log, 'a', encoding='utf-8') as log:
            log.write(f'Notify {summary}\n')

    @dbus.service.method(INTERFACE, out_signature='as')
    def GetCapabilities(self):
        return ['body']


if __name__ == '__main__':
    serve(INTERFACE, lambda bus: SilentNotifications(bus, sys.argv[1]))
