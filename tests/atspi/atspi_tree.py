#!/usr/bin/python3
# The accessibility tree as python3-pyatspi reads it, one object a line: the application's
# windows and every object below them, indented two spaces a level, as "role<TAB>name".
# With a process number, only that application's; with --names, "name<TAB>role" lines only
# (the benchmark's plain walk).
import sys

import pyatspi


def walk(accessible, depth, out):
    name = accessible.name or ""
    out.append("  " * depth + accessible.getRoleName() + "\t" + name.replace("\n", " "))
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)


def main():
    wanted = int(sys.argv[1]) if len(sys.argv) > 1 else None
    desktop = pyatspi.Registry.getDesktop(0)
    out = []
    for app in desktop:
        if app is None:
            continue
        if wanted is not None and app.get_process_id() != wanted:
            continue
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            if window is not None:
                walk(window, 0, out)
    sys.stdout.write("".join(line + "\n" for line in out))


main()
