// The window list at the size of a full desktop, through the real main window on the
// offscreen platform: Find over 65,535 top-level windows, Children on an entry whose
// window has 10,000 descendants, and the listing of --list for a desktop of 65,535
// windows. Each should stay within a blink (well under a second).

#include "shell/Quarrow_main.h"
#include "vcl/Application.h"
#include "vcl/Outline.h"
#include "win16/SimulatedDesktop.h"
#include "winlist/TreeListing.h"
#include "winlist/WindowList.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMaxWindows = 65535;

win16::Window window(int handle, const std::string& title) {
    win16::Window w;
    w.handle = static_cast<win16::HWND>(handle);
    w.className = "Button";
    w.title = title;
    return w;
}

// `topLevel` windows; the first holds `descendants` more, ten to a level-2 window.
void installDesktop(int topLevel, int descendants) {
    win16::Desktop desktop;
    desktop.classes.push_back({});
    desktop.classes.back().name = "Button";
    int handle = 1;
    for (int i = 0; i < topLevel; ++i) {
        desktop.windows.push_back(window(handle++, "Window " + std::to_string(i)));
    }
    for (int i = 0; i < descendants; i += 10) {
        win16::Window group = window(handle++, "");
        for (int k = 1; k < 10 && i + k < descendants; ++k) {
            group.children.push_back(window(handle++, "Child " + std::to_string(i + k)));
        }
        desktop.windows.front().children.push_back(std::move(group));
    }
    win16::InstallWindowSystem(std::make_shared<win16::SimulatedDesktop>(std::move(desktop)));
}

struct MainWindow {
    vcl::Application app{*qApp};
    TQuarrow_Main* form = app.createForm<TQuarrow_Main>();
    MainWindow() {
        form->showNormal();
        QApplication::processEvents();
    }
    void click(const char* name) {
        QTest::mouseClick(form->findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
    }
};

void findOnAFullDesktop(benchmark::State& state) {
    installDesktop(kMaxWindows, 0);
    MainWindow main;
    for (auto _ : state) {
        main.click("btnFind");
        QApplication::processEvents();
    }
    state.counters["entries"] = main.form->outline1().count();
}

void childrenOfAWindowWithTenThousandDescendants(benchmark::State& state) {
    installDesktop(100, 10000);
    MainWindow main;
    for (auto _ : state) {
        state.PauseTiming();
        main.click("btnFind");
        QApplication::processEvents();
        state.ResumeTiming();
        main.click("btnChildren");
        QApplication::processEvents();
    }
    state.counters["entries"] = main.form->outline1().count();
}

void listingOfAFullDesktop(benchmark::State& state) {
    installDesktop(kMaxWindows - 20000, 20000);
    vcl::Outline entries;
    vcl::Outline handles;
    winlist::WindowList list(entries, handles);
    winlist::setMainWindowList(&list);
    std::size_t bytes = 0;
    for (auto _ : state) {
        winlist::openEveryTopLevelEntry(list, [](const std::string&) {});
        bytes = winlist::treeListing(entries, handles).size();
    }
    winlist::setMainWindowList(nullptr);
    state.counters["entries"] = entries.count();
    state.counters["bytes"] = static_cast<double>(bytes);
}

} // namespace

BENCHMARK(findOnAFullDesktop)->Unit(benchmark::kMillisecond);
BENCHMARK(childrenOfAWindowWithTenThousandDescendants)->Unit(benchmark::kMillisecond);
BENCHMARK(listingOfAFullDesktop)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
