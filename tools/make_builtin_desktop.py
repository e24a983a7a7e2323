#!/usr/bin/env python3
"""Writes win16/simulated/builtin/desktop.json, the desktop built into Quarrow.

The session is described below in Python and its icons are drawn here, pixel by pixel,
as 32 x 32 pictures in the 16 colours of the VGA palette (plus a transparent mask
colour), written as PNG with nothing but the standard library. Edit this script, not
the JSON, and run it again:

    python3 tools/make_builtin_desktop.py

The JSON is laid out exactly as Quarrow's snapshot writer lays it out, so that reading
and writing the built-in desktop gives back the same bytes.
"""

import base64
import json
import pathlib
import struct
import zlib

# --- Icons -----------------------------------------------------------------------------

VGA = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
(BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER,
 GREY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE) = range(16)
CLEAR = 16  # the icon mask: shows what lies behind the icon
SIZE = 32


class Canvas:
    def __init__(self):
        self.pixels = [[CLEAR] * SIZE for _ in range(SIZE)]

    def dot(self, x, y, colour):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.pixels[y][x] = colour

    def fill(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, colour)

    def frame(self, x0, y0, x1, y1, colour):
        for x in range(x0, x1 + 1):
            self.dot(x, y0, colour)
            self.dot(x, y1, colour)
        for y in range(y0, y1 + 1):
            self.dot(x0, y, colour)
            self.dot(x1, y, colour)

    def box(self, x0, y0, x1, y1, inside, outline=BLACK):
        self.fill(x0, y0, x1, y1, inside)
        self.frame(x0, y0, x1, y1, outline)

    def line(self, x0, y0, x1, y1, colour):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        error = dx + dy
        while True:
            self.dot(x0, y0, colour)
            if (x0, y0) == (x1, y1):
                return
            twice = 2 * error
            if twice >= dy:
                error += dy
                x0 += sx
            if twice <= dx:
                error += dx
                y0 += sy

    def disc(self, cx, cy, radius, colour):
        for y in range(SIZE):
            for x in range(SIZE):
                if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
                    self.dot(x, y, colour)

    def stamp(self, x0, y0, rows, colours):
        for dy, row in enumerate(rows):
            for dx, mark in enumerate(row):
                if mark in colours:
                    self.dot(x0 + dx, y0 + dy, colours[mark])


# A 3 x 5 pixel font for the few characters the icons show.
GLYPHS = {
    "C": ["XXX", "X..", "X..", "X..", "XXX"],
    ":": [".", "X", ".", "X", "."],
    "\\": ["X..", "X..", ".X.", "..X", "..X"],
    ">": ["X..", ".X.", "..X", ".X.", "X.."],
    "_": ["...", "...", "...", "...", "XXX"],
    "0": ["XXX", "X.X", "X.X", "X.X", "XXX"],
    ".": [".", ".", ".", ".", "X"],
}


def write_text(canvas, x, y, text, colour):
    for character in text:
        rows = GLYPHS[character]
        canvas.stamp(x, y, rows, {"X": colour})
        x += len(rows[0]) + 1


def png(canvas):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 3, 0, 0, 0)  # 8-bit palette indices
    palette = b"".join(bytes(rgb) for rgb in VGA) + bytes(3)
    alpha = bytes([255] * 16 + [0])
    raw = b"".join(b"\x00" + bytes(row) for row in canvas.pixels)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", palette) +
            chunk(b"tRNS", alpha) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def program_manager_icon():
    c = Canvas()
    c.box(1, 3, 21, 19, WHITE)
    c.fill(2, 4, 20, 6, NAVY)
    c.box(9, 11, 30, 29, WHITE)
    c.fill(10, 12, 29, 14, NAVY)
    c.fill(27, 12, 28, 13, SILVER)
    for row, colours in enumerate([(RED, LIME, YELLOW), (AQUA, FUCHSIA, BLUE)]):
        for column, colour in enumerate(colours):
            x, y = 12 + column * 6, 17 + row * 6
            c.box(x, y, x + 3, y + 3, colour)
    return c


