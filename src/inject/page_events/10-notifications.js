// Web notifications and app badges for the wrapped site.
//
// Runs synchronously at document start, before any of the site's scripts, so feature detection in
// the site already finds our Notification and navigator.setAppBadge. Notifications become native
// ones through `send_notification`; badge changes become the dock-badge commands. Everything here
// is private to this closure: the page_events fragments share one global scope with the page.
(function installNotificationsAndBadges() {
    const shell = window.quorShell;
    if (!shell || typeof shell.invoke !== 'function') {
        return;
    }
    if (typeof window.EventTarget !== 'function' || typeof window.Event !== 'function') {
        return;
    }

    const FOCUS_CLICK_WINDOW_MS = 60000;
    const MAX_TRACKED_NOTIFICATIONS = 200;
    const k_max_badge_count = 99999;
    const BADGE_DOT_LABEL = '\u2022';
    const EVENT_HANDLER_TYPES = ['click', 'close', 'show', 'error'];

    let permission = 'granted';
    let pageManagedBadge = false;
    let autoBadgeActive = false;
    const liveNotifications = new Map();
    let notificationSequence = 0;
    // { id, raisedAt } of the notification a window focus would count as clicked, or null.
    let focusClickCandidate = null;
    let interactionCount = 0;

    // A synchronous throw from the page API becomes a rejection: every caller has one error path.
    function invoke(command, args) {
        return new Promise((resolve) => resolve(shell.invoke(command, args)));
    }

    function ignore() {}

    function withdraw(id) {
        invoke('close_notification', { id }).catch((error) => {
            console.warn('[Quor] Failed to withdraw notification:', error);
        });
    }

    function makeNotificationId(sequence) {
        return 'quor-' + sequence + '-' + Math.random().toString(36).substring(2, 10);
    }

    // As browsers do: an address relative to the document's base URL, a data: image as it is.
    // A value the URL parser refuses is passed on as given, and the native side says why it
    // shows no icon for it.
    function resolveIconUrl(icon) {
        if (icon === undefined || icon === null || icon === '') {
            return '';
        }
        if (typeof icon !== 'string') {
            return icon;
        }
        try {
            return new URL(icon, document.baseURI).href;
        } catch (error) {
            return icon;
        }
    }

    function optionOr(options, name, fallback) {
        const value = options[name];
        return value === undefined || value === null ? fallback : value;
    }

    function isRaisedInBackground() {
        try {
            return !document.hasFocus();
        } catch (error) {
            return true;
        }
    }

    // Some engines refuse `new EventTarget()`; a document fragment re-typed as the subclass still
    // brings real listener bookkeeping and dispatch.
    function eventTargetBase() {
        try {
            new EventTarget();
            return EventTarget;
        } catch (error) {
            class FragmentEventTarget {
                constructor() {
                    const fragment = document.createDocumentFragment();
                    Object.setPrototypeOf(fragment, new.target.prototype);
                    return fragment;
                }
            }
            // The listener methods come from EventTarget's prototype; they work on the fragment.
            Object.setPrototypeOf(FragmentEventTarget.prototype, EventTarget.prototype);
            return FragmentEventTarget;
        }
    }

    // Hidden per-notification state: the id native code knows it by and the functions set through
    // the on<event> properties with the listeners that wrap them.
    const hiddenState = new WeakMap();

    function idOf(notification) {
        return hiddenState.get(notification).id;
    }

    class QuorNotification extends eventTargetBase() {
        constructor(title, options) {
            super();
            const settings = options === undefined || options === null ? {} : options;
            this.title = title === undefined ? '' : String(title);
            this.body = optionOr(settings, 'body', '');
            this.tag = optionOr(settings, 'tag', '');
            this.data = optionOr(settings, 'data', null);
            this.dir = optionOr(settings, 'dir', 'auto');
            this.lang = optionOr(settings, 'lang', '');
            this.silent = optionOr(settings, 'silent', false);
            this.requireInteraction = optionOr(settings, 'requireInteraction', false);
            this.timestamp = optionOr(settings, 'timestamp', Date.now());
            this.icon = resolveIconUrl(settings.icon);
            notificationSequence += 1;
            const id = makeNotificationId(notificationSequence);
            hiddenState.set(this, { id, handlers: new Map() });

            if (this.tag !== '') {
                // The desktop puts this one in their place (it carries the tag), so they are not
                // withdrawn first: that would take the notification away and show it anew.
                for (const live of [...liveNotifications.values()]) {
                    if (live.tag === this.tag) {
                        closeNotification(live, { withdrawn: false });
                    }
                }
            }
            liveNotifications.set(id, this);
            while (liveNotifications.size > MAX_TRACKED_NOTIFICATIONS) {
                closeNotification(liveNotifications.values().next().value);
            }

            const raisedInBackground = isRaisedInBackground();
            const raisedAt = Date.now();
            const interactionsAtRaise = interactionCount;
            const sequenceAtRaise = notificationSequence;
            // Only a notification newer than any earlier one may become the focus-click
            // candidate, and replies come back in any order: the old candidate goes now.
            focusClickCandidate = null;

            const params = {
                id, title: this.title, body: this.body, icon: this.icon, silent: this.silent,
                tag: String(this.tag),
            };
            invoke('send_notification', { params }).then(
                (outcome) => {
                    if (liveNotifications.get(id) !== this) {
                        // Closed or replaced while the native copy was being raised: take it back.
                        withdraw(id);
                        return;
                    }
                    const unread = interactionCount === interactionsAtRaise;
                    const result = outcome || {};
                    if (result.suppressed) {
                        forget(this);
                        // Another window showed and counted the copy; a read here still clears it.
                        if (unread && !pageManagedBadge) {
                            autoBadgeActive = true;
                        }
                        return;
                    }
                    if (unread && notificationSequence === sequenceAtRaise && raisedInBackground &&
                            !result.nativeClick) {
                        focusClickCandidate = { id, raisedAt };
                    }
                    this.dispatchEvent(new Event('show'));
                    if (unread) {
                        incrementAutoBadge();
                    }
                },
                () => {
                    if (liveNotifications.get(id) === this) {
                        forget(this);
                        this.dispatchEvent(new Event('error'));
                    }
                });
        }

        close() {
            closeNotification(this);
        }

        static get permission() {
            return permission;
        }

        static set permission(value) {
            permission = value;
        }

        static requestPermission(callback) {
            if (typeof callback === 'function') {
                callback(permission);
            }
            return Promise.resolve(permission);
        }
    }

    for (const type of EVENT_HANDLER_TYPES) {
        Object.defineProperty(QuorNotification.prototype, 'on' + type, {
            configurable: true,
            enumerable: true,
            get() {
                const entry = hiddenState.get(this).handlers.get(type);
                return entry ? entry.handler : null;
            },
            set(value) {
                const handlers = hiddenState.get(this).handlers;
                const previous = handlers.get(type);
                if (previous) {
                    this.removeEventListener(type, previous.listener);
                    handlers.delete(type);
                }
                if (typeof value === 'function') {
                    // A wrapper of our own, so a page that also adds the same function with
                    // addEventListener keeps both registrations, as with the browser's handlers.
                    const listener = function (event) {
                        return value.call(this, event);
                    };
                    handlers.set(type, { handler: value, listener });
                    this.addEventListener(type, listener);
                }
            },
        });
    }

    function closeNotification(notification, { withdrawn = true } = {}) {
        const id = idOf(notification);
        if (liveNotifications.get(id) !== notification) {
            return;
        }
        forget(notification);
        if (withdrawn) {
            withdraw(id);
        }
        // Later task: a close handler may raise a notification with the same tag, which must not
        // happen while a constructor is still replacing this one.
        setTimeout(() => notification.dispatchEvent(new Event('close')), 0);
    }

    function forget(notification) {
        const id = idOf(notification);
        liveNotifications.delete(id);
        if (focusClickCandidate && focusClickCandidate.id === id) {
            focusClickCandidate = null;
        }
    }

    function clickNotification(id) {
        const notification = liveNotifications.get(id);
        if (!notification) {
            return;
        }
        focusClickCandidate = null;
        notification.dispatchEvent(new Event('click'));
    }

    function incrementAutoBadge() {
        if (pageManagedBadge) {
            return;
        }
        autoBadgeActive = true;
        invoke('increment_dock_badge').catch(ignore);
    }

    function clearAutoBadge() {
        interactionCount += 1;
        // Someone already reading the page makes a later focus an application switch, not a click.
        focusClickCandidate = null;
        if (!pageManagedBadge && autoBadgeActive) {
            autoBadgeActive = false;
            invoke('clear_dock_badge').catch(ignore);
        }
    }

    // Where the platform does not report which notification was clicked (the outcome says so), a
    // focus of the window soon after a background notification is the best sign of it. One shot,
    // and any interaction cancels it.
    function handleWindowFocus() {
        interactionCount += 1;
        const candidate = focusClickCandidate;
        focusClickCandidate = null;
        if (candidate && Date.now() - candidate.raisedAt <= FOCUS_CLICK_WINDOW_MS) {
            clickNotification(candidate.id);
        }
    }

    function normalizeBadgeCount(count) {
        if (typeof count !== 'number' || !Number.isFinite(count)) {
            throw new TypeError('Badge count must be a finite number.');
        }
        const whole = Math.floor(count);
        return whole > 0 ? Math.min(whole, k_max_badge_count) : null;
    }

    function settled(command, args) {
        return invoke(command, args).then(ignore, ignore);
    }

    function setAppBadge(count) {
        if (arguments.length === 0) {
            pageManagedBadge = true;
            autoBadgeActive = false;
            return settled('set_dock_badge_label', { label: BADGE_DOT_LABEL });
        }
        let normalized;
        try {
            normalized = normalizeBadgeCount(count);
        } catch (error) {
            return Promise.reject(error);
        }
        autoBadgeActive = false;
        if (normalized === null) {
            pageManagedBadge = false;
            return settled('clear_dock_badge');
        }
        pageManagedBadge = true;
        return settled('set_dock_badge', { count: normalized });
    }

    function clearAppBadge() {
        pageManagedBadge = false;
        autoBadgeActive = false;
        return settled('clear_dock_badge');
    }

    function defineWritable(target, name, value) {
        Object.defineProperty(target, name, { value, configurable: true, writable: true });
    }

    try {
        defineWritable(window, 'Notification', QuorNotification);
    } catch (error) {
        // The page keeps the web view's own notifications.
    }
    try {
        defineWritable(window, '__quorNotificationClick', clickNotification);
    } catch (error) {
        // Clicks the desktop reports then reach no notification; the focus rule still may.
    }
    try {
        defineWritable(navigator, 'setAppBadge', setAppBadge);
        defineWritable(navigator, 'clearAppBadge', clearAppBadge);
    } catch (error) {
        // The page keeps the web view's own badging, if any.
    }

    // Service-worker notifications are the engine's, and its own permission decides on them; in a
    // private window the engine refuses them whatever that permission says. One the page raised
    // then goes the page's own way, as a notification of this script, rather than being lost.
    function showRefusedThroughThePage() {
        const Registration = window.ServiceWorkerRegistration;
        const engineShow = Registration && Registration.prototype.showNotification;
        if (typeof engineShow !== 'function') {
            return;
        }
        const engineGranted = () => {
            try {
                return navigator.permissions.query({ name: 'notifications' })
                    .then((status) => status.state === 'granted', () => false);
            } catch (error) {
                return Promise.resolve(false);
            }
        };
        defineWritable(Registration.prototype, 'showNotification', function showNotification(title, options) {
            return engineShow.apply(this, arguments).catch((refusal) => engineGranted().then((granted) => {
                // A granted engine refused for a reason of its own (bad options): the page hears it.
                if (granted || !(refusal instanceof TypeError)) {
                    throw refusal;
                }
                return new Promise((resolve, reject) => {
                    const raised = new QuorNotification(title, options);
                    raised.addEventListener('show', () => resolve(undefined));
                    raised.addEventListener('error', () => reject(refusal));
                });
            }));
        });
    }

    try {
        showRefusedThroughThePage();
    } catch (error) {
        // The page keeps the engine's service-worker notifications as they are.
    }

    window.addEventListener('focus', handleWindowFocus);
    document.addEventListener('click', clearAutoBadge, true);
    document.addEventListener('keydown', clearAutoBadge, true);
})();
