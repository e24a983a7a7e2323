#include "shell/ShellResources.h"

#include <QtGlobal>

// Outside every namespace, as the resource registration requires.
static void registerShellResources() {
    Q_INIT_RESOURCE(shell);
}

void initShellResources() {
    static const bool registered = (registerShellResources(), true);
    (void)registered;
}