def notepad_icon():
    c = Canvas()
    c.box(6, 4, 26, 30, WHITE)
    c.fill(27, 5, 27, 30, GREY)
    c.fill(7, 31, 27, 31, GREY)
    for y in range(10, 29, 3):
        c.line(9, y, 24, y, BLUE)
    c.line(11, 6, 11, 29, RED)
    for x in range(8, 26, 3):
        c.fill(x, 2, x, 5, BLACK)
        c.dot(x + 1, 2, BLACK)
    return c


def calculator_icon():
    c = Canvas()
    c.box(5, 1, 26, 30, SILVER)
    c.fill(27, 2, 27, 30, GREY)
    c.box(8, 3, 23, 9, LIME)
    write_text(c, 17, 4, "0.", BLACK)
    keys = [(WHITE, WHITE, WHITE, RED), (WHITE, WHITE, WHITE, RED),
            (WHITE, WHITE, WHITE, RED), (WHITE, WHITE, YELLOW, BLUE)]
    for row, colours in enumerate(keys):
        for column, colour in enumerate(colours):
            x, y = 8 + column * 4, 12 + row * 4
            c.box(x, y, x + 3, y + 3, colour)
    c.box(8, 27, 23, 28, RED)
    return c


def file_cabinet_icon():
    c = Canvas()
    c.box(4, 8, 25, 30, SILVER)
    c.fill(26, 9, 26, 30, GREY)
    for top in (10, 17, 24):
        c.frame(6, top, 23, top + 5, GREY)
        c.fill(12, top + 2, 17, top + 3, BLACK)
    # a folder pulled out of the top drawer
    c.box(8, 2, 27, 9, YELLOW)
    c.box(8, 0, 14, 2, YELLOW)
    c.fill(9, 7, 26, 8, OLIVE)
    return c


def clock_icon():
    c = Canvas()
    c.disc(15.5, 15.5, 15, BLACK)
    c.disc(15.5, 15.5, 13, WHITE)
    for x, y in ((15, 3), (16, 3), (28, 15), (28, 16), (15, 28), (16, 28), (3, 15), (3, 16)):
        c.dot(x, y, BLACK)
    for x, y in ((22, 5), (26, 9), (26, 22), (22, 26), (9, 26), (5, 22), (5, 9), (9, 5)):
        c.dot(x, y, NAVY)
    c.line(15, 16, 9, 10, BLACK)
    c.line(16, 16, 10, 10, BLACK)
    c.line(15, 15, 22, 6, BLACK)
    c.line(16, 15, 23, 6, BLACK)
    c.line(16, 16, 22, 24, RED)
    c.fill(15, 15, 16, 16, MAROON)
    return c


def help_icon():
    c = Canvas()
    c.disc(15.5, 15.5, 15, NAVY)
    c.disc(15.5, 15.5, 13, YELLOW)
    c.stamp(9, 5, [
        "...XXXXXX...",
        "..XXXXXXXX..",
        ".XXX....XXX.",
        ".XXX....XXX.",
        "........XXX.",
        ".......XXX..",
        "......XXX...",
        ".....XXX....",
        ".....XXX....",
        ".....XXX....",
        "............",
        ".....XXX....",
        ".....XXX....",
        ".....XXX....",
    ], {"X": NAVY})
    return c


def terminal_icon():
    c = Canvas()
    c.box(2, 3, 29, 23, SILVER)
    c.box(5, 6, 26, 20, BLACK)
    write_text(c, 7, 8, "C:\\>_", LIME)
    write_text(c, 7, 14, "C:\\>", LIME)
    c.box(9, 24, 22, 26, GREY)
    c.box(4, 27, 27, 30, SILVER)
    c.fill(7, 28, 24, 28, GREY)
    return c


