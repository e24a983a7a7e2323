/*
 * Builds the command that starts the agent under Wine, from environment variables and the
 * directory of the running program. wineAgentCommand() is the way in: it finds the agent, then
 * checks that Wine can be run, then prepares the log path, so a missing agent is reported before a
 * missing Wine. Nothing is started here.
 */
#include "win16/wine/AgentLocation.h"

#include "win16/EscapedText.h"
#include "win16/WindowSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace win16 {

QString agentExecutable(const QString& programDirectory) {
    const QString chosen = qEnvironmentVariable("QUARROW_AGENT");
    if (!chosen.isEmpty()) {
        // A name that is set but wrong raises an error instead of falling back to the usual
        // places, so a mistyped override cannot quietly run another agent.
        if (!QFileInfo(chosen).isFile()) {
            throw WindowSystemError("QUARROW_AGENT names no file: " + chosen.toStdString());
        }
        return chosen;
    }
    const QDir here(programDirectory);
    const QStringList places{here.filePath(QStringLiteral("../agent/quarrow-agent.exe")),
                             here.filePath(QStringLiteral("../lib/quarrow/quarrow-agent.exe"))};
    for (const QString& place : places) {
        if (QFileInfo(place).isFile()) {
            return QFileInfo(place).absoluteFilePath();
        }
    }
    throw WindowSystemError("quarrow-agent.exe is not installed (looked for " +
                            QDir::cleanPath(places[0]).toStdString() + " and " +
                            QDir::cleanPath(places[1]).toStdString() +
                            "; QUARROW_AGENT may name it)");
}

QString wineLogFile() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset value is not absolute either, so it takes the same way out as a relative one, which
    // would move with the working directory.
    if (!QDir::isAbsolutePath(state)) {
        state = QDir::home().filePath(QStringLiteral(".local/state"));
    }
    const QDir folder(QDir(state).filePath(QStringLiteral("quarrow")));
    // The empty path makes AgentProcess::start() forward the agent's errors to our own standard
    // error, so a folder that cannot be made does not stop the start.
    if (!folder.mkpath(QStringLiteral("."))) {
        return {};
    }
    return folder.filePath(QStringLiteral("wine.log"));
}

AgentCommand wineAgentCommand(const QString& programDirectory) {
    AgentCommand command;
    command.program = qEnvironmentVariable("WINE", QStringLiteral("wine"));
    command.arguments = {agentExecutable(programDirectory)};
    if (QStandardPaths::findExecutable(command.program).isEmpty()) {
        throw WindowSystemError("cannot start " + messageText(command.program.toStdString()) +
                                ": no such program; install Wine (on Debian 12: apt install "
                                "wine wine64), or name it in WINE");
    }
    command.errorLog = wineLogFile();
    if (!command.environment.contains(QStringLiteral("WINEDEBUG"))) {
        command.environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    }
    return command;
}

} // namespace win16
