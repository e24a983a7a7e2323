// An X client of the tests' own, through XCB: it makes windows whose titles, classes, icons,
// processes and hierarchy the tests know, prints their ids, and then destroys windows when
// told to on standard input.
//
//   quarrow_x11_client            the scene below; one line "NAME 0xID" per window, then
//                                 "ready" (under a window manager, once it manages them all)
//   quarrow_x11_client --odd      windows with odd facts instead: a 1 MiB title, hints of the
//                                 wrong length, properties of every kind, an override-redirect
//                                 popup and a client never mapped
//   quarrow_x11_client --bulk A,B,C...
//                                 A titled and classed top-level windows, each with B
//                                 children, each of those with C, and so on (the
//                                 benchmarks' windows); then "ready"
//
// Commands, one per line: "destroy NAME" (answers "destroyed NAME"), "unmap NAME" (answers
// "unmapped NAME"; no window manager makes this client's windows iconic), "make NAME|PARENT|TITLE"
// (a titled window inside the window PARENT names, or a top-level one when PARENT is empty;
// "|INSTANCE,CLASS" after the title sets WM_CLASS too; answers "made NAME 0xID"), "churn" (makes
// and destroys windows in a loop until the next line comes; answers "churning", then "stopped"),
// "burst N" (N titled top-level windows "Burst 0"... made and mapped as fast as the server takes
// them; answers "burst N"), "unburst" (destroys them; answers "unburst N"), "quit". The windows go
// when the client ends, as every client's do.

#include "BulkWindows.h"

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Shared by the functions below and set once in main before any of them runs. The screen points
// into the connection's own setup data, so it is valid only until xcb_disconnect.
xcb_connection_t* connection = nullptr;
xcb_screen_t* screen = nullptr;

// Looks up the server's number for a name, creating it when it is new (the 0 is "only if exists").
// Each call waits for a reply, and a failure ends the client, so callers need not check the
// result.
xcb_atom_t atom(const std::string& name) {
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr) {
        std::fprintf(stderr, "quarrow_x11_client: cannot intern %s\n", name.c_str());
        std::exit(1);
    }
    const xcb_atom_t value = reply->atom;
    std::free(reply);
    return value;
}

