#include "agent/protocol/Protocol.h"

#include "agent/protocol/ByteReader.h"
#include "agent/protocol/ByteWriter.h"
#include "agent/protocol/ProtocolError.h"

#include <type_traits>

namespace agent {

namespace {

constexpr std::uint8_t byteOf(Kind kind) {
    return static_cast<std::uint8_t>(kind);
}

// Has to be the first write of a payload, since decoding chooses by the first byte.
void writeHeader(ByteWriter& out, Kind kind) {
    out.u8(byteOf(kind));
}

void writeMagic(ByteWriter& out, std::uint16_t version) {
    out.u32(kMagic);
    out.u16(version);
}

// Checks the magic but hands the version back unjudged, so that the caller can still decode a
// Hello of another version and answer it.
std::uint16_t readMagic(ByteReader& in, std::string_view message) {
    const std::uint32_t magic = in.u32(std::string(message) + " magic");
    if (magic != kMagic) {
        throw ProtocolError(std::string(message) + ": not a Quarrow agent message (magic " +
                            std::to_string(magic) + ")");
    }
    return in.u16(std::string(message) + " version");
}

// Puts the position into the field name, so an error in a long walk points at one entry, such as
// "window 3 title".
std::string windowField(std::size_t index, std::string_view field) {
    return "window " + std::to_string(index) + " " + std::string(field);
}

WalkReply readWalk(ByteReader& in) {
    const std::uint32_t request = in.u32("request id");
    const std::uint32_t count = in.u32("walk count");
    if (count > kMaxWalkWindows) {
        throw ProtocolError("walk count: " + std::to_string(count) + " windows, more than " +
                            std::to_string(kMaxWalkWindows));
    }
    // Each window takes 12 bytes at least: a count beyond what is left is a lie told before
    // anything is reserved for it.
    if (count > in.remaining() / 12) {
        throw ProtocolError("walk count: " + std::to_string(count) +
                            " windows announced, the message ends before them");
    }
    WalkReply reply;
    reply.request = request;
    reply.windows.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        WalkedWindow window;
        window.window = in.u64(windowField(i, "handle"));
        if (window.window == 0) {
            throw ProtocolError(windowField(i, "handle") + ": 0 names no window");
        }
        window.title = in.text(kMaxText, windowField(i, "title"));
        window.className = in.text(kMaxText, windowField(i, "class name"));
        reply.windows.push_back(std::move(window));
    }
    return reply;
}

// Fewer bytes than the count are fine, since the bytes are capped and the count isn't: a count of
// 5000 comes with 4096 bytes. More bytes than the count contradict it.
void checkExtraBytes(const std::string& bytes, std::uint32_t count, std::string_view field) {
    if (bytes.size() > count) {
        throw ProtocolError(std::string(field) + ": " + std::to_string(bytes.size()) +
                            " bytes for a count of " + std::to_string(count));
    }
}

WindowReply readWindow(ByteReader& in) {
    WindowReply reply;
    reply.request = in.u32("request id");
    reply.window = in.u64("window handle");
    const std::uint8_t alive = in.u8("alive");
    if (alive > 1) {
        throw ProtocolError("alive: " + std::to_string(alive) + " is neither 0 nor 1");
    }
    reply.alive = alive == 1;
    reply.title = in.text(kMaxText, "title");
    reply.className = in.text(kMaxText, "class name");
    reply.style = in.u32("class style");
    reply.clsExtra = in.u32("class extra count");
    reply.wndExtra = in.u32("window extra count");
    reply.moduleFile = in.text(kMaxText, "module file");
    reply.icon = in.u64("class icon");
    reply.iconPng = in.blob(kMaxIconPng, "class icon picture");
    reply.clsExtraBytes = in.text(kMaxExtraBytes, "class extra bytes");
    checkExtraBytes(reply.clsExtraBytes, reply.clsExtra, "class extra bytes");
    reply.wndExtraBytes = in.text(kMaxExtraBytes, "window extra bytes");
    checkExtraBytes(reply.wndExtraBytes, reply.wndExtra, "window extra bytes");
    WindowReply gone;
    gone.window = reply.window;
    gone.request = reply.request;
    if (!reply.alive && reply != gone) {
        throw ProtocolError("a window that is gone answered more than zeros");
    }
    return reply;
}

void writeWindow(ByteWriter& out, const WindowReply& reply) {
    out.u32(reply.request);
    out.u64(reply.window);
    out.u8(reply.alive ? 1 : 0);
    out.text(reply.title, kMaxText, "title");
    out.text(reply.className, kMaxText, "class name");
    out.u32(reply.style);
    out.u32(reply.clsExtra);
    out.u32(reply.wndExtra);
    out.text(reply.moduleFile, kMaxText, "module file");
    out.u64(reply.icon);
    out.blob(reply.iconPng, kMaxIconPng, "class icon picture");
    out.text(reply.clsExtraBytes, kMaxExtraBytes, "class extra bytes");
    out.text(reply.wndExtraBytes, kMaxExtraBytes, "window extra bytes");
}

void writeRect(ByteWriter& out, const Rect& rect) {
    for (const std::int32_t side : {rect.left, rect.top, rect.right, rect.bottom}) {
        out.u32(static_cast<std::uint32_t>(side));
    }
}

Rect readRect(ByteReader& in, const std::string& field) {
    Rect rect;
    for (std::int32_t* side : {&rect.left, &rect.top, &rect.right, &rect.bottom}) {
        *side = static_cast<std::int32_t>(in.u32(field));
    }
    return rect;
}

std::uint32_t checkedCount(ByteReader& in, std::size_t leastBytes) {
    const std::uint32_t count = in.u32("facts count");
    if (count > kMaxFactsWindows) {
        throw ProtocolError("facts count: " + std::to_string(count) + " windows, more than " +
                            std::to_string(kMaxFactsWindows));
    }
    if (count > in.remaining() / leastBytes) {
        throw ProtocolError("facts count: " + std::to_string(count) +
                            " windows announced, the message ends before them");
    }
    return count;
}

void writeFactsCount(ByteWriter& out, std::size_t count) {
    if (count > kMaxFactsWindows) {
        throw ProtocolError("facts count: more than " + std::to_string(kMaxFactsWindows) +
                            " windows");
    }
    out.u32(static_cast<std::uint32_t>(count));
}

void writeFacts(ByteWriter& out, const WindowFacts& facts) {
    out.u64(facts.window);
    out.u8(facts.alive ? 1 : 0);
    out.text(facts.title, kMaxFactsTitle, "title");
    out.text(facts.className, kMaxText, "class name");
    writeRect(out, facts.windowRect);
    writeRect(out, facts.clientRect);
    out.u8(static_cast<std::uint8_t>((facts.visible ? 1 : 0) | (facts.enabled ? 2 : 0) |
                                     (facts.iconic ? 4 : 0) | (facts.zoomed ? 8 : 0)));
    out.u32(facts.style);
    out.u32(facts.exStyle);
    out.u32(facts.classStyle);
    out.u64(facts.parent);
    out.u64(facts.owner);
    out.u32(facts.processId);
    out.u32(facts.threadId);
    out.text(facts.processFile, kMaxText, "process file");
    out.u64(facts.controlId);
    out.u64(facts.instance);
    out.text(facts.instanceFile, kMaxText, "instance file");
    out.u64(facts.windowProc);
    out.u32(facts.windowProcError);
    out.u64(facts.xWindow);
}

WindowFacts readFacts(ByteReader& in, std::size_t index) {
    const auto field = [index](std::string_view name) { return windowField(index, name); };
    WindowFacts facts;
    facts.window = in.u64(field("handle"));
    const std::uint8_t alive = in.u8(field("alive"));
    if (alive > 1) {
        throw ProtocolError(field("alive") + ": " + std::to_string(alive) + " is neither 0 nor 1");
    }
    facts.alive = alive == 1;
    facts.title = in.text(kMaxFactsTitle, field("title"));
    facts.className = in.text(kMaxText, field("class name"));
    facts.windowRect = readRect(in, field("window rectangle"));
    facts.clientRect = readRect(in, field("client rectangle"));
    const std::uint8_t state = in.u8(field("state"));
    if (state > 15) {
        throw ProtocolError(field("state") + ": " + std::to_string(state) +
                            " has bits no state names");
    }
    facts.visible = (state & 1) != 0;
    facts.enabled = (state & 2) != 0;
    facts.iconic = (state & 4) != 0;
    facts.zoomed = (state & 8) != 0;
    facts.style = in.u32(field("style"));
    facts.exStyle = in.u32(field("extended style"));
    facts.classStyle = in.u32(field("class style"));
    facts.parent = in.u64(field("parent"));
    facts.owner = in.u64(field("owner"));
    facts.processId = in.u32(field("process id"));
    facts.threadId = in.u32(field("thread id"));
    facts.processFile = in.text(kMaxText, field("process file"));
    facts.controlId = in.u64(field("control id"));
    facts.instance = in.u64(field("instance"));
    facts.instanceFile = in.text(kMaxText, field("instance file"));
    facts.windowProc = in.u64(field("window procedure"));
    facts.windowProcError = in.u32(field("window procedure error"));
    facts.xWindow = in.u64(field("X window"));
    WindowFacts gone;
    gone.window = facts.window;
    if (!facts.alive && facts != gone) {
        throw ProtocolError(field("facts") + ": a window that is gone answered more than zeros");
    }
    return facts;
}

std::string kindName(std::uint8_t kind) {
    return "kind " + std::to_string(kind);
}

} // namespace

