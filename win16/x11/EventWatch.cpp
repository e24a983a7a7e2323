#include "win16/x11/EventWatch.h"

#include "win16/x11/PendingReply.h"
#include "win16/x11/PropertyDecoders.h"
#include "win16/x11/PropertyText.h"
#include "win16/x11/Requests.h"
#include "win16/x11/XcbReply.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace win16::x11 {

namespace {

using PendingAtomName =
    PendingReply<xcb_get_atom_name_cookie_t, xcb_get_atom_name_reply_t, xcb_get_atom_name_reply>;
using PendingGeometry =
    PendingReply<xcb_get_geometry_cookie_t, xcb_get_geometry_reply_t, xcb_get_geometry_reply>;

constexpr std::uint32_t kWindowEvents =
    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
    XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_ENTER_WINDOW |
    XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_VISIBILITY_CHANGE;
// A top-level window of a watched desktop: no pointer crossings, which every move of the
// pointer over the screen would send.
constexpr std::uint32_t kTopLevelEvents =
    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE |
    XCB_EVENT_MASK_VISIBILITY_CHANGE;
constexpr std::uint32_t kRootEvents =
    XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;

// The most of a property's value read for the log, in 32-bit units.
constexpr std::uint32_t kValueUnits = 1024;

std::string hexId(xcb_window_t window) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", window);
    return text;
}

std::string yesNo(bool value) {
    return value ? "yes" : "no";
}

const char* crossingMode(std::uint8_t mode) {
    switch (mode) {
    case XCB_NOTIFY_MODE_NORMAL:
        return "NotifyNormal";
    case XCB_NOTIFY_MODE_GRAB:
        return "NotifyGrab";
    case XCB_NOTIFY_MODE_UNGRAB:
        return "NotifyUngrab";
    case XCB_NOTIFY_MODE_WHILE_GRABBED:
        return "NotifyWhileGrabbed";
    default:
        return "?";
    }
}

const char* crossingDetail(std::uint8_t detail) {
    static constexpr const char* kNames[] = {
        "NotifyAncestor",         "NotifyVirtual", "NotifyInferior",    "NotifyNonlinear",
        "NotifyNonlinearVirtual", "NotifyPointer", "NotifyPointerRoot", "NotifyDetailNone"};
    return detail < std::size(kNames) ? kNames[detail] : "?";
}

const char* visibilityState(std::uint8_t state) {
    switch (state) {
    case XCB_VISIBILITY_UNOBSCURED:
        return "VisibilityUnobscured";
    case XCB_VISIBILITY_PARTIALLY_OBSCURED:
        return "VisibilityPartiallyObscured";
    case XCB_VISIBILITY_FULLY_OBSCURED:
        return "VisibilityFullyObscured";
    default:
        return "?";
    }
}

// A value shown bounded: a long text is cut, with its length said.
std::string bounded(std::string text) {
    constexpr std::size_t kShown = 512;
    if (text.size() <= kShown) {
        return text;
    }
    const std::size_t length = text.size();
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut; // never inside a UTF-8 character
    }
    text.resize(cut);
    return text + "... (" + std::to_string(length) + " bytes)";
}

} // namespace

EventWatch::EventWatch(const std::string& displayName, std::optional<xcb_window_t> window,
                       std::size_t kept)
    : connection_(displayName), kept_(kept), start_(std::chrono::steady_clock::now()) {
    wholeDesktop_ = !window || *window == connection_.root();
    watched_ = wholeDesktop_ ? connection_.root() : *window;
    std::vector<xcb_window_t> titled;
    if (wholeDesktop_) {
        select(watched_, false);
        auto tree = askTree(connection_, watched_).take();
        if (tree.reply) {
            const xcb_window_t* children = xcb_query_tree_children(tree.reply.get());
            const int count = xcb_query_tree_children_length(tree.reply.get());
            for (int i = 0; i < count; ++i) {
                select(children[i], false);
                titled.push_back(children[i]);
            }
        }
    } else {
        // The request is checked: a window that is not there is said at once.
        const xcb_void_cookie_t cookie = xcb_change_window_attributes_checked(
            connection_.raw(), watched_, XCB_CW_EVENT_MASK, &kWindowEvents);
        const XcbReply<xcb_generic_error_t> error(xcb_request_check(connection_.raw(), cookie));
        if (error) {
            throw WindowSystemError("no window " + hexId(watched_) + " on the X display \"" +
                                    connection_.displayName() + "\"");
        }
        titled.push_back(watched_);
    }
    learnTitles(titled);
    connection_.flush();
}

