#pragma once

// The native facts of two corresponding windows of two recordings compared, fact by fact
// under each fact's key ("fact.WM_CLASS"). The facts that change from one run of a program
// to the next (native ids and links to other windows, process and thread ids, geometry, the
// mapped, visible or iconic state) are left out unless all are asked for.

#include "compare/DesktopDiff.h"
#include "snapshot/Desktop.h"

#include <vector>

namespace compare {

// True for a fact that differs from run to run even when nothing about the window has.
bool changesFromRunToRun(const win16::Fact& fact);

// Adds a change for each key whose facts differ; a window without recorded facts (null)
// on one side has "(not recorded)" there. Nothing when neither side has any.
void addFactChanges(std::vector<FieldChange>& fields, const win16::RecordedFacts* before,
                    const win16::RecordedFacts* after, bool all);

} // namespace compare
