"""Finds a control of the running Quenmar Updater over AT-SPI, as a screen reader does.

    accessible.py press PATH   presses the control (its first action)
    accessible.py find PATH    only checks that it is there

PATH is a list of accessible names separated by "/": the last names the control,
the ones before name accessibles it lies inside, in that order (e.g.
"Firmware/UPDATE"). Only what is on screen counts, and for "press" only what can
be pressed. Exits 0 when found (and pressed), 1 when not.
"""

import sys

import pyatspi

APPLICATION = "Quenmar Updater"


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def pressable(node):
    try:
        return node.queryAction().nActions > 0
    except NotImplementedError:
        return False


def find(node, names, wanted):
    """The first showing node under node whose name is names[-1], inside nodes
    named names[:-1] in order, that wanted accepts."""
    for child in node:
        if child is None or not showing(child):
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


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("press", "find"):
        sys.stderr.write(__doc__)
        return 2
    command, path = sys.argv[1], sys.argv[2]
    names = path.split("/")
    wanted = pressable if command == "press" else (lambda node: True)
    for application in pyatspi.Registry.getDesktop(0):
        if application is None or application.name != APPLICATION:
            continue
        control = find(application, names, wanted)
        if control is None:
            continue
        if command == "press":
            control.queryAction().doAction(0)
        return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
