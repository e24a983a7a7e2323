// The simulated window manager and snapshot files at the largest desktop there can be:
// 65,535 windows. Run by hand: build/release/bench/bench_desktop

#include "win16/SimulatedDesktop.h"
#include "win16/Snapshot.h"

#include <benchmark/benchmark.h>

using namespace win16;

namespace {

// 255 top-level windows of 256 windows each (the last one short), three levels deep.
Desktop fullDesktop() {
    Desktop desktop;
    WindowClass windowClass;
    windowClass.name = "Crowded";
    windowClass.wndExtra = 4;
    desktop.classes.push_back(windowClass);
    unsigned handle = 1;
    while (handle <= 0xFFFF) {
        Window top{static_cast<HWND>(handle++), "Crowded", "A top-level window", {1, 2}, {}};
        for (int group = 0; group < 15 && handle <= 0xFFFF; ++group) {
            Window middle{static_cast<HWND>(handle++), "Crowded", "Group", {}, {}};
            for (int leaf = 0; leaf < 16 && handle <= 0xFFFF; ++leaf) {
                middle.children.push_back(
                    Window{static_cast<HWND>(handle++), "crowded", "", {}, {}});
            }
            top.children.push_back(std::move(middle));
        }
        desktop.windows.push_back(std::move(top));
    }
    return desktop;
}

void parseFullSnapshot(benchmark::State& state) {
    const std::string file = writeSnapshot(fullDesktop());
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseSnapshot(file, "full.json"));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(parseFullSnapshot)->Unit(benchmark::kMillisecond);

void parseBuiltinDesktop(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(builtinDesktop());
    }
}
BENCHMARK(parseBuiltinDesktop)->Unit(benchmark::kMicrosecond);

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
BENCHMARK(walkEveryWindow)->Unit(benchmark::kMillisecond);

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
BENCHMARK(queryEveryWindow)->Unit(benchmark::kMillisecond);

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
BENCHMARK(destroyEveryTopLevelWindow)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
