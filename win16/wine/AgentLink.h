#pragma once

// Quarrow's side of the agent's protocol: one request, one answer, each answer checked
// against the request it answers (its kind and its request id) and bounded by a time limit.
// Anything wrong (the agent ended, gave no answer in time, or answered what breaks the
// protocol) ends the link: the agent is stopped, and this and every later request raise
// WindowSystemError with the reason.

#include "agent/protocol/Protocol.h"
#include "win16/wine/AgentProcess.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace win16 {

class AgentLink {
public:
    struct Limits {
        std::chrono::milliseconds start{120000}; // Wine may build its prefix first
        std::chrono::milliseconds answer{20000};
    };

    // What the program does while an answer is awaited: `pump` runs about every 50 ms once
    // the agent is slow to answer, and `ended` once after a wait in which `pump` ran.
    struct AnswerWait {
        AgentProcess::WaitPump pump;
        std::function<void()> ended;
    };

    // Starts the agent and shakes hands; `pump` runs while it waits (see AgentProcess).
    AgentLink(const AgentCommand& command, Limits limits, const AgentProcess::WaitPump& pump = {});
    // Starts the agent alone: the handshake, which must come before any request, is
    // shakeHands(), so that the agent starts while the program does something else.
    struct Deferred {};
    AgentLink(const AgentCommand& command, Limits limits, Deferred);
    void shakeHands(const AgentProcess::WaitPump& pump);

    void setAnswerWait(AnswerWait wait) { answerWait_ = std::move(wait); }

    agent::WalkReply walk(std::uint64_t parent);
    agent::WindowReply describe(std::uint64_t window);
    // The facts of at most kMaxFactsWindows windows, in the order asked: one exchange.
    std::vector<agent::WindowFacts> facts(const std::vector<std::uint64_t>& windows);

    // What the agent said it runs on.
    const std::string& system() const { return system_; }
    // The number of exchanges so far, the handshake included.
    std::size_t exchanges() const { return exchanges_; }
    // True while an answer is awaited (a pump may run meanwhile).
    bool waiting() const { return waiting_; }

private:
    template <typename Answer>
    Answer ask(agent::Request request, const char* name, std::chrono::milliseconds limit,
               const AgentProcess::WaitPump& pump);
    agent::Reply exchange(const agent::Request& request, std::chrono::milliseconds limit,
                          const AgentProcess::WaitPump& pump);
    [[noreturn]] void fail(const std::string& reason);

    AgentProcess process_;
    Limits limits_;
    AnswerWait answerWait_;
    std::string system_;
    std::string ended_; // why the link ended; empty while it works
    std::size_t exchanges_ = 0;
    std::uint32_t lastRequest_ = 0;
    bool waiting_ = false;
};

} // namespace win16
