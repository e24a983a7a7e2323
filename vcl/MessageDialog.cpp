/*
 * Shows an error text in a message box run through execProgramModal.
 */
#include "vcl/MessageDialog.h"

#include "vcl/ProgramModal.h"

#include <QMessageBox>

namespace vcl {

void showErrorDialog(const QString& text) {
    // No parent is passed, so the box is a top-level window.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("vcl_error_dialog"));
    execProgramModal(box);
}

} // namespace vcl
