/*
 * Runs the agent as a child process and exchanges bytes with it under deadlines. QProcess carries
 * the input and the life of the process, while the output comes through a raw pipe that read()
 * polls itself. start() must come first, since it makes that pipe; write() and read() then
 * alternate for each request and answer. Both kill the agent when the deadline passes, because a
 * late answer would otherwise be taken for the answer to the next request.
 */
#include "win16/wine/AgentProcess.h"

#include "win16/WindowSystem.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace win16 {

namespace {

constexpr int kPumpIntervalMs = 50;
constexpr std::size_t kReadChunk = 1 << 16;

std::string utf8(const QString& text) {
    return text.toStdString();
}

} // namespace

AgentProcess::~AgentProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(2000)) {
            kill();
        }
    }
    closeOutput();
}

void AgentProcess::start(const AgentCommand& command) {
    program_ = command.program;
    int pipe[2] = {-1, -1};
    // O_CLOEXEC keeps both ends out of any child that is started. The dup2() in the child modifier
    // makes a copy without that flag, so the agent keeps the pipe as its standard output and
    // nothing else of it.
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        throw WindowSystemError(std::string("cannot make a pipe for the Windows agent: ") +
                                std::strerror(errno));
    }
    output_ = pipe[0];
    const int agentEnd = pipe[1];
    errorLog_ = command.errorLog;
    process_.setProcessEnvironment(command.environment);
    if (errorLog_.isEmpty()) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    } else {
        process_.setStandardErrorFile(errorLog_);
    }
    process_.setStandardOutputFile(QProcess::nullDevice());
    // In the agent, after QProcess has set up its standard files: its output is our pipe.
    process_.setChildProcessModifier([agentEnd] { ::dup2(agentEnd, STDOUT_FILENO); });
    // Our copy of agentEnd is closed straight after the start. Were it left open, the pipe would
    // still have a writer once the agent ended, and read() would not see the end of the output.
    process_.start(command.program, command.arguments,
                   QIODevice::ReadWrite | QIODevice::Unbuffered);
    ::close(agentEnd);
    if (!process_.waitForStarted(10000)) {
        closeOutput();
        throw WindowSystemError("cannot start " + utf8(command.program) + ": " +
                                utf8(process_.errorString()));
    }
    ::fcntl(output_, F_SETFL, ::fcntl(output_, F_GETFL) | O_NONBLOCK);
}

void AgentProcess::write(const std::string& bytes, const QDeadlineTimer& deadline) {
    // An agent that has ended may have answered before it did: the read that follows tells.
    if (process_.state() != QProcess::Running) {
        return;
    }
    process_.write(bytes.data(), static_cast<qint64>(bytes.size()));
    while (process_.bytesToWrite() > 0 && process_.state() == QProcess::Running) {
        if (deadline.hasExpired()) {
            kill();
            throw WindowSystemError(withLog("the Windows agent took no request in time"));
        }
        // Waits in short steps so that the state and the deadline are looked at again: with 120 ms
        // left the waits are about 50, 50 and 20 ms. The lower bound of 1 keeps a negative time,
        // which means no limit to Qt, from being passed on.
        process_.waitForBytesWritten(
            static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, kPumpIntervalMs)));
    }
}

std::string AgentProcess::read(std::size_t size, const QDeadlineTimer& deadline,
                               const WaitPump& pump, bool* pumped) {
    std::string bytes;
    // Grows with what comes, not with what is announced.
    bytes.reserve(std::min<std::size_t>(size, 1 << 20));
    char chunk[kReadChunk];
    while (bytes.size() < size) {
        // Asks for no more than is still missing, so bytes of a later answer stay in the pipe. For
        // 70000 bytes the first call asks for 65536 and, if it gets them all, the second for 4464.
        const ssize_t got = ::read(output_, chunk, std::min(size - bytes.size(), kReadChunk));
        if (got > 0) {
            bytes.append(chunk, static_cast<std::size_t>(got));
            continue;
        }
        if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            // The agent closed its output: it has ended, or is about to.
            process_.waitForFinished(2000);
            throw WindowSystemError(withLog(utf8(endedText())));
        }
        if (ended()) {
            // Whatever it wrote before it ended is read first.
            pollfd last{output_, POLLIN, 0};
            if (::poll(&last, 1, 0) > 0) {
                continue;
            }
            throw WindowSystemError(withLog(utf8(endedText())));
        }
        if (deadline.hasExpired()) {
            kill();
            throw WindowSystemError(withLog("the Windows agent gave no answer in time"));
        }
        const qint64 left = std::max<qint64>(deadline.remainingTime(), 1);
        pollfd ready{output_, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(std::min<qint64>(left, kPumpIntervalMs))) == 0 &&
            pump) {
            pump();
            // The flag is only ever raised here, so the caller must clear it before the call.
            if (pumped != nullptr) {
                *pumped = true;
            }
        }
    }
    return bytes;
}

bool AgentProcess::ended() {
    // The state alone may lag behind when no event loop runs; a wait of 0 ms lets QProcess notice
    // an exit without blocking.
    return process_.state() == QProcess::NotRunning || process_.waitForFinished(0);
}

void AgentProcess::kill() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

void AgentProcess::closeOutput() {
    if (output_ >= 0) {
        ::close(output_);
        output_ = -1;
    }
}

QString AgentProcess::endedText() const {
    if (process_.state() != QProcess::NotRunning) {
        return QStringLiteral("the Windows agent (%1) closed its output").arg(program_);
    }
    if (process_.exitStatus() == QProcess::CrashExit) {
        return QStringLiteral("the Windows agent (%1) ended abnormally").arg(program_);
    }
    return QStringLiteral("the Windows agent (%1) ended with exit status %2")
        .arg(program_)
        .arg(process_.exitCode());
}

std::string AgentProcess::withLog(std::string message) const {
    if (!errorLog_.isEmpty()) {
        message += " (what Wine said: " + utf8(errorLog_) + ")";
    }
    return message;
}

} // namespace win16
