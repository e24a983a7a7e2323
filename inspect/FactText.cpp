/*
 * Turns a record of native facts into text. factsText puts the sentence from factsStatusText ahead
 * of the facts, while whyNoNativeFacts asks the desktop itself instead of taking a record.
 */
#include "inspect/FactText.h"

namespace inspect {

std::string factsStatusText(const win16::NativeFacts& facts) {
    switch (facts.status) {
    case win16::NativeFacts::Status::Available:
        return facts.recorded ? "Recorded: read back from the snapshot file, as the window was "
                                "when it was recorded."
                              : "Read from the live window.";
    case win16::NativeFacts::Status::Gone:
        // With the reason "closed" and facts still held, this reads "The window has gone (closed).
        // The facts below are as it was last read."
        return "The window has gone" + (facts.reason.empty() ? "" : " (" + facts.reason + ")") +
               (facts.facts.empty() ? "." : ". The facts below are as it was last read.");
    case win16::NativeFacts::Status::NotAvailable:
        break;
    }
    return "No native facts: " +
           (facts.reason.empty() ? std::string("not available on this desktop") : facts.reason) +
           ".";
}

std::string factsText(const win16::NativeFacts& facts) {
    std::string text;
    if (!facts.nativeId.empty()) {
        text += "Native Id: " + facts.nativeId + "\n";
    }
    text += factsStatusText(facts) + "\n";
    // The table sets the order of the groups, and a fact whose group is not in it is left out;
    // within a group the facts keep the record's order.
    for (const win16::FactGroupName& group : win16::kFactGroups) {
        bool named = false;
        for (const win16::Fact& fact : facts.facts) {
            if (fact.group != group.group) {
                continue;
            }
            // The heading waits for the first matching fact, so an empty group leaves none.
            if (!named) {
                text += "\n[" + std::string(group.caption) + "]\n";
                named = true;
            }
            text += fact.label + ": " + fact.shownValue() + "\n";
        }
    }
    return text;
}

std::string whyNoNativeFacts(const win16::WindowSystem& desktop) {
    if (win16::hasNativeFacts(desktop)) {
        return {};
    }
    const std::string reason = desktop.nativeFacts(0).reason;
    return reason.empty() ? "not available on this desktop" : reason;
}

} // namespace inspect
