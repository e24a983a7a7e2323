/*
 * Holds back Qt's messages between the guard's construction and destruction, and turns a fatal one
 * into a single line and an exit. Qt calls its handler as a plain function with no object to go
 * with it, so handle() reaches the guard through theGuard, which the constructor sets and the
 * destructor clears. So only one guard may live at a time.
 */
#include "shell/DisplayGuard.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

constexpr int kNoDisplay = 2;

DisplayGuard* theGuard = nullptr;

} // namespace

DisplayGuard::DisplayGuard(std::function<void()> first)
    : first_(std::move(first)), previous_(qInstallMessageHandler(&DisplayGuard::handle)) {
    theGuard = this;
}

DisplayGuard::~DisplayGuard() {
    // The handler goes back before the replay, so a message that arrives meanwhile is not added to
    // held_ while the loop walks it.
    qInstallMessageHandler(previous_);
    theGuard = nullptr;
    for (const HeldMessage& held : held_) {
        const QMessageLogContext context(held.file.c_str(), held.line, held.function.c_str(),
                                         held.category.c_str());
        if (previous_ != nullptr) {
            previous_(held.type, context, held.text);
        } else {
            qt_message_output(held.type, context, held.text);
        }
    }
}

const char* DisplayGuard::message() {
    return "quarrow: cannot open a display; start it from a graphical session, or use --list "
           "to print the window tree without one\n";
}

void DisplayGuard::handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // Qt would abort after this; nothing of the program is half-done to be undone.
        if (theGuard != nullptr && theGuard->first_) {
            theGuard->first_();
        }
        std::fputs(message(), stderr);
        std::fflush(stderr);
        // _Exit runs no destructors, so the held messages are dropped with the process.
        std::_Exit(kNoDisplay);
    }
    if (theGuard != nullptr) {
        theGuard->held_.push_back({type, context.file != nullptr ? context.file : "", context.line,
                                   context.function != nullptr ? context.function : "",
                                   context.category != nullptr ? context.category : "", text});
    }
}