// The server handles one client's requests in order, so a reply to this harmless question means
// that everything sent before it has been carried out. Answers to the test are printed only after
// such a wait. The reply itself is not used, and free accepts a null one.
void syncWithServer() {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// What make needs to know of one window. A text or icon left unset means that the property is not
// written at all, which differs from an empty one. The plans are filled with designated
// initializers, which must follow the order of the fields here.
struct Plan {
    std::string name;
    std::string parent; // empty: a child of the root
    std::optional<std::string> netWmName;
    std::optional<std::string> wmName;
    // Names the type atom under which wmName is stored; the bytes are stored as given, so they
    // must already be in that encoding.
    std::string wmNameType = "STRING";
    std::optional<std::string> wmClass; // instance NUL class NUL, as given
    std::optional<std::vector<std::uint32_t>> icon;
    bool deleteProtocol = false;
    bool saveUnder = false;
    bool inputOnly = false;
    bool identifyProcess = false; // _NET_WM_PID and WM_CLIENT_MACHINE
    std::uint32_t bitGravity = XCB_GRAVITY_BIT_FORGET;
    // Inside the parent; top-level windows are laid out in rows instead, each on its own.
    std::int16_t x = 10;
    std::int16_t y = 10;
    std::uint16_t width = 120;
    std::uint16_t height = 80;
};

// One image in the layout of _NET_WM_ICON: width, height, then the pixels row by row as
// 0xAARRGGBB. A 16 x 16 icon thus takes 2 + 256 values.
std::vector<std::uint32_t> solidIcon(std::uint32_t width, std::uint32_t height,
                                     std::uint32_t argb) {
    std::vector<std::uint32_t> icon{width, height};
    icon.insert(icon.end(), std::size_t{width} * height, argb);
    return icon;
}

// _NET_WM_ICON holds several sizes simply one after another, each with its own width and height in
// front.
std::vector<std::uint32_t> concat(std::vector<std::vector<std::uint32_t>> parts) {
    std::vector<std::uint32_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// The windows in the order they are made. A parent must come before its children, since main looks
// up its id by name while it goes through the list.
std::vector<Plan> scene() {
    const std::string latin1{"Caf\xE9 cr\xE8me"};
    // Only the old WM_NAME, in Latin-1 bytes that are not valid UTF-8. The explicit length of the
    // class text keeps its embedded NULs: 5 + 1 + 11 + 1 = 18; without it the string would stop
    // after "latin".
    std::vector<Plan> plans;
    // Made bottom-most first: each one made later is stacked above the ones before.
    plans.push_back({.name = "latin",
                     .wmName = latin1,
                     .wmClass = std::string("latin\0Latin1Class\0", 18),
                     .deleteProtocol = true,
                     .saveUnder = true,
                     .identifyProcess = true,
                     .bitGravity = XCB_GRAVITY_NORTH_WEST});
    // Both titles are set and differ, so it shows which one a reader took. Likewise each icon size
    // has its own colour: 16 red, 32 green, 64 blue.
    plans.push_back({.name = "greek",
                     .netWmName = "Καλημέρα κόσμε",
                     .wmName = "greek fallback",
                     .wmClass = std::string("greek\0GreekClass\0", 17),
                     .icon = concat({solidIcon(16, 16, 0xFFFF0000), solidIcon(32, 32, 0xFF00FF00),
                                     solidIcon(64, 64, 0xFF0000FF)})});
    plans.push_back({.name = "cjk",
                     .netWmName = "漢字のウィンドウ",
                     .wmClass = std::string("cjk\0CjkClass\0", 13),
                     .icon = solidIcon(48, 48, 0xFF0000FF),
                     .deleteProtocol = true});
    // The icon announces 64 x 64, which is 4096 pixels, but only three follow: a reader has to
    // check the size against the length of the property.
    plans.push_back({.name = "emoji",
                     .netWmName = "Rocket 🚀 launch",
                     .wmClass = std::string("emoji\0EmojiClass\0", 17),
                     .icon = std::vector<std::uint32_t>{64, 64, 1, 2, 3}});
    // 100 characters but 200 bytes, as each Ω takes two in UTF-8; a limit counted in bytes cuts
    // elsewhere than one counted in characters.
    plans.push_back({.name = "long", .netWmName = repeat("Ω", 100)});
    // Compound text switches its encoding by escape sequences: ESC - A selects the Latin-1 right
    // half for the ü and ß, ESC % G goes over to UTF-8 for the check mark, and ESC % @ returns.
    plans.push_back({.name = "compound",
                     .wmName = "\x1B-AGr\xFC\xDF Gott \x1B%G✓\x1B%@",
                     .wmNameType = "COMPOUND_TEXT"});
    // No title, class or process: none of the optional properties is written.
    plans.push_back({.name = "untitled"});
    plans.push_back({.name = "parent", .netWmName = "Parent", .identifyProcess = true});
    plans.push_back({.name = "child A",
                     .parent = "parent",
                     .netWmName = "Child A",
                     .x = 5,
                     .y = 5,
                     .width = 70,
                     .height = 50});
    plans.push_back({.name = "child B",
                     .parent = "parent",
                     .netWmName = "Child B",
                     .x = 80,
                     .y = 5,
                     .width = 35,
                     .height = 30});
    plans.push_back({.name = "input only",
                     .parent = "parent",
                     .inputOnly = true,
                     .x = 80,
                     .y = 40,
                     .width = 35,
                     .height = 30});
    plans.push_back({.name = "grandchild A1",
                     .parent = "child A",
                     .netWmName = "Grandchild A1",
                     .x = 2,
                     .y = 2,
                     .width = 30,
                     .height = 20});
    plans.push_back({.name = "grandchild A2",
                     .parent = "child A",
                     .wmClass = std::string("a2\0GrandchildClass\0", 20),
                     .x = 36,
                     .y = 2,
                     .width = 30,
                     .height = 20});
    plans.push_back({.name = "doomed", .netWmName = "Doomed window"});
    return plans;
}

// The count is in units of the format, not in bytes: characters for 8, whole 32-bit values for 32.
void setProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
                 std::size_t count, const void* data) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, format,
                        static_cast<std::uint32_t>(count), data);
}

// The length comes from the string's size, so NULs inside a WM_CLASS text are kept and no
// terminator is added.
void setText(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const std::string& text) {
    setProperty(window, property, type, 8, text.size(), text.data());
}

std::string hostName() {
    std::array<char, 256> name{};
    // The last byte stays zero, so the name is terminated even when it fills the buffer.
    gethostname(name.data(), name.size() - 1);
    return name.data();
}