# --- The session -----------------------------------------------------------------------

MODULES = {
    "KERNEL": (0x0116, "C:\\WINDOWS\\SYSTEM\\KRNL386.EXE"),
    "USER": (0x0D26, "C:\\WINDOWS\\SYSTEM\\USER.EXE"),
    "PROGMAN": (0x1A46, "C:\\WINDOWS\\PROGMAN.EXE"),
    "WINFILE": (0x1F8E, "C:\\WINDOWS\\WINFILE.EXE"),
    "CLOCK": (0x25B6, "C:\\WINDOWS\\CLOCK.EXE"),
    "NOTEPAD": (0x2C1E, "C:\\WINDOWS\\NOTEPAD.EXE"),
    "CALC": (0x2E36, "C:\\WINDOWS\\CALC.EXE"),
    "WRITE": (0x3106, "C:\\WINDOWS\\WRITE.EXE"),
    "WINHELP": (0x33AE, "C:\\WINDOWS\\WINHELP.EXE"),
    "TERMINAL": (0x35C6, "C:\\WINDOWS\\TERMINAL.EXE"),
}
STALE_MODULE = 0x3C5E  # Cardfile's module, unloaded after a fault; its class stayed

ICONS = {
    "progman": (0x2A3E, program_manager_icon),
    "notepad": (0x2A56, notepad_icon),
    "calc": (0x2A6E, calculator_icon),
    "winfile": (0x2A86, file_cabinet_icon),
    "clock": (0x2A9E, clock_icon),
    "help": (0x2AB6, help_icon),
    "terminal": (0x2ACE, terminal_icon),
}
STALE_ICON = 0x2F56  # Write's class icon, destroyed by its owner


def swapped(text):
    """Bytes that read as `text` in an extra-data dump, which shows the high byte of each
    word first."""
    data = text.encode("cp1252")
    if len(data) % 2:
        data += b"\x00"
    return bytes(b for pair in zip(data[1::2], data[0::2]) for b in pair)


def module(name):
    return MODULES[name][0]


def icon(name):
    return ICONS[name][0]


# (name, module, icon, style, clsExtra, wndExtra, clsExtraBytes)
CLASSES = [
    ("#32768", module("USER"), 0, 0x2808, 0, 0, b""),
    ("#32770", module("USER"), 0, 0x0808, 0, 30, b""),
    ("#32772", module("USER"), 0, 0x0008, 0, 0, b""),
    ("Button", module("USER"), 0, 0x408B, 0, 2, b""),
    ("Edit", module("USER"), 0, 0x4088, 0, 6, b""),
    ("Static", module("USER"), 0, 0x4080, 0, 2, b""),
    ("ListBox", module("USER"), 0, 0x4088, 0, 0, b""),
    ("ScrollBar", module("USER"), 0, 0x4003, 0, 0, b""),
    ("MDIClient", module("USER"), 0, 0x0000, 0, 0, b""),
    # 40 bytes reserved, 36 given: the last two words read as zero
    ("Progman", module("PROGMAN"), icon("progman"), 0x0208, 40, 0,
     swapped("PROGMAN.INI") + b"\x00\x00" + b"\x0a\x0d" + b"\x00\x80" +
     bytes([0x03, 0x00, 0x1A, 0x2C, 0xFF, 0xFF, 0x7F, 0x00]) + swapped("GROUPS")
     + b"\x00\x00" + b"\xe9\x00"),
    ("PMGroup", module("PROGMAN"), icon("progman"), 0x000B, 0, 2, b""),
    ("WFS_Frame", module("WINFILE"), icon("winfile"), 0x1008, 0, 0, b""),
    ("WFS_Window", module("WINFILE"), 0, 0x000B, 0, 6, b""),
    ("WFS_Tree", module("WINFILE"), 0, 0x000C, 0, 0, b""),
    ("WFS_Dir", module("WINFILE"), 0, 0x800B, 0, 0, b""),
    ("WFS_Drives", module("WINFILE"), 0, 0x0408, 0, 200, b""),
    ("WFS_Search", module("WINFILE"), 0, 0x0003, 0, 0, b""),
    ("Clock", module("CLOCK"), icon("clock"), 0x3043, 0, 0, b""),
    ("Notepad", module("NOTEPAD"), icon("notepad"), 0x0003, 4, 2, b"ABD\x00"),
    ("SciCalc", module("CALC"), icon("calc"), 0x1023, 5, 0, swapped("CALC") + b"!"),
    ("MSWRITE_MENU", module("WRITE"), STALE_ICON, 0x0003, 0, 0, b""),
    ("MSWRITE_DOC", module("WRITE"), 0, 0x0008, 0, 0, b""),
    ("MS_WINHELP", module("WINHELP"), icon("help"), 0x0883, 0, 0, b""),
    ("MS_WINTOPIC", module("WINHELP"), 0, 0x0003, 0, 0, b""),
    ("Terminal", module("TERMINAL"), icon("terminal"), 0x0114, 128, 0,
     bytes(range(128))),
    ("Cardfile", STALE_MODULE, 0, 0x0009, 0, 0, b""),
]