std::string encodeRequest(const Request& request) {
    ByteWriter out;
    std::visit(
        [&out](const auto& message) {
            using Message = std::decay_t<decltype(message)>;
            if constexpr (std::is_same_v<Message, Hello>) {
                writeHeader(out, Kind::Hello);
                writeMagic(out, message.version);
            } else if constexpr (std::is_same_v<Message, WalkRequest>) {
                writeHeader(out, Kind::Walk);
                out.u32(message.request);
                out.u64(message.parent);
            } else if constexpr (std::is_same_v<Message, FactsRequest>) {
                writeHeader(out, Kind::Facts);
                out.u32(message.request);
                writeFactsCount(out, message.windows.size());
                for (const std::uint64_t window : message.windows) {
                    out.u64(window);
                }
            } else {
                writeHeader(out, Kind::Window);
                out.u32(message.request);
                out.u64(message.window);
            }
        },
        request);
    return out.bytes();
}

std::string encodeReply(const Reply& reply) {
    ByteWriter out;
    std::visit(
        [&out](const auto& message) {
            using Message = std::decay_t<decltype(message)>;
            if constexpr (std::is_same_v<Message, HelloReply>) {
                writeHeader(out, Kind::HelloReply);
                writeMagic(out, message.version);
                out.text(message.agent, kMaxText, "agent");
            } else if constexpr (std::is_same_v<Message, WalkReply>) {
                writeHeader(out, Kind::WalkReply);
                out.u32(message.request);
                if (message.windows.size() > kMaxWalkWindows) {
                    throw ProtocolError("walk count: more than " + std::to_string(kMaxWalkWindows) +
                                        " windows");
                }
                out.u32(static_cast<std::uint32_t>(message.windows.size()));
                for (const WalkedWindow& window : message.windows) {
                    out.u64(window.window);
                    out.text(window.title, kMaxText, "title");
                    out.text(window.className, kMaxText, "class name");
                }
            } else if constexpr (std::is_same_v<Message, WindowReply>) {
                writeHeader(out, Kind::WindowReply);
                writeWindow(out, message);
            } else if constexpr (std::is_same_v<Message, FactsReply>) {
                writeHeader(out, Kind::FactsReply);
                out.u32(message.request);
                writeFactsCount(out, message.windows.size());
                for (const WindowFacts& facts : message.windows) {
                    writeFacts(out, facts);
                }
            } else {
                writeHeader(out, Kind::Error);
                out.text(message.message, kMaxText, "error");
            }
        },
        reply);
    return out.bytes();
}