EventWatch::~EventWatch() = default;

void EventWatch::select(xcb_window_t window, bool wholeWindow) {
    const std::uint32_t mask = window == connection_.root()
                                   ? kRootEvents
                                   : (wholeWindow ? kWindowEvents : kTopLevelEvents);
    // Unchecked: a window that went meanwhile answers an error nobody needs.
    xcb_change_window_attributes(connection_.raw(), window, XCB_CW_EVENT_MASK, &mask);
}

int EventWatch::descriptor() const {
    return connection_.lost() ? -1 : xcb_get_file_descriptor(connection_.raw());
}

void EventWatch::noteLoss() {
    connection_.noteLoss();
    if (connection_.lost() && failure_.empty()) {
        failure_ = "the connection to the X display \"" + connection_.displayName() + "\" was lost";
    }
}

// A change of a window's structure comes once for each selection that asks for it: to its
// parent, for the parent's children, and to the window itself, one right after the other.
// The second is the first again, but for the window it was sent to.
bool EventWatch::isCopy(std::uint8_t type, const xcb_generic_event_t* event) const {
    switch (type) {
    case XCB_DESTROY_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_CONFIGURE_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
        break;
    default:
        return false;
    }
    if (waiting_.empty()) {
        return false;
    }
    // Each of these holds the window it was sent to in bytes 4 to 7.
    const std::vector<std::uint8_t>& last = waiting_.back().event;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(event);
    return (last[0] & 0x7F) == type && std::equal(bytes + 8, bytes + 32, last.begin() + 8) &&
           std::equal(bytes + 1, bytes + 4, last.begin() + 1);
}

void EventWatch::readArrived() {
    while (!ended_) {
        const XcbReply<xcb_generic_event_t> event(xcb_poll_for_event(connection_.raw()));
        if (!event) {
            break;
        }
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == 0) {
            continue; // the error of a request on a window that went
        }
        if (isCopy(type, event.get())) {
            continue;
        }
        if (waiting_.size() >= kept_) {
            ++dropped_;
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        Arrived arrived;
        arrived.milliseconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count();
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(event.get());
        arrived.event.assign(bytes, bytes + 32);
        // A destroyed watched window sends nothing more: what came before it is kept.
        if (!wholeDesktop_ && type == XCB_DESTROY_NOTIFY) {
            const auto* destroy = reinterpret_cast<const xcb_destroy_notify_event_t*>(event.get());
            if (destroy->window == watched_) {
                waiting_.push_back(std::move(arrived));
                ended_ = true;
                break;
            }
        }
        // A new top-level window of a watched desktop is watched from now on.
        if (wholeDesktop_ && type == XCB_CREATE_NOTIFY) {
            const auto* create = reinterpret_cast<const xcb_create_notify_event_t*>(event.get());
            if (create->parent == watched_) {
                select(create->window, false);
            }
        }
        waiting_.push_back(std::move(arrived));
    }
    noteLoss();
}

std::vector<WindowEvent> EventWatch::take(std::size_t most) {
    if (failure_.empty()) {
        readArrived();
    }
    std::vector<Arrived> taken;
    while (!waiting_.empty() && taken.size() < most) {
        taken.push_back(std::move(waiting_.front()));
        waiting_.pop_front();
    }
    auto events = decode(std::move(taken));
    connection_.flush();
    return events;
}

