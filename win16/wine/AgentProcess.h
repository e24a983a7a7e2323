#pragma once

// The agent as a child process: bytes written to its standard input and read from its
// standard output, every read bounded by a deadline. Its standard error is the program's
// own, so that what Wine says reaches the user's terminal.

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
    void write(const std::string& bytes);
    // Exactly `size` bytes, or WindowSystemError once the agent has ended or the deadline
    // has passed. The message says which.
    std::string read(std::size_t size, const QDeadlineTimer& deadline, const WaitPump& pump);
    // Ends the agent at once.
    void kill();

private:
    QString endedText() const;

    QProcess process_;
    QString program_;
};

} // namespace win16
