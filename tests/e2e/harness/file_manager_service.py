'''A file manager for end-to-end tests: org.freedesktop.FileManager1 on the session bus. Each
ShowItems call is logged as one line "ShowItems URI..." to the file named by the first argument.'''
import sys

import dbus.service

from bus_service import serve

NAME = 'org.freedesktop.FileManager1'


class FileManager(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, '/org/freedesktop/FileManager1')
        self.log = log

    def record(self, method, uris):
        with open(self.log, 'a', encoding='utf-8') as log:
            log.write(' '.join([method, *uris]) + '\n')

    @dbus.service.method(NAME, in_signature='ass')
    def ShowItems(self, uris, startup_id):
        self.record('ShowItems', uris)

    @dbus.service.method(NAME, in_signature='ass')
    def ShowFolders(self, uris, startup_id):
        self.record('ShowFolders', uris)


if __name__ == '__main__':
    serve(NAME, lambda bus: FileManager(bus, sys.argv[1]))
