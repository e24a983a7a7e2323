// A Qt program with a known widget tree, for the tests and the benchmark of the
// accessibility desktop: a dialog with labelled buttons, an edit field, a list and nested
// panels. With --widgets N it holds N more labelled buttons in nested panels (ten a panel).
// --caption TEXT names the dialog. It prints "ready" once its window is shown.

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    int extra = 0;
    QString title = QStringLiteral("Test dialog");
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--widgets") == 0) {
            extra = std::stoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--caption") == 0) {
            title = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    QDialog dialog;
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* outer = new QGroupBox(QStringLiteral("Outer panel"));
    auto* outerLayout = new QVBoxLayout(outer);
    auto* nameLabel = new QLabel(QStringLiteral("Name:"));
    auto* name = new QLineEdit(QStringLiteral("typed text"));
    name->setAccessibleName(QStringLiteral("Name field"));
    nameLabel->setBuddy(name);
    outerLayout->addWidget(nameLabel);
    outerLayout->addWidget(name);
    auto* inner = new QGroupBox(QStringLiteral("Inner panel"));
    auto* innerLayout = new QVBoxLayout(inner);
    auto* list = new QListWidget;
    list->setAccessibleName(QStringLiteral("Fruit"));
    list->addItems({QStringLiteral("Apple"), QStringLiteral("Banana"), QStringLiteral("Cherry")});
    innerLayout->addWidget(list);
    auto* apply = new QPushButton(QStringLiteral("Apply"));
    innerLayout->addWidget(apply);
    outerLayout->addWidget(inner);
    layout->addWidget(outer);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    layout->addWidget(ok);
    layout->addWidget(cancel);
    if (extra > 0) {
        auto* many = new QGroupBox(QStringLiteral("Many"));
        auto* manyLayout = new QVBoxLayout(many);
        QGroupBox* panel = nullptr;
        QVBoxLayout* panelLayout = nullptr;
        for (int i = 0; i < extra; ++i) {
            if (i % 10 == 0) {
                panel = new QGroupBox(QStringLiteral("Panel %1").arg(i / 10));
                panelLayout = new QVBoxLayout(panel);
                manyLayout->addWidget(panel);
                ++i; // the panel is one of the widgets
                if (i >= extra) {
                    break;
                }
            }
            panelLayout->addWidget(new QPushButton(QStringLiteral("Button %1").arg(i)));
        }
        layout->addWidget(many);
    }
    dialog.show();
    QTimer::singleShot(0, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return app.exec();
}
