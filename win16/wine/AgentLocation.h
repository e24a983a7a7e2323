#pragma once

// Where quarrow-agent.exe is and how Wine starts it: the user's WINE (default "wine") and
// WINEPREFIX, as for any Windows program, and WINEDEBUG=-all unless the user set it, so
// that Wine's own chatter stays off the terminal.

#include "win16/wine/AgentProcess.h"

#include <QString>

namespace win16 {

// QUARROW_AGENT when set, else the agent beside the program: ../agent/ in the build tree,
// ../lib/quarrow/ once installed. Raises WindowSystemError naming the places looked in.
QString agentExecutable(const QString& programDirectory);

AgentCommand wineAgentCommand(const QString& programDirectory);

} // namespace win16