// Creates the window, gives it the plan's properties and maps it. It does not wait for the server
// at the end: the callers do that with syncWithServer. The index counts only for children of the
// root, which ignore the plan's x and y.
xcb_window_t make(const Plan& plan, xcb_window_t parent, int topLevelIndex) {
    const xcb_window_t window = xcb_generate_id(connection);
    const bool inputOnly = plan.inputOnly;
    // An input-only window has nothing to draw: the server refuses one with a background, a border
    // or a depth other than 0, so all of these are left out below.
    const std::uint32_t mask =
        inputOnly ? 0 : XCB_CW_BACK_PIXEL | XCB_CW_BIT_GRAVITY | XCB_CW_SAVE_UNDER;
    // The values must stand in the order of their bits in the mask: background pixel, bit gravity,
    // save under.
    const std::array<std::uint32_t, 3> values{screen->white_pixel, plan.bitGravity,
                                              plan.saveUnder ? 1U : 0U};
    const bool topLevel = parent == screen->root;
    // Rows of six, 150 apart across and 110 down, so that windows of the default 120 x 80 do not
    // overlap. Index 8 is column 2 of row 1: x = 10 + 300 = 310, y = 10 + 110 = 120.
    const auto x = static_cast<std::int16_t>(topLevel ? 10 + 150 * (topLevelIndex % 6) : plan.x);
    const auto y = static_cast<std::int16_t>(topLevel ? 10 + 110 * (topLevelIndex / 6) : plan.y);
    xcb_create_window(connection, inputOnly ? 0 : XCB_COPY_FROM_PARENT, window, parent, x, y,
                      plan.width, plan.height, inputOnly ? 0 : 1,
                      inputOnly ? XCB_WINDOW_CLASS_INPUT_ONLY : XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, mask, inputOnly ? nullptr : values.data());
    if (plan.netWmName) {
        setText(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), *plan.netWmName);
    }
    if (plan.wmName) {
        const xcb_atom_t type =
            plan.wmNameType == "STRING" ? xcb_atom_t{XCB_ATOM_STRING} : atom(plan.wmNameType);
        setText(window, XCB_ATOM_WM_NAME, type, *plan.wmName);
    }
    if (plan.wmClass) {
        setText(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, *plan.wmClass);
    }
    if (plan.icon) {
        setProperty(window, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 32, plan.icon->size(),
                    plan.icon->data());
    }
    if (plan.deleteProtocol) {
        const xcb_atom_t protocols = atom("WM_DELETE_WINDOW");
        setProperty(window, atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1, &protocols);
    }
    // A process id means something only on its own machine, so the host's name goes with it.
    if (plan.identifyProcess) {
        const auto pid = static_cast<std::uint32_t>(getpid());
        setProperty(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        setText(window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, hostName());
    }
    // Mapped last, so that a window manager finds the properties in place when it is asked to show
    // the window.
    xcb_map_window(connection, window);
    return window;
}

void setAtoms(xcb_window_t window, const std::string& property,
              const std::vector<std::string>& names) {
    std::vector<xcb_atom_t> atoms;
    for (const std::string& name : names) {
        atoms.push_back(atom(name));
    }
    setProperty(window, atom(property), XCB_ATOM_ATOM, 32, atoms.size(), atoms.data());
}

