#pragma once

// While one of these lives, the warnings that Qt's image readers and the libraries under
// them print about a broken picture are dropped: the reader that checks the picture says
// what is wrong in its own message, and a user reads that one alone. Every other message
// goes on to the handler that was installed before.

#include <QtGlobal>

namespace win16 {

class MutedImageWarnings {
public:
    MutedImageWarnings();
    ~MutedImageWarnings();
    MutedImageWarnings(const MutedImageWarnings&) = delete;
    MutedImageWarnings& operator=(const MutedImageWarnings&) = delete;

private:
    QtMessageHandler previous_;
};

} // namespace win16
