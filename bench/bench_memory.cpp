// Peak resident memory after Find on 65,535 top-level windows, through the real main window
// on the offscreen platform: at most 2 times the bytes of the texts both trees hold plus the
// fixed cost of the empty program, measured in the same run as the same program making
// Find on a desktop without windows.
//
// Each figure comes from a child process of its own (this program started again with
// --child COUNT), which reads its peak (VmHWM) from /proc/self/status after Find. The
// windows are made up from their handles when asked (MadeUpDesktop), so that the peak is
// the program's alone: on a real desktop the window manager keeps the windows, not the
// inspector.

#include "BenchFigures.h"
#include "ChildProcess.h"
#include "MadeUpDesktop.h"
#include "shell/Quarrow_main.h"
#include "vcl/Application.h"
#include "vcl/Outline.h"
#include "vcl/OutlineView.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr int kWindows = 65535;

std::size_t textBytes(const vcl::Outline& outline) {
    std::size_t bytes = 0;
    for (int item = 1; item <= outline.count(); ++item) {
        bytes += outline.textOf(static_cast<vcl::Outline::ItemId>(item)).size();
    }
    return bytes;
}

// Writes "PEAK_KIB TEXT_BYTES ENTRIES RESIDENT_KIB".
int runChild(int argc, char** argv, int windows) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    vcl::Application app(qapp);
    win16::InstallWindowSystem(std::make_shared<bench::MadeUpDesktop>(windows));
    auto* form = app.createForm<TQuarrow_Main>();
    form->showNormal();
    QApplication::processEvents();
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("btnFind")), Qt::LeftButton);
    QApplication::processEvents();
    form->findChild<vcl::OutlineView*>(QStringLiteral("Outline1"))->viewport()->repaint();
    const std::size_t texts = textBytes(form->outline1()) + textBytes(form->outline2());
    std::printf("%ld %zu %d %ld\n", bench::statusKib("VmHWM"), texts, form->outline1().count(),
                bench::statusKib("VmRSS"));
    std::fflush(stdout);
    return 0;
}

struct ChildFigures {
    double peakKib = 0;
    double textBytes = 0;
    double entries = 0;
    double residentKib = 0;
};

ChildFigures measureChild(int windows) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::istringstream line(
        bench::runUntilFirstLine({self, "--child", std::to_string(windows)}).text);
    ChildFigures figures;
    line >> figures.peakKib >> figures.textBytes >> figures.entries >> figures.residentKib;
    return figures;
}

void memoryAfterFind(benchmark::State& state) {
    ChildFigures empty;
    ChildFigures full;
    for (auto _ : state) {
        empty = measureChild(0);
        full = measureChild(kWindows);
    }
    const double textKib = full.textBytes / 1024.0;
    state.counters["peak_kib"] = full.peakKib;
    state.counters["empty_kib"] = empty.peakKib;
    state.counters["text_kib"] = textKib;
    state.counters["budget_kib"] = empty.peakKib + 2 * textKib;
    state.counters["entries"] = full.entries;
    state.counters["resident_kib"] = full.residentKib; // at the end, for comparison
}

} // namespace

BENCHMARK(memoryAfterFind)->Name("memory")->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--child") {
        return runChild(argc, argv, std::stoi(argv[2]));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
