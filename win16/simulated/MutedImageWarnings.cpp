/*
 * Filters Qt's messages for as long as an object lives; since a Qt handler is a plain function
 * with no object to ask, the handler it replaced is also kept in a file-wide pointer.
 */
#include "win16/simulated/MutedImageWarnings.h"

#include <QString>

#include <cstring>

namespace win16 {

namespace {

QtMessageHandler outerHandler = nullptr;

bool isImageWarning(const QMessageLogContext& context, const QString& message) {
    return (context.category != nullptr && std::strcmp(context.category, "qt.gui.imageio") == 0) ||
           message.startsWith(QLatin1String("libpng"));
}

void dropImageWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // A fatal message passes even when it concerns an image, because Qt ends the program after it.
    if (type == QtFatalMsg || !isImageWarning(context, message)) {
        if (outerHandler != nullptr) {
            outerHandler(type, context, message);
        } else {
            qt_message_output(type, context, message);
        }
    }
}

} // namespace

MutedImageWarnings::MutedImageWarnings() : previous_(qInstallMessageHandler(dropImageWarnings)) {
    outerHandler = previous_;
}

MutedImageWarnings::~MutedImageWarnings() {
    qInstallMessageHandler(previous_);
    outerHandler = nullptr;
}

} // namespace win16