// The windows of --odd, by name; those a window manager takes in are in `managedOnes`.
std::map<std::string, xcb_window_t> oddScene(std::vector<xcb_window_t>& managedOnes) {
    std::map<std::string, xcb_window_t> windows;
    // A title of 1 MiB, set in parts as a client with a small request size would.
    const xcb_window_t huge = make({.name = "huge title"}, screen->root, 0);
    const std::string part(1 << 16, 'x');
    for (int i = 0; i < 16; ++i) {
        xcb_change_property(connection, i == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND, huge,
                            XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(part.size()), part.data());
    }
    windows["huge title"] = huge;
    managedOnes.push_back(huge);
    // Hints three values long, where WM_HINTS has nine; and the other kinds of property.
    const xcb_window_t odd = make(
        {.name = "odd hints", .netWmName = "Odd hints", .identifyProcess = true}, screen->root, 1);
    const std::array<std::uint32_t, 3> shortHints{1, 1, 1};
    setProperty(odd, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, shortHints.size(),
                shortHints.data());
    setProperty(odd, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &huge);
    setAtoms(odd, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DIALOG"});
    setAtoms(odd, "_NET_WM_STATE", {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY"});
    const std::array<std::uint16_t, 3> shorts{1, 0xBEEF, 3};
    setProperty(odd, atom("QUARROW_ODD"), atom("QUARROW_ODD_TYPE"), 16, shorts.size(),
                shorts.data());
    const std::int32_t negative = -5;
    setProperty(odd, atom("QUARROW_INTEGER"), XCB_ATOM_INTEGER, 32, 1, &negative);
    windows["odd hints"] = odd;
    managedOnes.push_back(odd);
    // A popup: override-redirect, mapped on the root, never managed.
    const xcb_window_t popup = xcb_generate_id(connection);
    const std::array<std::uint32_t, 2> popupValues{screen->white_pixel, 1};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, popup, screen->root, 300, 300, 90, 60, 1,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, popupValues.data());
    setText(popup, atom("_NET_WM_NAME"), atom("UTF8_STRING"), "Popup menu");
    setAtoms(popup, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_POPUP_MENU"});
    xcb_map_window(connection, popup);
    windows["popup"] = popup;
    // A client that never maps its window.
    const xcb_window_t withdrawn = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, withdrawn, screen->root, 0, 0, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    setText(withdrawn, atom("_NET_WM_NAME"), atom("UTF8_STRING"), "Withdrawn client");
    windows["withdrawn"] = withdrawn;
    return windows;
}

// Only one client at a time may select substructure redirection on the root, and a window manager
// does so to take charge of new windows. The mask read here joins the selections of all clients.
// No reply counts as no manager.
bool managed() {
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, screen->root), nullptr);
    const bool redirected =
        reply != nullptr && (reply->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
    std::free(reply);
    return redirected;
}

// A window manager puts WM_STATE on a window it has taken in. The requested length is 0, as the
// type alone tells whether the property exists.
bool hasWmState(xcb_window_t window) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, atom("WM_STATE"), XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
        nullptr);
    const bool present = reply != nullptr && reply->type != XCB_ATOM_NONE;
    std::free(reply);
    return present;
}

