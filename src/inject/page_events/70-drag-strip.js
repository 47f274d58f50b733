// The drag strip: a window without its own title bar gets a transparent band across the top of the
// page by which the user moves the window and toggles full screen with a double click.

// True when the window has no title bar of its own. Read by site_styles as well.
function hasImmersiveHeader(config) {
    const options = config ?? window.quorConfig ?? {};
    if (isMacDesktop()) {
        return options.hide_title_bar === true;
    }
    return options.hide_window_decorations === true;
}

// Set-up step of page_events at DOMContentLoaded. A page that brings its own "quor-top-dom" gets
// the listeners on that element, immersive header or not.
function setUpDragStrip(currentWindow) {
    let strip = document.getElementById('quor-top-dom');
    if (!strip && document.body && hasImmersiveHeader()) {
        strip = document.createElement('div');
        strip.id = 'quor-top-dom';
        document.body.appendChild(strip);
    }
    if (!strip) {
        return;
    }

    const startWindowDrag = () => {
        if (!currentWindow || typeof currentWindow.startDragging !== 'function') {
            return;
        }
        // Called while the button is still down: the window manager takes the drag from this press.
        const request = currentWindow.startDragging();
        if (request && typeof request.catch === 'function') {
            request.catch(() => {});
        }
    };
    // The strip lies over the top of the page, where sites keep their menu bars, toolbars and
    // headers. Over a control it lets the pointer through, so the press, the hover and the cursor
    // are the control's own; elsewhere it drags.
    const passOverControls = (event) => {
        const overControl = isControlUnderStrip(strip, event.clientX, event.clientY);
        strip.style.pointerEvents = overControl ? 'none' : '';
        return overControl;
    };
    document.addEventListener('mousemove', function followPointerOverStrip(event) {
        // Nothing to decide while the pointer is neither on the strip nor let through it.
        if (event.target === strip || strip.style.pointerEvents === 'none') {
            passOverControls(event);
        }
    }, { capture: true, passive: true });
    strip.addEventListener('touchstart', (event) => {
        const touch = event.touches && event.touches[0];
        if (touch && passOverControls(touch)) {
            return;
        }
        startWindowDrag();
    });
    strip.addEventListener('mousedown', (event) => {
        // A press that came without a move over a control (the page put it there under a still
        // pointer): no drag, and from now on the strip lets the control have its presses.
        if (passOverControls(event)) {
            return;
        }
        // No focus change or text selection under the strip, whichever button is pressed.
        event.preventDefault();
        // The second press of a double click must not start a drag, or the dblclick never arrives.
        if (event.buttons === 1 && event.detail !== 2) {
            startWindowDrag();
        }
    });
    strip.addEventListener('dblclick', () => toggleNativeFullscreen(currentWindow));
}

const CONTROL_TAGS = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY', 'OPTION']);
const CONTROL_ROLES = new Set([
    'button', 'link', 'menuitem', 'menuitemcheckbox', 'menuitemradio', 'tab', 'checkbox', 'radio',
    'switch', 'option', 'combobox', 'textbox', 'searchbox', 'slider', 'spinbutton', 'treeitem',
]);

// What a page made clickable. A box that covers most of the view is a page's container (an app
// root with tabindex="0", a body with a pointer cursor), not a control.
function isControlElement(element) {
    if (CONTROL_TAGS.has(element.tagName) && (element.tagName !== 'A' || element.hasAttribute('href'))) {
        return true;
    }
    const role = (element.getAttribute('role') || '').trim().toLowerCase();
    return CONTROL_ROLES.has(role) || element.isContentEditable || element.hasAttribute('onclick') ||
        (element.hasAttribute('tabindex') && element.tabIndex >= 0);
}

function coversView(element) {
    const box = element.getBoundingClientRect();
    return box.width >= window.innerWidth * 0.9 && box.height >= window.innerHeight * 0.5;
}

function isControlUnderStrip(strip, x, y) {
    if (typeof document.elementsFromPoint !== 'function' || !Number.isFinite(x) || !Number.isFinite(y)) {
        return false;
    }
    const stripBox = strip.getBoundingClientRect();
    if (y < stripBox.top || y >= stripBox.bottom || x < stripBox.left || x >= stripBox.right) {
        return false;
    }
    const hit = document.elementsFromPoint(x, y).find((element) => element !== strip && !strip.contains(element));
    if (!hit || hit === document.documentElement || hit === document.body) {
        return false;
    }
    if (getComputedStyle(hit).cursor === 'pointer' && !coversView(hit)) {
        return true;
    }
    for (let element = hit; element && element !== document.body; element = element.parentElement) {
        if (isControlElement(element) && !coversView(element)) {
            return true;
        }
    }
    return false;
}
