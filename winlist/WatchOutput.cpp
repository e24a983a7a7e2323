#include "winlist/WatchOutput.h"

#include "win16/CodePageBytes.h"
#include "win16/EscapedText.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>

namespace winlist {

namespace {

// How many events are taken from the watch at once, and how long a wait for more lasts
// before the stop flag is looked at again.
constexpr std::size_t kBatch = 4096;
constexpr int kWaitMs = 200;

std::string seconds(std::int64_t milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%4lld.%03lld", static_cast<long long>(milliseconds / 1000),
                  static_cast<long long>(milliseconds % 1000));
    return text;
}

std::string escaped(std::string_view text) {
    return win16::escapedText(text, win16::CodePage::Utf8);
}

// The code point of a valid UTF-8 sequence of `length` bytes at `pos`.
char32_t codePoint(std::string_view text, std::size_t pos, std::size_t length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    if (length == 1) {
        return byte(0);
    }
    char32_t value = byte(0) & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        value = (value << 6) | (byte(i) & 0x3F);
    }
    return value;
}

bool needsEscape(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = win16::utf8SequenceLength(text, pos);
        if (length == 0) {
            out += "\\ufffd"; // a byte of no valid sequence
            ++pos;
            continue;
        }
        const char32_t c = codePoint(text, pos, length);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (needsEscape(c)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out.append(text.substr(pos, length));
        }
        pos += length;
    }
    out += '"';
}

} // namespace

std::string eventLine(const win16::WindowEvent& event) {
    return eventLine(event, escaped);
}

std::string eventLine(const win16::WindowEvent& event, ShownText shown) {
    std::string line = seconds(event.milliseconds) + " " + event.window + " \"" +
                       shown(event.title) + "\" " + event.kind;
    for (const auto& [name, value] : event.details) {
        line += ' ';
        line += name;
        line += '=';
        line += shown(value);
    }
    return line;
}

std::string eventJson(const win16::WindowEvent& event) {
    std::string json = "{\"ms\": " + std::to_string(event.milliseconds) + ", \"window\": ";
    appendJsonString(json, event.window);
    json += ", \"title\": ";
    appendJsonString(json, event.title);
    json += ", \"event\": ";
    appendJsonString(json, event.kind);
    json += ", \"details\": {";
    bool first = true;
    for (const auto& [name, value] : event.details) {
        json += first ? "" : ", ";
        first = false;
        appendJsonString(json, name);
        json += ": ";
        appendJsonString(json, value);
    }
    json += "}}";
    return json;
}

WatchEnd printEvents(win16::EventWatch& watch, BlockOutput& out, bool json,
                     const volatile std::sig_atomic_t& stop) {
    std::uint64_t droppedTold = 0;
    while (stop == 0) {
        const std::vector<win16::WindowEvent> events = watch.take(kBatch);
        for (const win16::WindowEvent& event : events) {
            out.buffer() += json ? eventJson(event) : eventLine(event);
            out.buffer() += '\n';
        }
        if (const std::uint64_t dropped = watch.dropped(); dropped > droppedTold) {
            const std::uint64_t more = dropped - droppedTold;
            droppedTold = dropped;
            if (json) {
                out.buffer() += "{\"dropped\": " + std::to_string(more) + "}\n";
            } else {
                out.buffer() += "... " + std::to_string(more) +
                                " events not kept: they came faster than they could be read\n";
            }
        }
        if (!out.finish()) {
            return {WatchEnd::Reason::OutputFailed, {}};
        }
        if (!watch.failure().empty()) {
            return {WatchEnd::Reason::Lost, watch.failure()};
        }
        if (watch.ended()) {
            return {WatchEnd::Reason::Destroyed, {}};
        }
        if (events.size() == kBatch) {
            continue; // more are waiting already
        }
        // A watch without a descriptor (one that asks again, as Wine's) is taken from again
        // after the wait.
        pollfd waiting{watch.descriptor(), POLLIN, 0};
        if (::poll(waiting.fd < 0 ? nullptr : &waiting, waiting.fd < 0 ? 0 : 1, kWaitMs) < 0 &&
            errno != EINTR) {
            return {WatchEnd::Reason::Lost, "cannot wait for events"};
        }
    }
    return {WatchEnd::Reason::Stopped, {}};
}

} // namespace winlist
