// What a user waits for, each beside what the user would pick instead, in fresh processes
// taken in alternation (so that a busy moment of the machine weighs on both), over one
// snapshot file of 65,535 top-level windows:
// - cold_read: the file read into a checked desktop, against QJsonDocument::fromJson of the
//   same file (both from opening the file, in a process of their own), and beside it the
//   simulated desktop built from what was read;
// - listing: `quarrow --list --snapshot FILE` to its end, against bench/list_windows.py (a
//   Python script that loads the file with json.load and prints the same lines; the two
//   outputs are compared once, so that the race is fair), and against a bare simdjson walk
//   printing the same lines (bench_simdjson_list, compared likewise);
// - gui_find: Find in the main window, from the click to the rows shown, against the plain
//   Qt program (bench_plain_tree: QStandardItemModel under a QTreeView, rows appended in one
//   batch), and the resident memory of both after it, each with the file loaded.
// Each figure of a repetition is the median of a few runs.
//
// Started again as `bench_user --child read|qjson|find FILE` it is one of those processes.

#include "BenchFigures.h"
#include "ChildProcess.h"
#include "SnapshotFile.h"
#include "shell/ProcessMemory.h"
#include "shell/Quarrow_main.h"
#include "snapshot/Snapshot.h"
#include "vcl/Application.h"
#include "vcl/Outline.h"
#include "win16/simulated/SimulatedDesktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs of each side in a repetition; a GUI Find takes a second or so to start, a read a
// tenth of that.
constexpr int kRounds = 3;
constexpr int kQuickRounds = 5;
const bench::DesktopShape kDesktop{65535, 0, 0, 0};

