/*
 * Works out the command that runs the agent under Wine: agentExecutable finds the file, and
 * wineAgentCommand makes it the sole argument of the Wine program. Environment variables go before
 * the built-in choices.
 */
#include "win16/wine/AgentLocation.h"

#include "win16/WindowSystem.h"

#include <QDir>
#include <QFileInfo>

namespace win16 {

QString agentExecutable(const QString& programDirectory) {
    const QString chosen = qEnvironmentVariable("QUARROW_AGENT");
    if (!chosen.isEmpty()) {
        // A wrong path raises an error instead of falling back to the installed places, so the
        // setting is not silently ignored. An empty variable counts as unset.
        if (!QFileInfo(chosen).isFile()) {
            throw WindowSystemError("QUARROW_AGENT names no file: " + chosen.toStdString());
        }
        return chosen;
    }
    const QDir here(programDirectory);
    const QStringList places{here.filePath(QStringLiteral("../agent/quarrow-agent.exe")),
                             here.filePath(QStringLiteral("../lib/quarrow/quarrow-agent.exe"))};
    // The first place that holds a file wins, so "../agent" goes before "../lib/quarrow".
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

AgentCommand wineAgentCommand(const QString& programDirectory) {
    AgentCommand command;
    command.program = qEnvironmentVariable("WINE", QStringLiteral("wine"));
    command.arguments = {agentExecutable(programDirectory)};
    // Silences Wine's debug output unless the environment already has a setting of its own.
    if (!command.environment.contains(QStringLiteral("WINEDEBUG"))) {
        command.environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    }
    return command;
}

} // namespace win16
