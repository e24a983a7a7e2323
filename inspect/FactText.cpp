#include "inspect/FactText.h"

namespace inspect {

std::string_view factGroupName(win16::FactGroup group) {
    switch (group) {
    case win16::FactGroup::General:
        return "General";
    case win16::FactGroup::Styles:
        return "Styles";
    case win16::FactGroup::Links:
        return "Links";
    case win16::FactGroup::Class:
        return "Class";
    case win16::FactGroup::Process:
        return "Process";
    case win16::FactGroup::Properties:
        return "All properties";
    }
    return "Other";
}

std::string factValueText(const win16::Fact& fact) {
    return fact.hasValue() ? fact.value : "(" + fact.missing + ")";
}

std::string factsStatusText(const win16::NativeFacts& facts) {
    switch (facts.status) {
    case win16::NativeFacts::Status::Available:
        return facts.recorded ? "Recorded: read back from the snapshot file, as the window was "
                                "when it was recorded."
                              : "Read from the live window.";
    case win16::NativeFacts::Status::Gone:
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
    for (const win16::FactGroup group : kFactGroups) {
        bool named = false;
        for (const win16::Fact& fact : facts.facts) {
            if (fact.group != group) {
                continue;
            }
            if (!named) {
                text += "\n[" + std::string(factGroupName(group)) + "]\n";
                named = true;
            }
            text += fact.label + ": " + factValueText(fact) + "\n";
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
