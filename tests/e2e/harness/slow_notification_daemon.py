'''A python-dbusmock template: a notification service that answers its first call late, as one
started on demand or in a busy session does, and every later call at once.

Run it with `python3 -m dbusmock --session -t THIS_FILE -l LOG -p '{"first_answer_ms": 300}'`.
Calls are logged as the stock notification_daemon template logs them (one line each, on arrival),
and the mock's EmitSignal sends ActionInvoked and NotificationClosed. Parameter "capabilities"
(a blank-separated list) replaces the default capabilities.'''
import time

BUS_NAME = 'org.freedesktop.Notifications'
MAIN_OBJ = '/org/freedesktop/Notifications'
MAIN_IFACE = 'org.freedesktop.Notifications'
SYSTEM_BUS = False


def load(mock, parameters):
    capabilities = parameters.get('capabilities', 'body actions icon-static').split()
    delay = float(parameters.get('first_answer_ms', 0)) / 1000
    state = {'answered': False, 'next_id': 1}

    def first_late():
        if not state['answered']:
            state['answered'] = True
            time.sleep(delay)

    def get_capabilities(_self):
        first_late()
        return capabilities

    def notify(_self, _app, replaces_id, _icon, _summary, _body, _actions, _hints, _timeout):
        first_late()
        if replaces_id:
            return replaces_id
        state['next_id'] += 1
        return state['next_id'] - 1

    def close_notification(self, notification_id):
        first_late()
        if notification_id < state['next_id']:
            self.EmitSignal(MAIN_IFACE, 'NotificationClosed', 'uu', [notification_id, 3])

    def server_information(_self):
        first_late()
        return ('slow-notify', 'test', '1.0', '1.2')

    mock.AddMethods(MAIN_IFACE, [
        ('GetCapabilities', '', 'as', get_capabilities),
        ('Notify', 'susssasa{sv}i', 'u', notify),
        ('CloseNotification', 'u', '', close_notification),
        ('GetServerInformation', '', 'ssss', server_information),
    ])
