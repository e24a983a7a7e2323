/*
 * Turns each typed request into one framed write and two reads on the agent process, and hands
 * back the answer in the type the caller expects. The public calls go through ask(), which numbers
 * the request and checks the reply, and ask() goes through exchange(), which does the timed input
 * and output. walk(), describe() and facts() use the stored answer wait, while the handshake takes
 * its pump from its caller. Failures of the process or the protocol meet in fail(), whose stored
 * reason then blocks every further exchange.
 */
#include "win16/wine/AgentLink.h"

#include "agent/protocol/ProtocolError.h"
#include "win16/EscapedText.h"
#include "win16/WindowSystem.h"

#include <QDeadlineTimer>

namespace win16 {

namespace {

// Hello is left out at compile time, so it needs no request member; ask() counts its id as 0.
void setRequestId(agent::Request& request, std::uint32_t id) {
    std::visit(
        [id](auto& message) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(message)>, agent::Hello>) {
                message.request = id;
            }
        },
        request);
}

} // namespace

AgentLink::AgentLink(const AgentCommand& command, Limits limits, const AgentProcess::WaitPump& pump)
    : AgentLink(command, limits, Deferred{}) {
    shakeHands(pump);
}

AgentLink::AgentLink(const AgentCommand& command, Limits limits, Deferred) : limits_(limits) {
    try {
        process_.start(command);
    } catch (const WindowSystemError& e) {
        fail(e.what());
    }
}

void AgentLink::shakeHands(const AgentProcess::WaitPump& pump) {
    const agent::HelloReply hello =
        ask<agent::HelloReply>(agent::Hello{}, "hello", limits_.start, pump);
    if (hello.version != agent::kProtocolVersion) {
        fail("the Windows agent speaks protocol version " + std::to_string(hello.version) +
             ", this Quarrow speaks " + std::to_string(agent::kProtocolVersion));
    }
    // Set only once the versions agree, so it stays empty until the handshake has succeeded.
    system_ = escapedText(hello.agent, CodePage::Utf8);
}

agent::WalkReply AgentLink::walk(std::uint64_t parent) {
    return ask<agent::WalkReply>(agent::WalkRequest{parent}, "walk", limits_.answer,
                                 answerWait_.pump);
}

agent::WindowReply AgentLink::describe(std::uint64_t window) {
    agent::WindowReply reply = ask<agent::WindowReply>(agent::WindowRequest{window}, "window",
                                                       limits_.answer, answerWait_.pump);
    // The request id already matched in ask(); this catches an answer to the right request that
    // describes the wrong window.
    if (reply.window != window) {
        fail("the Windows agent broke the protocol: it described window " +
             std::to_string(reply.window) + " when asked for " + std::to_string(window));
    }
    return reply;
}

std::vector<agent::WindowFacts> AgentLink::facts(const std::vector<std::uint64_t>& windows) {
    agent::FactsReply reply = ask<agent::FactsReply>(agent::FactsRequest{windows}, "facts",
                                                     limits_.answer, answerWait_.pump);
    // Sizes are compared first, which keeps the index below within the reply. Order counts too:
    // asked for 5 and 9, a reply of 9 and 5 fails at the first entry.
    bool same = reply.windows.size() == windows.size();
    for (std::size_t i = 0; same && i < windows.size(); ++i) {
        same = reply.windows[i].window == windows[i];
    }
    if (!same) {
        fail("the Windows agent broke the protocol: its facts are not of the windows asked");
    }
    return std::move(reply.windows);
}

// One exchange and the checks of its answer: the kind asked for, and the request id of the
// request asked (a repeated or a foreign answer names another).
template <typename Answer>
Answer AgentLink::ask(agent::Request request, const char* name, std::chrono::milliseconds limit,
                      const AgentProcess::WaitPump& pump) {
    const bool hello = std::holds_alternative<agent::Hello>(request);
    const std::uint32_t id = hello ? 0 : ++lastRequest_;
    setRequestId(request, id);
    agent::Reply reply = exchange(request, limit, pump);
    try {
        // Looked at before the id, so a refusal ends the link whichever request it names.
        if (const auto* error = std::get_if<agent::ErrorReply>(&reply)) {
            throw agent::ProtocolError(std::string("it refused the ") + name +
                                       " request: " + messageText(error->message));
        }
        auto* answer = std::get_if<Answer>(&reply);
        if (answer == nullptr) {
            throw agent::ProtocolError(std::string("its answer to the ") + name +
                                       " request is the answer to another request");
        }
        // With id 7 asked, a reply naming 6 was "answered before", while 0 or 8 was "never asked".
        if (const std::uint32_t named = agent::requestIdOf(reply); named != id) {
            throw agent::ProtocolError(
                std::string("its answer to the ") + name + " request " + std::to_string(id) +
                " names request " + std::to_string(named) +
                (named != 0 && named < id ? ", answered before" : ", never asked"));
        }
        return std::move(*answer);
    } catch (const agent::ProtocolError& e) {
        fail(std::string("the Windows agent broke the protocol: ") + e.what());
    }
}

agent::Reply AgentLink::exchange(const agent::Request& request, std::chrono::milliseconds limit,
                                 const AgentProcess::WaitPump& pump) {
    if (!ended_.empty()) {
        throw WindowSystemError(ended_);
    }
    // Thrown directly and not through fail(), so the exchange under way can still finish and the
    // link lives on.
    if (waiting_) {
        // Asked from an event handled while an answer is awaited: the answer would be
        // taken for the other request's.
        throw WindowSystemError("the Windows agent is still answering another request");
    }
    ++exchanges_;
    bool pumped = false;
    // Its destructor runs on return and on a throw, in the latter case after fail() has stopped
    // the agent. The flag is cleared before `ended` is called, so that callback may ask again; it
    // must not throw, since an exception leaving a destructor terminates the program.
    struct Waiting {
        AgentLink& link;
        bool& pumped;
        ~Waiting() {
            link.waiting_ = false;
            if (pumped && link.answerWait_.ended) {
                link.answerWait_.ended();
            }
        }
    } waiting{*this, pumped};
    waiting_ = true;
    try {
        // One deadline covers the write and both reads: with a limit of 20 s, a write that takes 3
        // s leaves 17 s for header and payload together.
        const QDeadlineTimer deadline(limit.count());
        process_.write(agent::framed(agent::encodeRequest(request)), deadline);
        const std::string header = process_.read(agent::kFrameHeaderSize, deadline, pump, &pumped);
        const std::string payload =
            process_.read(agent::payloadLength(header), deadline, pump, &pumped);
        return agent::decodeReply(payload);
    } catch (const WindowSystemError& e) {
        fail(e.what());
    } catch (const agent::ProtocolError& e) {
        fail(std::string("the Windows agent broke the protocol: ") + e.what());
    }
}

// Only the first reason is kept and only the first call kills the agent. The reason's first letter
// is raised if it is ASCII lower case, so "the Windows agent" becomes "The Windows agent". It must
// always throw, because callers that return a value end on it.
void AgentLink::fail(const std::string& reason) {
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