void EventWatch::nameAtoms(const std::vector<xcb_atom_t>& atoms) {
    std::vector<std::pair<xcb_atom_t, PendingAtomName>> pending;
    for (const xcb_atom_t atom : atoms) {
        if (atom != XCB_ATOM_NONE && !atomNames_.contains(atom)) {
            atomNames_.emplace(atom, std::string());
            pending.emplace_back(
                atom, PendingAtomName(connection_, xcb_get_atom_name(connection_.raw(), atom)));
        }
    }
    connection_.flush();
    for (auto& [atom, request] : pending) {
        if (const auto answer = request.take(); answer.reply) {
            atomNames_[atom] = std::string(
                xcb_get_atom_name_name(answer.reply.get()),
                static_cast<std::size_t>(xcb_get_atom_name_name_length(answer.reply.get())));
        }
    }
}

std::string EventWatch::atomName(xcb_atom_t atom) const {
    const auto found = atomNames_.find(atom);
    if (found == atomNames_.end() || found->second.empty()) {
        return "atom " + std::to_string(atom);
    }
    return found->second;
}

void EventWatch::learnTitles(const std::vector<xcb_window_t>& windows) {
    const Atoms& atoms = connection_.atoms();
    std::vector<std::pair<PendingProperty, PendingProperty>> pending;
    pending.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        pending.emplace_back(askProperty(connection_, window, atoms.netWmName, kValueUnits),
                             askProperty(connection_, window, XCB_ATOM_WM_NAME, kValueUnits));
    }
    connection_.flush();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto netName = pending[i].first.take();
        const auto name = pending[i].second.take();
        if (!netName.reply && !name.reply && titles_.contains(windows[i])) {
            continue; // gone: it keeps the title it had
        }
        auto title = propertyText(atoms, netName.reply.get());
        if (!title) {
            title = propertyText(atoms, name.reply.get());
        }
        titles_[windows[i]] = title ? bounded(*title) : std::string();
    }
}

std::string EventWatch::titleOf(xcb_window_t window) const {
    const auto found = titles_.find(window);
    return found == titles_.end() ? std::string() : found->second;
}