const bench::SnapshotFile& snapshotFile() {
    static const bench::SnapshotFile file(kDesktop);
    return file;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string self() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

std::vector<double> childFigures(const std::vector<std::string>& arguments) {
    std::istringstream line(bench::runUntilFirstLine(arguments).text);
    std::vector<double> figures;
    double figure = 0;
    while (line >> figure) {
        figures.push_back(figure);
    }
    if (figures.empty()) {
        throw std::runtime_error(arguments[0] + " gave no figures");
    }
    return figures;
}

// ---- the child processes ----

// Writes "READ_MS PEAK_KIB INSTALLED_MS": the file read into a checked desktop (what
// QJsonDocument's document is to the plain program), and the simulated desktop built from it.
int readChild(const char* path) {
    keepLargeBlocksOutOfTheHeap();
    QElapsedTimer timer;
    timer.start();
    win16::FlatDesktop read = win16::readFlatSnapshotFile(path); // as the program reads it
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const long peak = bench::statusKib("VmHWM");
    timer.restart();
    auto desktop = std::make_shared<win16::SimulatedDesktop>(std::move(read));
    const double installMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    std::printf("%.3f %ld %.3f\n", ms, peak, installMs);
    return desktop->isWindow(1) ? 0 : 1;
}

int qjsonChild(const char* path) {
    QElapsedTimer timer;
    timer.start();
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return 1;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    std::printf("%.3f %ld\n", ms, bench::statusKib("VmHWM"));
    return document.isObject() ? 0 : 1;
}

int findChild(int argc, char** argv, const char* path) {
    keepLargeBlocksOutOfTheHeap(); // as the program does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    vcl::Application app(qapp);
    win16::InstallWindowSystem(win16::loadSimulatedDesktop(path)); // as the program does
    auto* form = app.createForm<TQuarrow_Main>();
    form->showNormal();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    form->findChild<QPushButton*>(QStringLiteral("btnFind"))->click();
    // The rows laid out and painted, as the event loop shows them after the click.
    QApplication::processEvents();
    QApplication::processEvents();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    std::printf("%.3f %ld %d\n", ms, bench::statusKib("VmRSS"), form->outline1().count());
    return 0;
}

// ---- the benchmarks ----

void coldRead(benchmark::State& state) {
    const std::string path = snapshotFile().path();
    std::vector<double> quarrow;
    std::vector<double> qjson;
    std::vector<double> quarrowPeak;
    std::vector<double> qjsonPeak;
    std::vector<double> installed;
    for (auto _ : state) {
        for (int round = 0; round < kQuickRounds; ++round) {
            const auto ours = childFigures({self(), "--child", "read", path});
            const auto theirs = childFigures({self(), "--child", "qjson", path});
            quarrow.push_back(ours.at(0));
            quarrowPeak.push_back(ours.at(1));
            installed.push_back(ours.at(2));
            qjson.push_back(theirs.at(0));
            qjsonPeak.push_back(theirs.at(1));
        }
    }
    state.counters["quarrow_ms"] = median(quarrow);
    state.counters["qjson_ms"] = median(qjson);
    state.counters["quarrow_peak_kib"] = median(quarrowPeak);
    state.counters["qjson_peak_kib"] = median(qjsonPeak);
    state.counters["install_ms"] = median(installed);
}

std::string fileText(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
}

void listing(benchmark::State& state) {
    const std::string path = snapshotFile().path();
    const std::string ours = path + ".quarrow.txt";
    const std::string theirs = path + ".python.txt";
    const std::string bare = path + ".simdjson.txt";
    const std::vector<std::string> quarrowCommand = {QUARROW_PROGRAM, "--list", "--snapshot", path};
    const std::vector<std::string> pythonCommand = {"python3", QUARROW_LIST_SCRIPT, path};
    const std::vector<std::string> simdjsonCommand = {QUARROW_SIMDJSON_LIST, path};
    // Once, out of the time: all three print the same lines.
    bench::runToEnd(quarrowCommand, ours);
    bench::runToEnd(pythonCommand, theirs);
    bench::runToEnd(simdjsonCommand, bare);
    if (fileText(ours) != fileText(theirs)) {
        state.SkipWithError("the Python script prints other lines than quarrow --list");
        return;
    }
    if (fileText(ours) != fileText(bare)) {
        state.SkipWithError("the simdjson walk prints other lines than quarrow --list");
        return;
    }
    std::vector<double> quarrow;
    std::vector<double> python;
    std::vector<double> simdjson;
    for (auto _ : state) {
        for (int round = 0; round < kQuickRounds; ++round) {
            quarrow.push_back(bench::runToEnd(quarrowCommand, "/dev/null") * 1e3);
            python.push_back(bench::runToEnd(pythonCommand, "/dev/null") * 1e3);
            simdjson.push_back(bench::runToEnd(simdjsonCommand, "/dev/null") * 1e3);
        }
    }
    for (const std::string& file : {ours, theirs, bare}) {
        std::filesystem::remove(file);
    }
    state.counters["quarrow_ms"] = median(quarrow);
    state.counters["python_ms"] = median(python);
    state.counters["simdjson_ms"] = median(simdjson);
}

void guiFind(benchmark::State& state) {
    const std::string path = snapshotFile().path();
    std::vector<double> quarrow;
    std::vector<double> plain;
    std::vector<double> quarrowKib;
    std::vector<double> plainKib;
    double rows = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const auto ours = childFigures({self(), "--child", "find", path});
            const auto theirs = childFigures({QUARROW_PLAIN_TREE, "--find", path});
            if (ours.size() < 3 || theirs.size() < 3 || ours[2] != theirs[2]) {
                state.SkipWithError("the plain program shows another number of rows");
                return;
            }
            rows = ours[2];
            quarrow.push_back(ours[0]);
            quarrowKib.push_back(ours[1]);
            plain.push_back(theirs[0]);
            plainKib.push_back(theirs[1]);
        }
    }
    state.counters["quarrow_ms"] = median(quarrow);
    state.counters["plain_ms"] = median(plain);
    state.counters["quarrow_rss_kib"] = median(quarrowKib);
    state.counters["plain_rss_kib"] = median(plainKib);
    state.counters["rows"] = rows;
}

} // namespace

BENCHMARK(coldRead)->Name("cold_read")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(listing)->Name("listing")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(guiFind)->Name("gui_find")->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        const std::string mode = argv[2];
        if (mode == "read") {
            return readChild(argv[3]);
        }
        if (mode == "qjson") {
            return qjsonChild(argv[3]);
        }
        if (mode == "find") {
            return findChild(argc, argv, argv[3]);
        }
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
