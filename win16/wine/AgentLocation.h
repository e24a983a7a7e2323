#pragma once

// Where quarrow-agent.exe is and how Wine starts it: the user's WINE (default "wine") and
// WINEPREFIX, as for any Windows program, and WINEDEBUG=-all unless the user set it. What
// Wine says (a new prefix made, its programs' complaints) goes to wineLogFile(), off the
// terminal.

#include "win16/wine/AgentProcess.h"

#include <QString>

namespace win16 {

// QUARROW_AGENT when set, else the agent beside the program: ../agent/ in the build tree,
// ../lib/quarrow/ once installed. Raises WindowSystemError naming the places looked in.
QString agentExecutable(const QString& programDirectory);

// $XDG_STATE_HOME/quarrow/wine.log (~/.local/state by default), its folder made; empty
// when it cannot be.
QString wineLogFile();

// Raises WindowSystemError, with what to install, when there is no such WINE program.
AgentCommand wineAgentCommand(const QString& programDirectory);

} // namespace win16
