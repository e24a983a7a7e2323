#pragma once

// The protocol between Quarrow and quarrow-agent.exe, spoken over the agent's standard input
// and output. Every message is a frame: a 32-bit little-endian length, then that many bytes
// of payload, whose first byte is the message kind. Quarrow asks, the agent answers, one
// answer per request, in order. The first exchange is Hello: it carries a magic number and
// the protocol version, and an agent that does not speak that version answers Error. Hello,
// its answer and Error keep the layout of every version, so that each side can say which
// version the other speaks.
//
// Version 2 added the request ids and the Facts exchange.
//
// Every other request carries a request id (Quarrow counts them from 1) right after its
// kind byte, and its answer repeats that id in the same place: an answer to a request that
// was not the one asked (repeated, late or made up) is told apart from the right one.
// Error names no request: it is the agent's last word, after which it ends.
//
// Every field has a bound, so that a reader knows the most it may be asked to hold before
// it reads, and refuses a message that breaks one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace agent {

inline constexpr std::uint32_t kMagic = 0x41575251; // "QRWA" as little-endian bytes
inline constexpr std::uint16_t kProtocolVersion = 2;

// Texts are UTF-8, cut by the agent at a whole character.
inline constexpr std::size_t kMaxText = 512;
inline constexpr std::size_t kMaxExtraBytes = 4096;
// The agent sends icons of at most 256 x 256 pixels as PNGs of RGBA rows in stored
// (uncompressed) deflate blocks: the largest is the signature, IHDR, one IDAT of a zlib
// stream of five blocks and IEND.
inline constexpr std::size_t kMaxIconSide = 256;
inline constexpr std::size_t kMaxIconRows = kMaxIconSide * (1 + 4 * kMaxIconSide);
inline constexpr std::size_t kMaxIconPng =
    8 + (12 + 13) + (12 + 2 + 5 * ((kMaxIconRows + 0xFFFE) / 0xFFFF) + kMaxIconRows + 4) + 12;
inline constexpr std::size_t kMaxWalkWindows = 65535;
inline constexpr std::size_t kFrameHeaderSize = 4;
// The native facts of at most this many windows are one exchange; a title there is whole
// up to this bound.
inline constexpr std::size_t kMaxFactsWindows = 2048;
inline constexpr std::size_t kMaxFactsTitle = 8192;
// A walk of the most windows, each with the longest texts, is the longest message.
inline constexpr std::size_t kMaxPayload =
    1 + 4 + 4 + kMaxWalkWindows * (8 + 2 + kMaxText + 2 + kMaxText);
// The facts of the most windows, each with the longest texts, fit within it.
static_assert(kMaxPayload >=
              1 + 4 + 4 +
                  kMaxFactsWindows * (8 + 1 + 2 + kMaxFactsTitle + 3 * (2 + kMaxText) + 2 * 16 + 1 +
                                      3 * 4 + 2 * 8 + 2 * 4 + 4 * 8 + 4));

enum class Kind : std::uint8_t {
    Hello = 0x01,
    Walk = 0x02,
    Window = 0x03,
    Facts = 0x04,
    HelloReply = 0x81,
    WalkReply = 0x82,
    WindowReply = 0x83,
    FactsReply = 0x84,
    Error = 0xFF,
};

struct Hello {
    std::uint16_t version = kProtocolVersion;
    friend bool operator==(const Hello&, const Hello&) = default;
};

// The windows one enumeration reports: the top-level windows (parent 0) or every
// descendant of the parent, depth first, each before its children.
struct WalkRequest {
    std::uint64_t parent = 0;
    std::uint32_t request = 0; // the request id
    friend bool operator==(const WalkRequest&, const WalkRequest&) = default;
};

// What one window's class and extra bytes hold, read at the time of asking.
struct WindowRequest {
    std::uint64_t window = 0;
    std::uint32_t request = 0;
    friend bool operator==(const WindowRequest&, const WindowRequest&) = default;
};

// The native facts of these windows (at most kMaxFactsWindows), read at the time of asking.
struct FactsRequest {
    std::vector<std::uint64_t> windows;
    std::uint32_t request = 0;
    friend bool operator==(const FactsRequest&, const FactsRequest&) = default;
};