// Under a window manager: until it has taken every top-level window in (at most 10 s).
void waitUntilManaged(const std::vector<xcb_window_t>& topLevel) {
    if (!managed()) {
        return;
    }
    // One deadline for all the windows together, not one for each. When it passes, the function
    // returns as usual and the client still reports "ready".
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (const xcb_window_t window : topLevel) {
        while (!hasWmState(window) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

// Returns at once, with a timeout of 0. A closed input counts as waiting too, so churn also ends
// when the test goes away.
bool lineWaiting() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0;
}

void churn() {
    std::cout << "churning" << std::endl;
    // Looked up once before the loop, as each lookup costs a round trip to the server.
    const xcb_atom_t netWmName = atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    int round = 0;
    // Each round makes 10 unmapped top-level windows with 3 children each, 40 in all, titled like
    // "Churn 3.7" for round 3, window 7.
    while (!lineWaiting()) {
        std::vector<xcb_window_t> made;
        for (int i = 0; i < 10; ++i) {
            const xcb_window_t top = xcb_generate_id(connection);
            xcb_create_window(connection, XCB_COPY_FROM_PARENT, top, screen->root, 0, 0, 50, 50, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            setText(top, netWmName, utf8,
                    "Churn " + std::to_string(round) + "." + std::to_string(i));
            for (int j = 0; j < 3; ++j) {
                const xcb_window_t child = xcb_generate_id(connection);
                xcb_create_window(connection, XCB_COPY_FROM_PARENT, child, top, 0, 0, 10, 10, 0,
                                  XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            }
            made.push_back(top);
        }
        // Makes sure the windows exist on the server before they go, so that other clients can
        // come upon them; the second wait keeps requests from piling up from round to round.
        syncWithServer();
        for (const xcb_window_t window : made) {
            // Destroying a top-level window takes its children with it, so their ids need not be
            // kept.
            xcb_destroy_window(connection, window);
        }
        syncWithServer();
        ++round;
    }
    // The line that ends the churning is used up here and not carried out: even "quit" only stops
    // the loop.
    std::string ignored;
    std::getline(std::cin, ignored);
    std::cout << "stopped" << std::endl;
}

// "burst N": N titled top-level windows, every request sent before the one wait at the end.
std::vector<xcb_window_t> burst(int count) {
    const xcb_atom_t netWmName = atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    std::vector<xcb_window_t> made;
    for (int i = 0; i < count; ++i) {
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root,
                          static_cast<std::int16_t>(i % 40 * 20), static_cast<std::int16_t>(i / 40),
                          40, 30, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0,
                          nullptr);
        setText(window, netWmName, utf8, "Burst " + std::to_string(i));
        xcb_map_window(connection, window);
        made.push_back(window);
    }
    syncWithServer();
    return made;
}

// "make NAME|PARENT|TITLE": the window made, and its name; nothing for another line.
std::optional<std::string> madeOnRequest(const std::string& line,
                                         std::map<std::string, xcb_window_t>& windows) {
    constexpr std::string_view kMake = "make ";
    const auto first = line.find('|');
    const auto second = line.find('|', first == std::string::npos ? first : first + 1);
    if (!line.starts_with(kMake) || second == std::string::npos) {
        return std::nullopt;
    }
    Plan plan{.name = line.substr(kMake.size(), first - kMake.size()),
              .parent = line.substr(first + 1, second - first - 1),
              .netWmName = line.substr(second + 1)};
    // "|INSTANCE,CLASS" after the title gives it a WM_CLASS too.
    if (const auto third = plan.netWmName->find('|'); third != std::string::npos) {
        const std::string classWords = plan.netWmName->substr(third + 1);
        plan.netWmName->resize(third);
        const auto comma = classWords.rfind(',');
        plan.wmClass = classWords.substr(0, comma) + '\0' + classWords.substr(comma + 1) + '\0';
    }
    if (!plan.parent.empty()) { // small enough to fit inside a top-level window
        plan.width = 40;
        plan.height = 30;
    }
    if (windows.count(plan.name) != 0 ||
        (!plan.parent.empty() && windows.count(plan.parent) == 0)) {
        return std::nullopt;
    }
    const xcb_window_t parent = plan.parent.empty() ? screen->root : windows.at(plan.parent);
    windows[plan.name] = make(plan, parent, static_cast<int>(windows.size()));
    syncWithServer();
    return plan.name;
}

} // namespace

int main(int argc, char** argv) {
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "quarrow_x11_client: cannot open the display\n");
        return 1;
    }
    screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    std::map<std::string, xcb_window_t> windows;
    if (argc == 3 && std::string(argv[1]) == "--bulk") {
        bench::makeBulkWindows(connection, screen->root, bench::parseBranching(argv[2]));
    } else if (argc == 2 && std::string(argv[1]) == "--odd") {
        std::vector<xcb_window_t> managedOnes;
        windows = oddScene(managedOnes);
        syncWithServer();
        waitUntilManaged(managedOnes);
        for (const auto& [name, window] : windows) {
            std::printf("%s 0x%x\n", name.c_str(), window);
        }
    } else {
        std::vector<xcb_window_t> topLevel;
        for (const Plan& plan : scene()) {
            const xcb_window_t parent =
                plan.parent.empty() ? screen->root : windows.at(plan.parent);
            windows[plan.name] = make(plan, parent, static_cast<int>(topLevel.size()));
            if (plan.parent.empty()) {
                topLevel.push_back(windows[plan.name]);
            }
        }
        syncWithServer();
        waitUntilManaged(topLevel);
        for (const auto& [name, window] : windows) {
            std::printf("%s 0x%x\n", name.c_str(), window);
        }
    }
    std::cout << "ready" << std::endl;
    std::vector<xcb_window_t> bursts;
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "quit") {
            break;
        }
        if (line == "churn") {
            churn();
        } else if (line.starts_with("burst ")) {
            const auto made = burst(std::atoi(line.c_str() + 6));
            bursts.insert(bursts.end(), made.begin(), made.end());
            std::cout << "burst " << made.size() << std::endl;
        } else if (line == "unburst") {
            for (const xcb_window_t window : bursts) {
                xcb_destroy_window(connection, window);
            }
            syncWithServer();
            std::cout << "unburst " << bursts.size() << std::endl;
            bursts.clear();
        } else if (const auto made = madeOnRequest(line, windows)) {
            std::printf("made %s 0x%x\n", made->c_str(), windows.at(*made));
            std::fflush(stdout);
        } else if (line.starts_with("destroy ") && windows.count(line.substr(8)) != 0) {
            xcb_destroy_window(connection, windows[line.substr(8)]);
            syncWithServer();
            std::cout << "destroyed " << line.substr(8) << std::endl;
        } else if (line.starts_with("unmap ") && windows.count(line.substr(6)) != 0) {
            xcb_unmap_window(connection, windows[line.substr(6)]);
            syncWithServer();
            std::cout << "unmapped " << line.substr(6) << std::endl;
        } else {
            std::cout << "unknown command " << line << std::endl;
        }
    }
    xcb_disconnect(connection);
    return 0;
}
