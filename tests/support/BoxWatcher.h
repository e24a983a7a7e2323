#pragma once

// Reads and closes the program's modal message boxes from a timer, so that tests see the
// real box: caption, text, icon and buttons, as the user would.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

namespace testing {

struct SeenBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QString objectName;
    bool applicationModal = false;
};

class BoxWatcher : public QObject {
public:
    // Starts watching at once; every box found is recorded and answered with OK.
    BoxWatcher() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { closeOpenBoxes(); });
        timer_.start();
    }

    const std::vector<SeenBox>& boxes() const { return boxes_; }
    void clear() { boxes_.clear(); }

private:
    void closeOpenBoxes() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible()) {
                continue;
            }
            boxes_.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                              box->objectName(), box->windowModality() == Qt::ApplicationModal});
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        }
    }

    QTimer timer_;
    std::vector<SeenBox> boxes_;
};

} // namespace testing