def window(handle, class_name, title="", extra=b"", children=()):
    result = {"handle": handle, "class": class_name, "title": title}
    if extra:
        result["wndExtraBytes"] = extra.hex()
    if children:
        result["children"] = list(children)
    return result


class Heap:
    """Window handles as the window manager hands them out: even offsets into its heap,
    one window structure apart, in the order the windows were created."""

    def __init__(self, start, step=0x5C):
        self.next, self.step = start, step

    def __call__(self):
        handle = self.next
        self.next += self.step
        return handle


def program_manager():
    h = Heap(0x1A2C)
    frame, client = h(), h()
    groups = [window(h(), "PMGroup", name, bytes([number, 0]))
              for number, name in enumerate(["Main", "Accessories", "StartUp"], 1)]
    games_title = window(h(), "#32772", "Games")  # the icon title of a minimized group
    games = window(h(), "PMGroup", "Games", b"\x04\x00")
    return window(frame, "Progman", "Program Manager", children=[
        window(client, "MDIClient", children=groups + [games, games_title])])


def file_manager():
    h = Heap(0x2044)
    frame, client, directory = h(), h(), h()
    drives, tree, tree_list, tree_bar = h(), h(), h(), h()
    files, files_list, files_bar = h(), h(), h()
    search, search_list = h(), h()
    return window(frame, "WFS_Frame", "File Manager", children=[
        window(client, "MDIClient", children=[
            window(directory, "WFS_Window", "C:\\WINDOWS\\*.*", b"C:\\\x00\x0d\x0a", [
                window(drives, "WFS_Drives", extra=b"ACD" + b"\x00" * 5 + b"\x80\x81"),
                window(tree, "WFS_Tree", children=[
                    window(tree_list, "ListBox", children=[window(tree_bar, "ScrollBar")])]),
                window(files, "WFS_Dir", children=[
                    window(files_list, "ListBox", children=[window(files_bar, "ScrollBar")])]),
                window(0xA21C, "Static", "C: 12,345KB free"),
            ]),
            window(search, "WFS_Search", "Search Results: C:\\ORDERS\\#42\\*.*", children=[
                window(search_list, "ListBox")]),
        ])])


def clock():
    return window(0x28E4, "Clock", "Clock")


def notepad():
    return window(0x2C54, "Notepad", "Notepad - README.TXT", b"\x0a\x0d", [
        window(0x2CB0, "Edit", extra=b"\x0a\x0d\x00\x80" + swapped("OK"))])


def about_notepad():
    h = Heap(0x2D68)
    return window(h(), "#32770", "About Notepad", children=[
        window(h(), "Static"),
        window(h(), "Static", "Notepad"),
        window(h(), "Static", "Copyright \u00a9 1985\u20131992", b"\x01\x00"),
        window(h(), "Button", "OK"),
    ])


