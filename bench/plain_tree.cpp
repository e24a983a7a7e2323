// The plain Qt program that the program is measured against: a window of the main window's
// size holding a QTreeView (uniform row heights) over a QStandardItemModel, its desktop a
// snapshot file loaded with QJsonDocument. What a developer would write first.
//
//   bench_plain_tree --startup FILE  loads the file, shows the window, and ends after its
//                                    first paint, writing "painted"
//   bench_plain_tree --find FILE     on the offscreen platform: loads the file, shows the
//                                    window, then lists the top-level windows as Find does
//                                    (appended in one batch) and writes "MS RESIDENT_KIB":
//                                    the milliseconds from the start of the listing to the
//                                    rows shown, and the resident memory after it

#include "BenchFigures.h"
#include "shell/FirstPaintExit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

QJsonDocument load(const char* path) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_plain_tree: cannot read %s\n", path);
        std::exit(1);
    }
    return QJsonDocument::fromJson(file.readAll());
}

// The window's entry text as the program shows it, or nothing for a hidden system window.
QString entryText(const QJsonObject& window) {
    const QString title = window.value(QLatin1String("title")).toString();
    if (!title.isEmpty()) {
        return title;
    }
    const QString className = window.value(QLatin1String("class")).toString();
    if (className.contains(QLatin1String("#32")) || className.contains(QLatin1String("#42"))) {
        return {};
    }
    return QLatin1String("{ ClassName: ") + className + QLatin1String(" }");
}

} // namespace

int main(int argc, char** argv) {
    const bool find = argc == 3 && std::strcmp(argv[1], "--find") == 0;
    if (argc != 3 || (!find && std::strcmp(argv[1], "--startup") != 0)) {
        std::fputs("usage: bench_plain_tree --startup|--find FILE\n", stderr);
        return 2;
    }
    if (find) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    if (!find) {
        FirstPaintExit::arm({QStringLiteral("window")});
    }
    const QJsonDocument desktop = load(argv[2]);
    QWidget window;
    window.setObjectName(QStringLiteral("window"));
    window.resize(458, 327);
    auto* layout = new QVBoxLayout(&window);
    auto* view = new QTreeView(&window);
    view->setUniformRowHeights(true);
    view->setHeaderHidden(true);
    QStandardItemModel model;
    view->setModel(&model);
    layout->addWidget(view);
    window.show();
    if (!find) {
        return QApplication::exec();
    }
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    QList<QStandardItem*> rows;
    for (const QJsonValue value : desktop.object().value(QLatin1String("windows")).toArray()) {
        const QJsonObject windowObject = value.toObject();
        const QString text = entryText(windowObject);
        if (!text.isEmpty()) {
            auto* item = new QStandardItem(text);
            item->setData(windowObject.value(QLatin1String("handle")).toInt(), Qt::UserRole);
            item->setEditable(false);
            rows.append(item);
        }
    }
    model.invisibleRootItem()->appendRows(rows);
    QApplication::processEvents();
    QApplication::processEvents();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    std::printf("%.3f %ld %lld\n", ms, bench::statusKib("VmRSS"),
                static_cast<long long>(model.rowCount()));
    return 0;
}
