#!/usr/bin/env python3
# What a user might write instead of `quarrow --diff`: both recordings loaded with json.load,
# windows compared by their path (class and number among the siblings of that class), a
# line for each window added, removed or retitled; exit status 1 when they differ.
import json, sys

def paths(windows, parent, out):
    seen = {}
    for window in windows:
        key = window["class"].upper()
        number = seen.get(key, 0)
        seen[key] = number + 1
        path = "%s/%s[%d]" % (parent, window["class"], number)
        out[path] = window.get("title", "")
        paths(window.get("children", []), path, out)
    return out

def load(name):
    with open(name, encoding="utf-8") as file:
        return paths(json.load(file).get("windows", []), "", {})

old, new = load(sys.argv[1]), load(sys.argv[2])
lines = []
for path, title in new.items():
    if path not in old:
        lines.append('added %s "%s"' % (path, title))
    elif old[path] != title:
        lines.append('changed %s: title "%s" -> "%s"' % (path, old[path], title))
lines.extend('removed %s "%s"' % (path, title) for path, title in old.items() if path not in new)
sys.stdout.write("".join(line + "\n" for line in lines))
sys.exit(1 if lines else 0)