def calculator():
    h = Heap(0x2F30, 0x44)
    frame, display = h(), h()
    keys = ["MC", "MR", "MS", "M+", "7", "8", "9", "/", "sqrt", "4", "5", "6", "*", "%",
            "1", "2", "3", "-", "1/x", "0", "+/-", ".", "+", "=", "C", "CE", "Back"]
    return window(frame, "SciCalc", "Calculator", children=[
        window(display, "Static", "0.", b"\x30\x00")] + [
        window(h(), "Button", key, b"\x01\x00" if key == "=" else b"") for key in keys])


def write():
    return window(0x3720, "MSWRITE_MENU", "Write - LETTER.WRI", children=[
        window(0x377C, "MSWRITE_DOC")])


def help_window():
    h = Heap(0x3800)
    frame = h()
    buttons = [window(h(), "Button", text) for text in
               ["&Contents", "&Search", "&Back", "His&tory", "&Glossary"]]
    return window(frame, "MS_WINHELP", "Notepad Help", children=buttons + [
        window(h(), "#32770"),  # the search panel, an untitled dialog inside the window
        window(h(), "MS_WINTOPIC"),
    ])


def run_dialog():
    h = Heap(0x3E12)
    hint = ("Type the name of a program, folder or document, and Program Manager will "
            "open it for you. A program started here with Run Minimized set waits as an "
            "icon at the bottom of the screen.")
    return window(h(), "#32770", "Run", b"\x00" * 28 + b"\x0a\x0d", [
        window(h(), "Static", "&Command Line:"),
        window(h(), "Edit", "NOTEPAD.EXE README.TXT", b"WORD" + b"\x00\x00"),
        window(h(), "Button", "Run &Minimized", b"\x01\x00"),
        window(h(), "Button", "OK"),
        window(h(), "Button", "Cancel"),
        window(h(), "Button", "&Browse..."),
        window(h(), "Button", "&Help"),
        window(h(), "Static", hint),
    ])


def cardfile():
    return window(0x4A3A, "Cardfile", "Cardfile - PHONE.CRD")


def desktop():
    windows = [
        window(0x4F60, "#32768"),  # a popup menu, open over everything else
        about_notepad(),
        run_dialog(),
        notepad(),
        calculator(),
        file_manager(),
        window(0x5D1E, "WFS_Search", "Search Results: C:\\ORDERS\\#42\\*.*"),
        help_window(),
        write(),
        cardfile(),
        clock(),
        window(0x7FFE, "Edit"),  # an edit control left at the top level
        window(0x63B2, "#32772"),  # the icon title of the minimized Terminal
        window(0x9C4E, "Terminal", "Terminal - (Untitled)"),
        program_manager(),
    ]
    return {
        "format": "quarrow-snapshot",
        "version": 1,
        "modules": [{"handle": h, "file": f} for h, f in MODULES.values()],
        "icons": [{"handle": h, "png": base64.b64encode(png(draw())).decode("ascii")}
                  for h, draw in ICONS.values()],
        "classes": [{"name": name, "module": mod, "icon": ico, "style": style,
                     "clsExtra": cls_extra, "wndExtra": wnd_extra,
                     **({"clsExtraBytes": data.hex()} if data else {})}
                    for name, mod, ico, style, cls_extra, wnd_extra, data in CLASSES],
        "windows": windows,
    }


def main():
    target = pathlib.Path(__file__).resolve().parent.parent / "win16/simulated/builtin/desktop.json"
    target.parent.mkdir(parents=True, exist_ok=True)
    text = json.dumps(desktop(), indent=2, ensure_ascii=False) + "\n"
    target.write_text(text, encoding="utf-8")
    print(f"wrote {target}")


if __name__ == "__main__":
    main()
