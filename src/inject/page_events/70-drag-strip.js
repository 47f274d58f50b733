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
    strip.addEventListener('touchstart', startWindowDrag);
    strip.addEventListener('mousedown', (event) => {
        // No focus change or text selection under the strip, whichever button is pressed.
        event.preventDefault();
        // The second press of a double click must not start a drag, or the dblclick never arrives.
        if (event.buttons === 1 && event.detail !== 2) {
            startWindowDrag();
        }
    });
    strip.addEventListener('dblclick', () => toggleNativeFullscreen(currentWindow));
}
