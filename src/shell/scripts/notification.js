// The notification plugin's page script: window.Notification backed by the plugin's commands.
// The application's own notification script replaces it again later in the document's life.
(() => {
    'use strict';
    const shell = window.quorShell;
    if (!shell) return;

    let permission = 'default';
    shell.invoke('plugin:notification|is_permission_granted', {}).then(
        (granted) => { if (granted) permission = 'granted'; },
        () => {},
    );

    function Notification(title, options) {
        if (!new.target) {
            throw new TypeError("Failed to construct 'Notification': Please use the 'new' operator.");
        }
        const settings = options || {};
        this.title = String(title);
        this.body = settings.body === undefined ? '' : String(settings.body);
        this.icon = settings.icon === undefined ? '' : String(settings.icon);
        shell.invoke('plugin:notification|notify', {
            options: { title: this.title, body: this.body, icon: this.icon },
        }).catch(() => {});
    }
    Notification.prototype.close = function close() {};

    Object.defineProperty(Notification, 'permission', { get: () => permission, enumerable: true });
    Notification.requestPermission = (callback) =>
        shell.invoke('plugin:notification|request_permission', {}).then((state) => {
            permission = state;
            if (typeof callback === 'function') callback(state);
            return state;
        });

    Object.defineProperty(window, 'Notification', {
        value: Notification,
        writable: true,
        configurable: true,
    });
})();