std::vector<WindowEvent> EventWatch::decode(std::vector<Arrived> events) {
    const Atoms& atoms = connection_.atoms();
    // First every request the events need, in one round: atom names, new values of
    // properties, the titles of windows not met before.
    std::vector<xcb_atom_t> unnamed;
    std::vector<xcb_window_t> untitled;
    std::unordered_set<xcb_window_t> seen;
    std::vector<PendingProperty> values(events.size());
    std::vector<bool> valueAsked(events.size(), false);
    std::size_t valuesAsked = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::uint8_t type = events[i].event[0] & 0x7F;
        const auto* generic = reinterpret_cast<const xcb_generic_event_t*>(events[i].event.data());
        xcb_window_t about = XCB_WINDOW_NONE;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(generic);
            about = property->window;
            unnamed.push_back(property->atom);
            if (property->state == XCB_PROPERTY_NEW_VALUE && valuesAsked < kValuesRead) {
                values[i] = askProperty(connection_, property->window, property->atom, kValueUnits);
                valueAsked[i] = true;
                ++valuesAsked;
            }
        } else if (type == XCB_CREATE_NOTIFY) {
            about = reinterpret_cast<const xcb_create_notify_event_t*>(generic)->window;
        }
        // A window met for the first time, or whose title changed: _NET_WM_NAME is its title
        // where it has one, else WM_NAME, so both are read again.
        const bool retitled =
            type == XCB_PROPERTY_NOTIFY &&
            (reinterpret_cast<const xcb_property_notify_event_t*>(generic)->atom ==
                 atoms.netWmName ||
             reinterpret_cast<const xcb_property_notify_event_t*>(generic)->atom ==
                 XCB_ATOM_WM_NAME);
        if (about != XCB_WINDOW_NONE && (retitled || !titles_.contains(about)) &&
            seen.insert(about).second) {
            untitled.push_back(about);
        }
    }
    nameAtoms(unnamed);
    std::vector<XcbReply<xcb_get_property_reply_t>> replies(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        replies[i] = values[i].take().reply;
    }
    std::vector<xcb_atom_t> types;
    for (const auto& reply : replies) {
        if (reply) {
            types.push_back(reply->type);
        }
    }
    nameAtoms(types);
    learnTitles(untitled);

    std::vector<WindowEvent> decoded;
    decoded.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::uint8_t* bytes = events[i].event.data();
        const std::uint8_t type = bytes[0] & 0x7F;
        WindowEvent out;
        out.milliseconds = events[i].milliseconds;
        const auto at = [&](xcb_window_t window) {
            out.window = hexId(window);
            out.title = titleOf(window);
        };
        const auto add = [&](std::string name, std::string value) {
            out.details.emplace_back(std::move(name), std::move(value));
        };
        switch (type) {
        case XCB_CREATE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(bytes);
            at(e->window);
            out.kind = "create";
            add("parent", hexId(e->parent));
            add("x", std::to_string(e->x));
            add("y", std::to_string(e->y));
            add("width", std::to_string(e->width));
            add("height", std::to_string(e->height));
            add("border", std::to_string(e->border_width));
            add("override-redirect", yesNo(e->override_redirect != 0));
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(bytes);
            at(e->window);
            out.kind = "destroy";
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(bytes);
            at(e->window);
            out.kind = "map";
            add("override-redirect", yesNo(e->override_redirect != 0));
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(bytes);
            at(e->window);
            out.kind = "unmap";
            add("from-configure", yesNo(e->from_configure != 0));
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(bytes);
            at(e->window);
            out.kind = "reparent";
            add("parent", hexId(e->parent));
            add("x", std::to_string(e->x));
            add("y", std::to_string(e->y));
            add("override-redirect", yesNo(e->override_redirect != 0));
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(bytes);
            at(e->window);
            out.kind = "configure";
            add("x", std::to_string(e->x));
            add("y", std::to_string(e->y));
            add("width", std::to_string(e->width));
            add("height", std::to_string(e->height));
            add("border", std::to_string(e->border_width));
            add("above", hexId(e->above_sibling));
            add("override-redirect", yesNo(e->override_redirect != 0));
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(bytes);
            at(e->window);
            out.kind = "property";
            add("atom", atomName(e->atom));
            if (e->state == XCB_PROPERTY_DELETE) {
                add("state", "deleted");
                break;
            }
            add("state", "new value");
            const auto& reply = replies[i];
            if (!valueAsked[i]) {
                add("value", "not read: too many changes at once");
            } else if (!reply || reply->type == XCB_ATOM_NONE) {
                add("value", "gone before it was read");
            } else {
                add("type", atomName(reply->type));
                if (auto text = propertyText(atoms, reply.get())) {
                    add("value", "\"" + bounded(*text) + "\"");
                } else {
                    const auto length =
                        static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
                    add("value", std::to_string(length) + " bytes of format " +
                                     std::to_string(reply->format));
                }
            }
            break;
        }
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT: {
            const auto* e = reinterpret_cast<const xcb_focus_in_event_t*>(bytes);
            at(e->event);
            out.kind = type == XCB_FOCUS_IN ? "focus-in" : "focus-out";
            add("mode", crossingMode(e->mode));
            add("detail", crossingDetail(e->detail));
            break;
        }
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_enter_notify_event_t*>(bytes);
            at(e->event);
            out.kind = type == XCB_ENTER_NOTIFY ? "enter" : "leave";
            add("x", std::to_string(e->event_x));
            add("y", std::to_string(e->event_y));
            add("root-x", std::to_string(e->root_x));
            add("root-y", std::to_string(e->root_y));
            add("mode", crossingMode(e->mode));
            add("detail", crossingDetail(e->detail));
            break;
        }
        case XCB_VISIBILITY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_visibility_notify_event_t*>(bytes);
            at(e->window);
            out.kind = "visibility";
            add("state", visibilityState(e->state));
            break;
        }
        default:
            continue; // another kind (gravity, circulate, mapping): not shown
        }
        decoded.push_back(std::move(out));
    }
    return decoded;
}

} // namespace win16::x11
