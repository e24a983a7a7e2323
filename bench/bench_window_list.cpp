// The window list at the size of a full desktop, through the real main window on the
// offscreen platform, each command beside a bare loop that makes the same GetWindowText /
// GetClassName calls and appends the same texts to a std::vector<std::string>:
// - Find over 32,767 top-level windows, both trees filled and the view laid out and
//   painted (at most 2 times the bare loop over those windows);
// - Children on entry 1 of a 30,000-entry tree, its window having 10,000 descendants, so
//   that every child added shifts 29,999 entries (at most 3 times the bare loop over the
//   descendants);
// - Find's cost per window at 1,000 and 65,535 top-level windows (at most 1.2 times apart);
// - the listing of --list for a desktop of 65,535 windows (no target).
// The bare loops are given the handles beforehand: they pay for no enumeration.

#include "DesktopGenerator.h"
#include "MainWindow.h"
#include "shell/Quarrow_main.h"
#include "vcl/Application.h"
#include "vcl/Outline.h"
#include "vcl/OutlineView.h"
#include "win16/simulated/SimulatedDesktop.h"
#include "winlist/BlockOutput.h"
#include "winlist/TreeListing.h"
#include "winlist/WindowList.h"

#include <QApplication>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFindWindows = 32767;
constexpr int kChildrenTree = 30000;
constexpr int kDescendants = 10000;
constexpr int kMaxWindows = 65535;

const bench::DesktopShape kFindDesktop{kFindWindows, 0, 0, 0};
const bench::DesktopShape kChildrenDesktop{kChildrenTree, 10, 0, kDescendants};

void installDesktop(const bench::DesktopShape& shape) {
    win16::InstallWindowSystem(
        std::make_shared<win16::SimulatedDesktop>(bench::generateDesktop(shape)));
}

std::vector<win16::HWND> topLevelWindows() {
    std::vector<win16::HWND> windows;
    win16::InstalledWindowSystem().enumWindows([&](win16::HWND hwnd) {
        windows.push_back(hwnd);
        return true;
    });
    return windows;
}

std::vector<win16::HWND> descendantsOfFirstWindow() {
    std::vector<win16::HWND> windows;
    win16::InstalledWindowSystem().enumChildWindows(topLevelWindows().front(),
                                                    [&](win16::HWND hwnd) {
                                                        windows.push_back(hwnd);
                                                        return true;
                                                    });
    return windows;
}

// The texts the commands store, fetched as plainly as they can be.
std::vector<std::string> bareTexts(const std::vector<win16::HWND>& windows) {
    std::vector<std::string> texts;
    std::array<char, 128> buffer{};
    for (const win16::HWND hwnd : windows) {
        const int length = win16::GetWindowText(hwnd, buffer.data(), 128);
        if (length > 0) {
            texts.emplace_back(buffer.data(), static_cast<std::size_t>(length));
        } else {
            const int classLength = win16::GetClassName(hwnd, buffer.data(), 128);
            texts.push_back("{ ClassName: " +
                            std::string(buffer.data(), static_cast<std::size_t>(classLength)) +
                            " }");
        }
    }
    return texts;
}

// Freeing the texts is left out of the time, as the commands free nothing.
void bareLoop(benchmark::State& state, const std::vector<win16::HWND>& windows) {
    std::size_t count = 0;
    for (auto _ : state) {
        std::vector<std::string> texts = bareTexts(windows);
        count = texts.size();
        benchmark::DoNotOptimize(texts.data());
        state.PauseTiming();
        texts = {};
        state.ResumeTiming();
    }
    state.counters["entries"] = static_cast<double>(count);
}

void findProgram(benchmark::State& state) {
    installDesktop(kFindDesktop);
    bench::MainWindow main;
    for (auto _ : state) {
        main.click("btnFind");
        main.updateView();
    }
    state.counters["entries"] = main.form->outline1().count();
}

// Find's cost per window at 1,000 and at 65,535 top-level windows: it grows linearly.
void findPerWindow(benchmark::State& state) {
    const auto windows = static_cast<int>(state.range(0));
    installDesktop({windows, 0, 0, 0});
    bench::MainWindow main;
    for (auto _ : state) {
        main.click("btnFind");
        main.updateView();
    }
    state.counters["s_per_window"] = benchmark::Counter(
        windows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Where Find's time goes: the same Find on the two trees with no view on them.
void findTreesOnly(benchmark::State& state) {
    installDesktop(kFindDesktop);
    vcl::Outline entries;
    vcl::Outline handles;
    winlist::WindowList list(entries, handles);
    winlist::setMainWindowList(&list);
    for (auto _ : state) {
        list.find();
    }
    winlist::setMainWindowList(nullptr);
    state.counters["entries"] = entries.count();
}

// ... and the walk alone, with nothing asked of the windows.
void findWalkOnly(benchmark::State& state) {
    installDesktop(kFindDesktop);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            win16::EnumWindows([](win16::HWND, win16::LPARAM) -> win16::BOOL { return true; }, 0));
    }
}

void findBareLoop(benchmark::State& state) {
    installDesktop(kFindDesktop);
    bareLoop(state, topLevelWindows());
}

void childrenProgram(benchmark::State& state) {
    installDesktop(kChildrenDesktop);
    bench::MainWindow main;
    for (auto _ : state) {
        state.PauseTiming();
        main.click("btnFind");
        main.updateView();
        state.ResumeTiming();
        main.click("btnChildren");
        main.updateView();
    }
    state.counters["entries"] = main.form->outline1().count();
}

void childrenTreesOnly(benchmark::State& state) {
    installDesktop(kChildrenDesktop);
    vcl::Outline entries;
    vcl::Outline handles;
    winlist::WindowList list(entries, handles);
    winlist::setMainWindowList(&list);
    for (auto _ : state) {
        state.PauseTiming();
        list.find();
        state.ResumeTiming();
        list.children();
    }
    winlist::setMainWindowList(nullptr);
    state.counters["entries"] = entries.count();
}

void childrenBareLoop(benchmark::State& state) {
    installDesktop(kChildrenDesktop);
    bareLoop(state, descendantsOfFirstWindow());
}

// The lines of --list, written to /dev/null as the program writes them.
void listingOfAFullDesktop(benchmark::State& state) {
    installDesktop({kMaxWindows - 20000, 10, 0, 20000});
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (auto _ : state) {
        winlist::BlockOutput out(devNull);
        winlist::listDesktop(out);
        out.finish();
    }
    ::close(devNull);
}

} // namespace

BENCHMARK(findProgram)->Name("find/program")->Unit(benchmark::kMillisecond);
BENCHMARK(findPerWindow)
    ->Name("find/per_window")
    ->Arg(1000)
    ->Arg(kMaxWindows)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(findBareLoop)->Name("find/bare_loop")->Unit(benchmark::kMillisecond);
BENCHMARK(findTreesOnly)->Name("find/trees_only")->Unit(benchmark::kMillisecond);
BENCHMARK(findWalkOnly)->Name("find/walk_only")->Unit(benchmark::kMillisecond);
BENCHMARK(childrenProgram)->Name("children/program")->Unit(benchmark::kMillisecond);
BENCHMARK(childrenBareLoop)->Name("children/bare_loop")->Unit(benchmark::kMillisecond);
BENCHMARK(childrenTreesOnly)->Name("children/trees_only")->Unit(benchmark::kMillisecond);
BENCHMARK(listingOfAFullDesktop)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
