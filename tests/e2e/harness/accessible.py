'''Reads and works an application's widgets through the accessibility bus (AT-SPI), as assistive
technology does.

    accessible.py PID NAME            prints the named object's descendants that have a name, as
                                      JSON [{"role", "name", "description", "showing",
                                      "focused", "extents"}] (extents: [x, y, width, height] on
                                      the screen), or null
                                      when the application shows no such object
    accessible.py PID NAME --click CHILD
                                      clicks the descendant named CHILD of the named object
    accessible.py PID --choose ITEM   chooses the item named ITEM of the menu the application
                                      shows (a context menu, say); fails when none shows it
'''
import json
import sys

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi, GLib  # noqa: E402


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def first_match(node, matches, depth=0):
    """The first node, depth first, for which `matches` holds."""
    if node is None or depth > 40:
        return None
    if matches(node):
        return node
    for i in range(node.get_child_count()):
        found = first_match(node.get_child_at_index(i), matches, depth + 1)
        if found is not None:
            return found
    return None


def find(node, name):
    return first_match(node, lambda candidate: candidate.get_name() == name)


def named_descendants(node, depth=0):
    found = []
    if depth > 40:
        return found
    try:
        count = node.get_child_count()
    except GLib.Error as error:
        if vanished(error):
            return found
        raise
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
            if child is None:
                continue
            if child.get_name():
                box = child.get_extents(Atspi.CoordType.SCREEN)
                found.append({
                    'role': child.get_role_name(),
                    'name': child.get_name(),
                    'description': child.get_description(),
                    'showing': child.get_state_set().contains(Atspi.StateType.SHOWING),
                    'focused': child.get_state_set().contains(Atspi.StateType.FOCUSED),
                    'extents': [box.x, box.y, box.width, box.height],
                })
        except GLib.Error as error:
            # The display rebuilds its rows as downloads move on: a row that went while the tree
            # was read is no longer on screen, so it is left out rather than failing the read.
            if vanished(error):
                continue
            raise
        found.extend(named_descendants(child, depth + 1))
    return found


def vanished(error):
    return 'does not exist' in error.message


def shown_menu_item(node, name):
    return first_match(node, lambda candidate: candidate.get_role() == Atspi.Role.MENU_ITEM
                       and candidate.get_name() == name
                       and candidate.get_state_set().contains(Atspi.StateType.SHOWING))


def choose(app, name):
    item = shown_menu_item(app, name) if app is not None else None
    if item is None:
        sys.exit(f'no menu shows {name}')
    action = item.get_action_iface()
    if action is None or not action.do_action(0):
        sys.exit(f'{name} cannot be chosen')
    print('chosen')


def main():
    pid, name = int(sys.argv[1]), sys.argv[2]
    app = application(pid)
    if name == '--choose':
        choose(app, sys.argv[3])
        return
    target = find(app, name) if app is not None else None
    if len(sys.argv) > 4 and sys.argv[3] == '--click':
        child = find(target, sys.argv[4]) if target is not None else None
        if child is None:
            sys.exit(f'no {sys.argv[4]} in {name}')
        action = child.get_action_iface()
        if action is None or not action.do_action(0):
            sys.exit(f'{sys.argv[4]} cannot be clicked')
        print('clicked')
        return
    if target is None or not target.get_state_set().contains(Atspi.StateType.SHOWING):
        print('null')
        return
    print(json.dumps(named_descendants(target)))


if __name__ == '__main__':
    main()