Request decodeRequest(std::string_view payload) {
    ByteReader in(payload);
    const std::uint8_t kind = in.u8("request kind");
    Request request;
    if (kind == byteOf(Kind::Hello)) {
        request = Hello{readMagic(in, "hello")};
    } else if (kind == byteOf(Kind::Walk)) {
        const std::uint32_t id = in.u32("request id");
        request = WalkRequest{in.u64("parent"), id};
    } else if (kind == byteOf(Kind::Window)) {
        const std::uint32_t id = in.u32("request id");
        request = WindowRequest{in.u64("window handle"), id};
    } else if (kind == byteOf(Kind::Facts)) {
        FactsRequest facts;
        facts.request = in.u32("request id");
        const std::uint32_t count = checkedCount(in, 8);
        facts.windows.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            facts.windows.push_back(in.u64(windowField(i, "handle")));
        }
        request = std::move(facts);
    } else {
        throw ProtocolError("request " + kindName(kind) + ": no such request");
    }
    in.expectEnd("request");
    return request;
}

Reply decodeReply(std::string_view payload) {
    ByteReader in(payload);
    const std::uint8_t kind = in.u8("answer kind");
    Reply reply;
    if (kind == byteOf(Kind::HelloReply)) {
        HelloReply hello;
        hello.version = readMagic(in, "hello");
        hello.agent = in.text(kMaxText, "agent");
        reply = std::move(hello);
    } else if (kind == byteOf(Kind::WalkReply)) {
        reply = readWalk(in);
    } else if (kind == byteOf(Kind::WindowReply)) {
        reply = readWindow(in);
    } else if (kind == byteOf(Kind::FactsReply)) {
        FactsReply facts;
        facts.request = in.u32("request id");
        const std::uint32_t count = checkedCount(in, 8 + 1 + 2 + 2);
        facts.windows.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            facts.windows.push_back(readFacts(in, i));
        }
        reply = std::move(facts);
    } else if (kind == byteOf(Kind::Error)) {
        reply = ErrorReply{in.text(kMaxText, "error")};
    } else {
        throw ProtocolError("answer " + kindName(kind) + ": no such answer");
    }
    in.expectEnd("answer");
    return reply;
}

