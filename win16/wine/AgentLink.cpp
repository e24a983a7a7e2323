/*
 * Runs the conversation with the agent process. The constructor starts it and must complete the
 * hello exchange before walk or describe can be used. Each request goes through exchange, which
 * frames, sends and reads back one reply, and then through expect, which picks out the wanted
 * answer type. Failures end in fail, whose stored reason in ended_ closes the link for good.
 */
#include "win16/wine/AgentLink.h"

#include "protocol/ProtocolError.h"
#include "win16/WindowSystem.h"

#include <QDeadlineTimer>

namespace win16 {

namespace {

// What the agent says goes into messages: control bytes become '?'.
std::string printable(std::string text) {
    for (char& c : text) {
        // Without the unsigned cast, bytes from 0x80 up could be negative and be replaced as
        // control bytes; as it is, UTF-8 text passes unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = '?';
        }
    }
    return text;
}

// Moves the wanted answer out of the reply. An error reply or an answer of another type becomes a
// ProtocolError, which the callers turn into the end of the link.
template <typename Answer> Answer expect(agent::Reply reply, const char* request) {
    if (auto* answer = std::get_if<Answer>(&reply)) {
        return std::move(*answer);
    }
    if (const auto* error = std::get_if<agent::ErrorReply>(&reply)) {
        throw agent::ProtocolError(std::string("it refused the ") + request +
                                   " request: " + printable(error->message));
    }
    throw agent::ProtocolError(std::string("its answer to the ") + request +
                               " request is the answer to another request");
}

} // namespace

AgentLink::AgentLink(const AgentCommand& command, Limits limits, const AgentProcess::WaitPump& pump)
    : limits_(limits) {
    try {
        process_.start(command);
    } catch (const WindowSystemError& e) {
        fail(e.what());
    }
    agent::HelloReply hello;
    try {
        hello = expect<agent::HelloReply>(exchange(agent::Hello{}, limits_.start, pump), "hello");
    } catch (const agent::ProtocolError& e) {
        fail(std::string("the Windows agent broke the protocol: ") + e.what());
    }
    // Only an equal version is accepted, newer or older alike.
    if (hello.version != agent::kProtocolVersion) {
        fail("the Windows agent speaks protocol version " + std::to_string(hello.version) +
             ", this Quarrow speaks " + std::to_string(agent::kProtocolVersion));
    }
    system_ = printable(hello.agent);
}

agent::WalkReply AgentLink::walk(std::uint64_t parent) {
    try {
        return expect<agent::WalkReply>(exchange(agent::WalkRequest{parent}, limits_.answer, {}),
                                        "walk");
    } catch (const agent::ProtocolError& e) {
        fail(std::string("the Windows agent broke the protocol: ") + e.what());
    }
}

agent::WindowReply AgentLink::describe(std::uint64_t window) {
    try {
        agent::WindowReply reply = expect<agent::WindowReply>(
            exchange(agent::WindowRequest{window}, limits_.answer, {}), "window");
        // An answer of the right type may still be about another window. The error thrown here is
        // caught just below and ends the link.
        if (reply.window != window) {
            throw agent::ProtocolError("it described window " + std::to_string(reply.window) +
                                       " when asked for " + std::to_string(window));
        }
        return reply;
    } catch (const agent::ProtocolError& e) {
        fail(std::string("the Windows agent broke the protocol: ") + e.what());
    }
}

agent::Reply AgentLink::exchange(const agent::Request& request, std::chrono::milliseconds limit,
                                 const AgentProcess::WaitPump& pump) {
    // An ended link repeats its stored reason and sends nothing; such a call is not counted as an
    // exchange.
    if (!ended_.empty()) {
        throw WindowSystemError(ended_);
    }
    ++exchanges_;
    try {
        // One deadline covers both reads: with a limit of 20 s, a header that took 15 s leaves 5 s
        // for the payload.
        const QDeadlineTimer deadline(limit.count());
        process_.write(agent::framed(agent::encodeRequest(request)));
        // The header has a fixed size and tells how long the payload is, so it must be read first.
        const std::string header = process_.read(agent::kFrameHeaderSize, deadline, pump);
        const std::string payload = process_.read(agent::payloadLength(header), deadline, pump);
        return agent::decodeReply(payload);
    } catch (const WindowSystemError& e) {
        fail(e.what());
    }
}

void AgentLink::fail(const std::string& reason) {
    // The first reason wins: later calls neither replace it nor kill the process again. Its first
    // letter is raised, so "the Windows agent..." becomes "The Windows agent...".
    if (ended_.empty()) {
        ended_ = reason;
        if (!ended_.empty() && ended_[0] >= 'a' && ended_[0] <= 'z') {
            ended_[0] = static_cast<char>(ended_[0] - 'a' + 'A');
        }
        process_.kill();
    }
    throw WindowSystemError(ended_);
}

} // namespace win16
