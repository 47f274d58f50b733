// A system tray for the end-to-end tests, speaking the X11 tray protocol (XEmbed): it takes the
// tray selection of the default screen, docks every icon that asks into a slot of its own in the
// bottom-right corner of the screen, and writes one stdout line per event:
//   ready | docked WINDOW | undocked WINDOW (the icon's window id, decimal; undocked once the icon
//   window is destroyed)
// Xvfb sessions have no panel; with this running, the application's tray icon can be clicked with
// xdotool like any window.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

constexpr long k_request_dock = 0;
constexpr long k_embedded_notify = 0;
constexpr long k_xembed_version = 0;
constexpr int k_slot_size = 32;

Atom atom(Display* display, const std::string& name) {
    return XInternAtom(display, name.c_str(), False);
}

void send_client_message(Display* display, Window to, Window about, Atom type, long mask, long l0,
                         long l1, long l2, long l3, long l4) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = about;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, to, False, mask, &event);
}

}  // namespace

int main() {
    // The harness ends its programs with SIGTERM and takes any other end for a fault.
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "Cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const Atom selection = atom(display, "_NET_SYSTEM_TRAY_S" + std::to_string(screen));
    const Atom opcode = atom(display, "_NET_SYSTEM_TRAY_OPCODE");
    const Atom xembed = atom(display, "_XEMBED");

    const Window owner = XCreateSimpleWindow(display, root, -1, -1, 1, 1, 0, 0, 0);
    const long horizontal = 0;
    XChangeProperty(display, owner, atom(display, "_NET_SYSTEM_TRAY_ORIENTATION"), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&horizontal), 1);
    const long visual = static_cast<long>(XVisualIDFromVisual(DefaultVisual(display, screen)));
    XChangeProperty(display, owner, atom(display, "_NET_SYSTEM_TRAY_VISUAL"), XA_VISUALID, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&visual), 1);
    XSetSelectionOwner(display, selection, owner, CurrentTime);
    if (XGetSelectionOwner(display, selection) != owner) {
        std::fprintf(stderr, "Another tray owns the selection\n");
        return 1;
    }
    // Icons made before the tray wait for this announcement.
    send_client_message(display, root, root, atom(display, "MANAGER"), StructureNotifyMask,
                        CurrentTime, static_cast<long>(selection), static_cast<long>(owner), 0, 0);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);

    const int screen_width = DisplayWidth(display, screen);
    const int screen_height = DisplayHeight(display, screen);
    int docked = 0;
    std::map<Window, Window> slots;  // icon -> the slot it sits in
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify) {
            auto found = slots.find(event.xdestroywindow.window);
            if (found == slots.end()) continue;
            XDestroyWindow(display, found->second);
            slots.erase(found);
            std::printf("undocked %lu\n", event.xdestroywindow.window);
            std::fflush(stdout);
            continue;
        }
        if (event.type != ClientMessage || event.xclient.message_type != opcode ||
            event.xclient.data.l[1] != k_request_dock) {
            continue;
        }
        const auto icon = static_cast<Window>(event.xclient.data.l[2]);
        ++docked;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        const Window slot =
            XCreateWindow(display, root, screen_width - docked * k_slot_size,
                          screen_height - k_slot_size, k_slot_size, k_slot_size, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XSelectInput(display, slot, SubstructureNotifyMask);
        XMapRaised(display, slot);
        slots[icon] = slot;
        XReparentWindow(display, icon, slot, 0, 0);
        XResizeWindow(display, icon, k_slot_size, k_slot_size);
        send_client_message(display, icon, icon, xembed, NoEventMask, CurrentTime,
                            k_embedded_notify, 0, static_cast<long>(slot), k_xembed_version);
        XMapWindow(display, icon);
        XSync(display, False);
        std::printf("docked %lu\n", icon);
        std::fflush(stdout);
    }
}
