"""Finds a control of the running Quenmar Updater over AT-SPI, as a screen reader does.

    accessible.py press PATH   presses the control (its first action)
    accessible.py double PATH  presses the control twice, 0.3 s apart, as a
                               hurried user does: the second press goes to the
                               same control, whatever it reads by then
    accessible.py find PATH    only checks that it is there
    accessible.py where PATH   prints where it is on the screen: "X Y WIDTH HEIGHT"
    accessible.py choose PATH ITEM
                               picks ITEM in the drop-down list at PATH as a
                               keyboard user does: opens it, goes to the item, Return
    accessible.py dismiss PATH     presses Escape, as a keyboard user leaves the
                               dialog that shows PATH
    accessible.py key PATH KEY gives the control at PATH the focus, then presses
                               KEY on the keyboard (Return or KP_Enter)
    accessible.py type PATH TEXT
                               replaces the text of the field at PATH with TEXT
    accessible.py listen       counts the events that reach a screen reader, by
                               type, as it listens to every object: prints
                               "listening" once it does; then a line "report" on
                               standard input prints the counts since the last
                               report (a line "COUNT TYPE" each, then "end"); the
                               end of standard input ends it

PATH is a list of accessible names separated by "/": the last names the control,
the ones before name accessibles it lies inside, in that order (e.g.
"Firmware/UPDATE"). Only what is on screen counts, and for "press" only what can
be pressed, for "type" only what can be edited. Exits 0 when found (and pressed,
chosen or typed into), 1 when not. A press that was sent counts as pressed even
when the program does not answer it (it may be busy, or end on it): pressing
again could undo it.

Its waits are scaled by QUENMAR_TEST_TIME_SCALE, as the tests' own.
"""

import collections
import os
import sys
import time

import pyatspi
from gi.repository import GLib

APPLICATION = "Quenmar Updater"


def time_scale():
    try:
        value = float(os.environ.get("QUENMAR_TEST_TIME_SCALE", "1"))
    except ValueError:
        return 1.0
    return value if 1.0 <= value <= 1000.0 else 1.0


SCALE = time_scale()


def until(condition, seconds):
    """Checks condition until it holds (True) or the scaled time has passed (False)."""
    end = time.monotonic() + seconds * SCALE
    while not condition():
        if time.monotonic() >= end:
            return False
        time.sleep(0.05)
    return True


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def pressable(node):
    try:
        return node.queryAction().nActions > 0
    except NotImplementedError:
        return False


def editable(node):
    try:
        node.queryEditableText()
        return True
    except NotImplementedError:
        return False


def readable(child):
    """Whether child is there and showing; a node that goes while it is asked
    about (a page rebuilt meanwhile) is not."""
    try:
        return child is not None and showing(child)
    except GLib.Error:
        return False


def find(node, names, wanted):
    """The first showing node under node whose name is names[-1], inside nodes
    named names[:-1] in order, that wanted accepts."""
    for child in node:
        if not readable(child):
            continue
        rest = names
        if child.name == names[0]:
            if len(names) == 1 and wanted(child):
                return child
            rest = names[1:] if len(names) > 1 else names
        found = find(child, rest, wanted)
        if found is not None:
            return found
    return None


def key(symbol):
    pyatspi.Registry.generateKeyboardEvent(symbol, None, pyatspi.KEY_SYM)


KEYS = {"Return": 0xFF0D, "KP_Enter": 0xFF8D}


def press_key(control, name):
    """Moves the focus to control and, once it has it, presses the key named name."""
    if name not in KEYS or not control.queryComponent().grabFocus():
        return False
    if not until(lambda: control.getState().contains(pyatspi.STATE_FOCUSED), 10):
        return False
    key(KEYS[name])
    return True


def choose(box, item):
    """Opens the drop-down list box and, once it shows, moves from its first entry
    down to item; False when the list has no such entry or the box does not take it."""
    lists = list(box)
    entries = [entry.name for list_ in lists for entry in list_]
    if item not in entries:
        return False
    box.queryAction().doAction(0)
    if not until(lambda: any(readable(list_) for list_ in lists), 10):
        return False
    key(0xFF50)  # Home
    for _ in range(entries.index(item)):
        key(0xFF54)  # Down
    key(0xFF0D)  # Return
    return until(lambda: box.name == item, 10)


def listen():

    counts = collections.Counter()

    def heard(event):
        counts[str(event.type)] += 1

    def command(channel, condition):
        line = sys.stdin.readline()
        if not line:
            pyatspi.Registry.stop()
            return False
        if line.strip() == "report":
            for type_, count in sorted(counts.items()):
                print(count, type_)
            print("end", flush=True)
            counts.clear()
        return True

    pyatspi.Registry.registerEventListener(heard, "object:", "window:", "focus:")
    GLib.io_add_watch(sys.stdin, GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, command)
    print("listening", flush=True)
    pyatspi.Registry.start()
    return 0


def main():
    if sys.argv[1:] == ["listen"]:
        return listen()
    arguments = {"press": 3, "double": 3, "find": 3, "where": 3, "choose": 4, "type": 4, "dismiss": 3, "key": 4}
    if len(sys.argv) < 2 or arguments.get(sys.argv[1]) != len(sys.argv):
        sys.stderr.write(__doc__)
        return 2
    # A busy program (a sanitizer build on a loaded machine) may take seconds to answer
    # one question; the library's own limit is under a second.
    pyatspi.setTimeout(int(10000 * SCALE), int(30000 * SCALE))
    command, path = sys.argv[1], sys.argv[2]
    names = path.split("/")
    wanted = {
        "press": pressable,
        "double": pressable,
        "find": lambda node: True,
        "where": lambda node: True,
        "choose": lambda node: node.getRole() == pyatspi.ROLE_COMBO_BOX,
        "type": editable,
        "dismiss": lambda node: True,
        "key": pressable,
    }[command]
    for application in pyatspi.Registry.getDesktop(0):
        if application is None or application.name != APPLICATION:
            continue
        control = find(application, names, wanted)
        if control is None:
            continue
        if command in ("press", "double"):
            for press in range(2 if command == "double" else 1):
                if press:
                    time.sleep(0.3)  # the user's pause, not a wait for the program
                try:
                    control.queryAction().doAction(0)
                except GLib.Error:
                    pass  # sent, unanswered
        if command == "where":
            box = control.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            print(box.x, box.y, box.width, box.height)
        if command == "choose" and not choose(control, sys.argv[3]):
            return 1
        if command == "dismiss":
            key(0xFF1B)  # Escape
        if command == "key" and not press_key(control, sys.argv[3]):
            return 1
        if command == "type" and not control.queryEditableText().setTextContents(sys.argv[3]):
            return 1
        return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
