#!/usr/bin/env python3
# What a user might write instead of `quarrow --list`: the same lines, from json.load.
import json, sys

ESCAPES = {c: "\\x%02X" % c for c in [*range(0x20), 0x7F, *range(0x80, 0xA0)]}
ESCAPES.update({0x5C: "\\\\", 0x09: "\\t", 0x0A: "\\n", 0x0D: "\\r"})

def entry(window, hidden):
    title = window.get("title", "")[:127]
    if title:
        text = title
    elif any(mark in window["class"] for mark in hidden):
        return None
    else:
        text = "{ ClassName: " + window["class"][:127] + " }"
    text = text.translate(ESCAPES)
    return "\\x20" + text[1:] if text.startswith(" ") else text

def descendants(window):
    for child in window.get("children", []):
        yield child
        yield from descendants(child)

lines = []
for window in json.load(open(sys.argv[1], encoding="utf-8")).get("windows", []):
    text = entry(window, ("#32", "#42"))
    if text is not None:
        lines.append("%s\t%d" % (text, window["handle"]))
        for child in descendants(window):
            text = entry(child, ("#32",))
            if text is not None:
                lines.append("  %s\t%d" % (text, child["handle"]))
sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("utf-8") if lines else b"")
