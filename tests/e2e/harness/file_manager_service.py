'''A file manager for end-to-end tests: org.freedesktop.FileManager1 on the session bus. Each
ShowItems call is logged as one line "ShowItems URI..." to the file named by the first argument.
With --never-answer as the second argument it takes every call and never answers it, as a hung
file manager does.'''
import sys

import dbus.service

from bus_service import serve

NAME = 'org.freedesktop.FileManager1'


class FileManager(dbus.service.Object):
    def __init__(self, bus, log, answers):
        super().__init__(bus, '/org/freedesktop/FileManager1')
        self.log = log
        self.answers = answers
        self.unanswered = []

    def record(self, method, uris):
        with open(self.log, 'a', encoding='utf-8') as log:
            log.write(' '.join([method, *uris]) + '\n')

    def answer(self, method, uris, reply, error):
        self.record(method, uris)
        if self.answers:
            reply()
        else:
            # Kept, so the call stays open on the bus instead of failing when it is collected.
            self.unanswered.append((reply, error))

    @dbus.service.method(NAME, in_signature='ass', async_callbacks=('reply', 'error'))
    def ShowItems(self, uris, startup_id, reply, error):
        self.answer('ShowItems', uris, reply, error)

    @dbus.service.method(NAME, in_signature='ass', async_callbacks=('reply', 'error'))
    def ShowFolders(self, uris, startup_id, reply, error):
        self.answer('ShowFolders', uris, reply, error)


if __name__ == '__main__':
    serve(NAME, lambda bus: FileManager(bus, sys.argv[1], sys.argv[2:] != ['--never-answer']))
