#pragma once

// The agent as a child process: bytes written to its standard input and read from its
// standard output, every read bounded by a deadline. Its standard error (and so what Wine
// says) goes to a log file, which the messages of a failure name, or else is the program's.
//
// The agent's output comes through a pipe of our own that is read only as far as a read
// asks: whatever the agent writes beyond that waits in the pipe (64 KiB), and an agent that
// writes more blocks, so that no flood of output it was not asked for is held in memory.

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace win16 {

struct AgentCommand {
    QString program;
    QStringList arguments;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString errorLog; // where its standard error goes, replaced at each start; empty: ours
};

class AgentProcess {
public:
    // Called about every 50 ms while a read waits, so that a window can go on painting.
    using WaitPump = std::function<void()>;

    AgentProcess() = default;
    AgentProcess(const AgentProcess&) = delete;
    AgentProcess& operator=(const AgentProcess&) = delete;
    ~AgentProcess(); // closes the agent's input, gives it a moment to end, then kills it

    // Raises WindowSystemError when the program cannot be started.
    void start(const AgentCommand& command);
    // Raises WindowSystemError when the agent has not taken the bytes by the deadline; an
    // agent that has ended is told by the read that follows (it may have answered first).
    void write(const std::string& bytes, const QDeadlineTimer& deadline);
    // Exactly `size` bytes, or WindowSystemError once the agent has ended or the deadline
    // has passed. The message says which. `pump` (when set) runs while it waits and returns
    // true if it ran at least once.
    std::string read(std::size_t size, const QDeadlineTimer& deadline, const WaitPump& pump,
                     bool* pumped = nullptr);
    // Ends the agent at once.
    void kill();

private:
    QString endedText() const;
    std::string withLog(std::string message) const;
    void closeOutput();
    bool ended();

    QProcess process_;
    QString program_;
    QString errorLog_;
    int output_ = -1; // our end of the pipe the agent writes its answers to
};

} // namespace win16
