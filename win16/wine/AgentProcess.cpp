#include "win16/wine/AgentProcess.h"

#include "win16/WindowSystem.h"

#include <algorithm>

namespace win16 {

namespace {

constexpr int kPumpIntervalMs = 50;

std::string utf8(const QString& text) {
    return text.toStdString();
}

} // namespace

AgentProcess::~AgentProcess() {
    if (process_.state() == QProcess::NotRunning) {
        return;
    }
    process_.closeWriteChannel();
    if (!process_.waitForFinished(2000)) {
        kill();
    }
}

void AgentProcess::start(const AgentCommand& command) {
    program_ = command.program;
    errorLog_ = command.errorLog;
    process_.setProcessEnvironment(command.environment);
    if (errorLog_.isEmpty()) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    } else {
        process_.setStandardErrorFile(errorLog_);
    }
    process_.start(command.program, command.arguments,
                   QIODevice::ReadWrite | QIODevice::Unbuffered);
    if (!process_.waitForStarted(10000)) {
        throw WindowSystemError("cannot start " + utf8(command.program) + ": " +
                                utf8(process_.errorString()));
    }
}

void AgentProcess::write(const std::string& bytes) {
    if (process_.state() != QProcess::Running) {
        throw WindowSystemError(withLog(utf8(endedText())));
    }
    process_.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::string AgentProcess::read(std::size_t size, const QDeadlineTimer& deadline,
                               const WaitPump& pump) {
    std::string bytes;
    bytes.reserve(
        std::min<std::size_t>(size, 1 << 20)); // grows with what comes, not what is announced
    while (bytes.size() < size) {
        if (process_.bytesAvailable() > 0) {
            const auto wanted = static_cast<qint64>(size - bytes.size());
            const QByteArray got = process_.read(std::min<qint64>(wanted, 1 << 20));
            bytes.append(got.constData(), static_cast<std::size_t>(got.size()));
            continue;
        }
        if (process_.state() == QProcess::NotRunning) {
            throw WindowSystemError(withLog(utf8(endedText())));
        }
        if (deadline.hasExpired()) {
            kill();
            throw WindowSystemError(withLog("the Windows agent gave no answer in time"));
        }
        const qint64 left = deadline.remainingTime();
        const int wait = static_cast<int>(pump ? std::min<qint64>(left, kPumpIntervalMs) : left);
        if (!process_.waitForReadyRead(std::max(wait, 1)) && pump) {
            pump();
        }
    }
    return bytes;
}

void AgentProcess::kill() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

QString AgentProcess::endedText() const {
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
