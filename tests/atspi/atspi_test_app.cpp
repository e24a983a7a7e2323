// A Qt program with a known widget tree, for the tests and the benchmark of the
// accessibility desktop: a dialog with labelled buttons, an edit field, a list and nested
// panels. With --widgets N it holds N more labelled buttons in nested panels (ten a panel).
// --caption TEXT names the dialog. With --churn N it holds N buttons "Churn R I" in a panel
// of their own; each line "drop" on its standard input destroys them (it prints "dropped"),
// each line "make" destroys those there are and makes N new ones of the next round R (it
// prints "made R"). It prints "ready" once its window is shown.

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv) {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    int extra = 0;
    int churn = 0;
    QString title = QStringLiteral("Test dialog");
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--widgets") == 0) {
            extra = std::stoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--caption") == 0) {
            title = QString::fromLocal8Bit(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--churn") == 0) {
            churn = std::stoi(argv[i + 1]);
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
    std::vector<QPushButton*> churned;
    int round = 0;
    auto* churnPanel = new QGroupBox(QStringLiteral("Churn"));
    auto* churnLayout = new QVBoxLayout(churnPanel);
    const auto drop = [&] {
        for (QPushButton* button : churned) {
            delete button;
        }
        churned.clear();
    };
    const auto make = [&] {
        drop();
        for (int i = 0; i < churn; ++i) {
            churned.push_back(
                new QPushButton(QStringLiteral("Churn %1 %2").arg(round).arg(i), churnPanel));
            churnLayout->addWidget(churned.back());
        }
    };
    std::string pending; // what came of a line on the standard input
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    input.setEnabled(churn > 0);
    if (churn > 0) {
        layout->addWidget(churnPanel);
        make();
        QObject::connect(&input, &QSocketNotifier::activated, [&] {
            char chunk[256];
            const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (got <= 0) {
                input.setEnabled(false);
                return;
            }
            pending.append(chunk, static_cast<std::size_t>(got));
            for (auto end = pending.find('\n'); end != std::string::npos;
                 end = pending.find('\n')) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (line == "drop") {
                    drop();
                    std::puts("dropped");
                } else if (line == "make") {
                    ++round;
                    make();
                    std::printf("made %d\n", round);
                }
                std::fflush(stdout);
            }
        });
    } else {
        delete churnPanel;
    }
    dialog.show();
    QTimer::singleShot(0, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return app.exec();
}