std::uint32_t requestIdOf(const Request& request) {
    return std::visit(
        [](const auto& message) -> std::uint32_t {
            if constexpr (std::is_same_v<std::decay_t<decltype(message)>, Hello>) {
                return 0;
            } else {
                return message.request;
            }
        },
        request);
}

std::uint32_t requestIdOf(const Reply& reply) {
    return std::visit(
        [](const auto& message) -> std::uint32_t {
            using Message = std::decay_t<decltype(message)>;
            if constexpr (std::is_same_v<Message, HelloReply> ||
                          std::is_same_v<Message, ErrorReply>) {
                return 0;
            } else {
                return message.request;
            }
        },
        reply);
}

// A payload of 3 bytes gets the header 03 00 00 00. The size isn't checked here; what
// encodeRequest and encodeReply return stays within kMaxPayload.
std::string framed(std::string_view payload) {
    ByteWriter header;
    header.u32(static_cast<std::uint32_t>(payload.size()));
    return header.bytes() + std::string(payload);
}

// Expects at least kFrameHeaderSize bytes and looks at the first four only.
std::size_t payloadLength(std::string_view header) {
    ByteReader in(header);
    const std::uint32_t length = in.u32("frame length");
    // A payload has at least its kind byte, so 0 is no valid length. The upper limit works out at
    // 5 + 65535 * 1036 = 67894265 bytes, and testing it here lets a caller size its buffer from
    // the result.
    if (length == 0 || length > kMaxPayload) {
        throw ProtocolError("frame length: " + std::to_string(length) +
                            " bytes, not between 1 and " + std::to_string(kMaxPayload));
    }
    return length;
}

} // namespace agent
