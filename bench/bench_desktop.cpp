// The simulated window manager and snapshot files at the largest desktop there can be:
// 65,535 windows (4,369 top-level windows, each with two children of two children of two).
// Reading the snapshot file into the simulated desktop is measured beside the bare parse
// of the same file with nlohmann-json (at most 2 times).

#include "DesktopGenerator.h"
#include "SnapshotFile.h"
#include "shell/ProcessMemory.h"
#include "snapshot/Snapshot.h"
#include "win16/simulated/SimulatedDesktop.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <memory>

using namespace win16;

namespace {

const bench::DesktopShape kFullShape{4369, 2, 3, 0};

Desktop fullDesktop() {
    return bench::generateDesktop(kFullShape);
}

// The snapshot of the full desktop, written once for the whole run and removed after it.
const bench::SnapshotFile& snapshotFile() {
    static const bench::SnapshotFile file(kFullShape);
    return file;
}

// What each reading makes (the desktop, the document) is freed out of the time.
void readSnapshotProgram(benchmark::State& state) {
    const bench::SnapshotFile& file = snapshotFile();
    for (auto _ : state) {
        auto desktop = std::make_unique<SimulatedDesktop>(readSnapshotFile(file.path()));
        benchmark::DoNotOptimize(desktop->isWindow(1));
        state.PauseTiming();
        desktop.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}

// The same file read and parsed into nlohmann's own document, nothing checked.
void readSnapshotBareParse(benchmark::State& state) {
    const bench::SnapshotFile& file = snapshotFile();
    for (auto _ : state) {
        std::ifstream stream(file.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(stream), {}};
        auto document = std::make_unique<nlohmann::json>(nlohmann::json::parse(bytes));
        benchmark::DoNotOptimize(document->size());
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}

void parseBuiltinDesktop(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(builtinDesktop());
    }
}

void walkEveryWindow(benchmark::State& state) {
    SimulatedDesktop desktop(fullDesktop());
    for (auto _ : state) {
        std::size_t seen = 0;
        desktop.enumWindows([&](HWND top) {
            ++seen;
            desktop.enumChildWindows(top, [&](HWND) { return ++seen != 0; });
            return true;
        });
        benchmark::DoNotOptimize(seen);
    }
}

void queryEveryWindow(benchmark::State& state) {
    SimulatedDesktop desktop(fullDesktop());
    for (auto _ : state) {
        unsigned sum = 0;
        for (unsigned hwnd = 1; hwnd <= 0xFFFF; ++hwnd) {
            const auto handle = static_cast<HWND>(hwnd);
            sum += desktop.classWord(handle, GCW_CBWNDEXTRA) + desktop.windowWord(handle, 0) +
                   static_cast<unsigned>(desktop.windowText(handle).size());
        }
        benchmark::DoNotOptimize(sum);
    }
}

void destroyEveryTopLevelWindow(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        SimulatedDesktop desktop(fullDesktop());
        std::vector<HWND> tops;
        desktop.enumWindows([&](HWND hwnd) {
            tops.push_back(hwnd);
            return true;
        });
        state.ResumeTiming();
        for (const HWND hwnd : tops) {
            desktop.destroyWindow(hwnd);
        }
    }
}

} // namespace

BENCHMARK(readSnapshotProgram)->Name("snapshot/program")->Unit(benchmark::kMillisecond);
BENCHMARK(readSnapshotBareParse)->Name("snapshot/bare_parse")->Unit(benchmark::kMillisecond);
BENCHMARK(parseBuiltinDesktop)->Unit(benchmark::kMicrosecond);
BENCHMARK(walkEveryWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(queryEveryWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(destroyEveryTopLevelWindow)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    keepLargeBlocksOutOfTheHeap(); // as the program does
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
