#include "vcl/MessageDialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace vcl {

void showErrorDialog(const QString& text) {
    QPointer<QWidget> previouslyActive = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("vcl_error_dialog"));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    if (previouslyActive) {
        previouslyActive->activateWindow();
    }
}

} // namespace vcl
