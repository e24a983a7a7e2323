#pragma once

// Opening the display, as a user without one should see it fail. Where no display (and no
// other platform) can be opened, Qt prints its own lines and aborts the program; while a
// DisplayGuard lives, Qt's messages are held back, and the fatal one gives the program's
// own one line on standard error and exit status 2 instead. Once the display is open, the
// held messages go on as they came.

#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <string>
#include <vector>

class DisplayGuard {
public:
    // `first` runs before the program gives up for want of a display (it may end the program
    // with a message of its own).
    explicit DisplayGuard(std::function<void()> first = {});
    ~DisplayGuard(); // the messages held so far go on to the handler before it
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;

    static const char* message();
    // Qt's messages so far are never shown: the program ends before Qt has done anything.
    void dropHeldMessages() { held_.clear(); }

private:
    struct HeldMessage {
        QtMsgType type;
        std::string file;
        int line;
        std::string function;
        std::string category;
        QString text;
    };

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    std::function<void()> first_;
    QtMessageHandler previous_;
    std::vector<HeldMessage> held_;
};