struct HelloReply {
    std::uint16_t version = kProtocolVersion;
    std::string agent; // what the agent runs on, for messages ("Wine 8.0", "Windows 10.0")
    friend bool operator==(const HelloReply&, const HelloReply&) = default;
};

struct WalkedWindow {
    std::uint64_t window = 0; // never 0
    std::string title;
    std::string className;
    friend bool operator==(const WalkedWindow&, const WalkedWindow&) = default;
};

struct WalkReply {
    std::vector<WalkedWindow> windows;
    std::uint32_t request = 0; // the id of the request it answers
    friend bool operator==(const WalkReply&, const WalkReply&) = default;
};

// A window that has gone away answers alive false with every other field zero or empty.
struct WindowReply {
    std::uint64_t window = 0;
    bool alive = false;
    std::string title;
    std::string className;
    std::uint32_t style = 0;
    std::uint32_t clsExtra = 0;
    std::uint32_t wndExtra = 0;
    std::string moduleFile;    // the file of the module that registered the class
    std::uint64_t icon = 0;    // the class icon's handle, 0 for none
    std::string iconPng;       // its picture, empty when it cannot be had
    std::string clsExtraBytes; // the first min(clsExtra, kMaxExtraBytes) bytes
    std::string wndExtraBytes; // the first min(wndExtra, kMaxExtraBytes) bytes
    std::uint32_t request = 0;
    friend bool operator==(const WindowReply&, const WindowReply&) = default;
};

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A window as the Windows window manager knows it. A window that has gone away answers
// alive false with every other field zero or empty.
struct WindowFacts {
    std::uint64_t window = 0;
    bool alive = false;
    std::string title; // whole, up to kMaxFactsTitle
    std::string className;
    Rect windowRect;      // on the screen
    Rect clientRect;      // on the screen too
    bool visible = false; // IsWindowVisible
    bool enabled = false; // IsWindowEnabled
    bool iconic = false;  // IsIconic
    bool zoomed = false;  // IsZoomed
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::uint32_t classStyle = 0; // all 32 bits
    std::uint64_t parent = 0;     // 0 for a top-level window (its parent is the desktop)
    std::uint64_t owner = 0;      // 0 for none
    std::uint32_t processId = 0;
    std::uint32_t threadId = 0;
    std::string processFile;           // the process's executable, empty when it cannot be had
    std::uint64_t controlId = 0;       // GWLP_ID: a child's control id (a top-level's menu)
    std::uint64_t instance = 0;        // GWLP_HINSTANCE
    std::string instanceFile;          // the file of that module in the window's process
    std::uint64_t windowProc = 0;      // GWLP_WNDPROC as the system reports it to the agent
    std::uint32_t windowProcError = 0; // the system's error code when it reported none
    std::uint64_t xWindow = 0;         // the X window Wine draws it in, 0 for none
    friend bool operator==(const WindowFacts&, const WindowFacts&) = default;
};

struct FactsReply {
    std::vector<WindowFacts> windows; // in the order asked
    std::uint32_t request = 0;
    friend bool operator==(const FactsReply&, const FactsReply&) = default;
};

struct ErrorReply {
    std::string message;
    friend bool operator==(const ErrorReply&, const ErrorReply&) = default;
};

using Request = std::variant<Hello, WalkRequest, WindowRequest, FactsRequest>;
using Reply = std::variant<HelloReply, WalkReply, WindowReply, FactsReply, ErrorReply>;

// The payload of a message, without its frame header. A field over its bound raises
// ProtocolError.
std::string encodeRequest(const Request& request);
std::string encodeReply(const Reply& reply);

// The request id a request carries (0 for Hello) and the one an answer names (0 for the
// answers that name none: HelloReply and Error).
std::uint32_t requestIdOf(const Request& request);
std::uint32_t requestIdOf(const Reply& reply);

// Reads a whole payload; anything that breaks the rules raises ProtocolError naming the
// field.
Request decodeRequest(std::string_view payload);
Reply decodeReply(std::string_view payload);

// The frame header and payload together.
std::string framed(std::string_view payload);

// The payload length a frame header announces; a length of 0 or over kMaxPayload raises
// ProtocolError.
std::size_t payloadLength(std::string_view header);

} // namespace agent
