// The live X11 desktop, on an Xvfb of the benchmark's own with windows it makes itself:
// - `quarrow --x11 --list` over 5,000 windows (1,000 top-level windows, each with two
//   children and a grandchild under each) beside `xwininfo -root -tree` on the same server,
//   wall time (at least 10 times faster);
// - the same listing in the program's process with the native ids in a third column beside
//   it without them (at most 1.2 times), and `--list --tree --json` (every window's native
//   facts) beside `xwininfo -root -tree` (at least 5 times faster);
// - `quarrow --x11 --list` on desktops people have: 300 top-level windows beside
//   `xwininfo -root -tree` (at most as long), and 1,000 beside the least program that prints
//   the same lines (bench_minimal_list: XCB alone, every request of a level sent before any
//   reply is read; at most 1.5 times), both whole runs, start included, the two listings
//   compared byte for byte first;
// - Children in the main window on an entry with 1,000 descendants three levels deep: the
//   round trips it waited for, as the backend counts them (at most depth + 3 = 6);
// - `quarrow --x11 --record FILE` of the 5,000 windows beside `--x11 --list` of them (at most
//   2 times), and of a forest of 100 chains 64 deep beside 6,400 windows side by side (at
//   most 1.5 times), each on a server of its own; the file goes to a memory file system, so
//   that the disk's flush of the written file is not counted;
// - Find in the main window over the 5,000 windows, from the press to the rows shown,
//   beside the minimal Find walk over the same server (at most 1.2 times), and its walk
//   alone beside the same (at most 1.5 times). The minimal walk makes the requests any Find
//   must make, as plainly as they can be made (the root's children, then _NET_WM_NAME of
//   each, all sent before any reply is read), and keeps the rows' texts.

#include "BulkWindows.h"
#include "ChildProcess.h"
#include "MainWindow.h"
#include "shell/Quarrow_main.h"
#include "support/XSession.h"
#include "vcl/Application.h"
#include "win16/WindowSystem.h"
#include "win16/simulated/DesktopRecorder.h"
#include "win16/x11/X11Desktop.h"
#include "winlist/BlockOutput.h"
#include "winlist/TreeListing.h"

#include <QApplication>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// An Xvfb with windows of one shape, kept as long as the connection that made them.
class BulkDisplay {
public:
    explicit BulkDisplay(const std::vector<int>& branching) {
        if (!session_.ok()) {
            throw std::runtime_error(session_.problem().toStdString());
        }
        connection_ = xcb_connect(name().c_str(), nullptr);
        if (xcb_connection_has_error(connection_) != 0) {
            throw std::runtime_error("cannot open " + name());
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        bench::makeBulkWindows(connection_, root, branching);
    }
    ~BulkDisplay() { xcb_disconnect(connection_); }
    BulkDisplay(const BulkDisplay&) = delete;
    BulkDisplay& operator=(const BulkDisplay&) = delete;

    std::string name() const { return session_.display().toStdString(); }

private:
    testing::XSession session_;
    xcb_connection_t* connection_ = nullptr;
};

BulkDisplay& desktopOf5000() {
    static BulkDisplay display({1000, 2, 1});
    return display;
}

BulkDisplay& desktopOf300() {
    static BulkDisplay display({300});
    return display;
}

BulkDisplay& desktopOf1000() {
    static BulkDisplay display({1000});
    return display;
}

BulkDisplay& entryOf1000() {
    static BulkDisplay display({1, 10, 9, 10});
    return display;
}

// 100 chains of 64 windows, each window the only child of the one above it, and as many
// windows side by side.
BulkDisplay& forestOfChains() {
    static BulkDisplay display = [] {
        std::vector<int> branching(64, 1);
        branching.front() = 100;
        return BulkDisplay(branching);
    }();
    return display;
}

BulkDisplay& flatOf6400() {
    static BulkDisplay display({6400});
    return display;
}

// Where the recordings go: a memory file system where there is one.
std::string recordingPath() {
    const std::filesystem::path folder = std::filesystem::is_directory("/dev/shm")
                                             ? std::filesystem::path("/dev/shm")
                                             : std::filesystem::temp_directory_path();
    return (folder / ("quarrow-bench-" + std::to_string(::getpid()) + ".json")).string();
}

void recordWithQuarrow(benchmark::State& state, BulkDisplay& (*desktop)()) {
    const std::string display = "--x11=" + desktop().name();
    const std::string file = recordingPath();
    for (auto _ : state) {
        bench::runToEnd({QUARROW_PROGRAM, display, "--record", file}, "/dev/null");
    }
    std::filesystem::remove(file);
}

void listWithQuarrow(benchmark::State& state, BulkDisplay& (*desktop)()) {
    const std::string display = "--x11=" + desktop().name();
    for (auto _ : state) {
        bench::runToEnd({QUARROW_PROGRAM, display, "--list"}, "/dev/null");
    }
}

void listWithXwininfo(benchmark::State& state, BulkDisplay& (*desktop)()) {
    const std::string display = desktop().name();
    for (auto _ : state) {
        bench::runToEnd({"xwininfo", "-display", display, "-root", "-tree"}, "/dev/null");
    }
}

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void listWithMinimalWalk(benchmark::State& state) {
    const std::string display = desktopOf1000().name();
    // The race counts only if both print the same lines.
    char folder[] = "/tmp/quarrow-bench-list.XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        throw std::runtime_error("no folder for the listings");
    }
    const std::string program = std::string(folder) + "/quarrow.txt";
    const std::string minimal = std::string(folder) + "/minimal.txt";
    bench::runToEnd({QUARROW_PROGRAM, "--x11=" + display, "--list"}, program);
    bench::runToEnd({QUARROW_MINIMAL_LIST, display}, minimal);
    const bool same = fileText(program) == fileText(minimal) && !fileText(program).empty();
    std::filesystem::remove_all(folder);
    if (!same) {
        throw std::runtime_error("bench_minimal_list prints other lines than quarrow --x11 --list");
    }
    for (auto _ : state) {
        bench::runToEnd({QUARROW_MINIMAL_LIST, display}, "/dev/null");
    }
}

// The listing in the program's own process over the 5,000 windows, with the native ids in a
// third column or without them (what --list printed before it had them).
void listInProcess(benchmark::State& state, bool nativeIds) {
    const auto desktop = std::make_shared<win16::x11::X11Desktop>(desktopOf5000().name());
    win16::InstallWindowSystem(desktop);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (auto _ : state) {
        winlist::BlockOutput out(devNull);
        winlist::listDesktop(out, {.nativeIds = nativeIds});
        out.finish();
    }
    ::close(devNull);
    win16::InstallWindowSystem(nullptr);
}

// What a recording reads of the 5,000 windows, in the program's own process: the tree, the
// class data and the native facts of every window, nothing written.
void recordInProcess(benchmark::State& state) {
    win16::x11::X11Desktop desktop(desktopOf5000().name());
    for (auto _ : state) {
        win16::DesktopRecorder recorder(desktop);
        benchmark::DoNotOptimize(recorder.record());
    }
}

void listTreeJsonWithQuarrow(benchmark::State& state) {
    const std::string display = "--x11=" + desktopOf5000().name();
    for (auto _ : state) {
        bench::runToEnd({QUARROW_PROGRAM, display, "--list", "--tree", "--json"}, "/dev/null");
    }
}

void childrenRoundTrips(benchmark::State& state) {
    const auto desktop = std::make_shared<win16::x11::X11Desktop>(entryOf1000().name());
    win16::InstallWindowSystem(desktop);
    bench::MainWindow main;
    std::uint64_t trips = 0;
    for (auto _ : state) {
        state.PauseTiming();
        main.click("btnFind");
        main.updateView();
        const std::uint64_t before = desktop->connection().roundTrips();
        state.ResumeTiming();
        main.click("btnChildren");
        main.updateView();
        trips = desktop->connection().roundTrips() - before;
    }
    state.counters["round_trips"] = static_cast<double>(trips);
    state.counters["entries"] = main.form->outline1().count();
    win16::InstallWindowSystem(nullptr);
}

void findOver(benchmark::State& state, const std::shared_ptr<win16::WindowSystem>& desktop) {
    win16::InstallWindowSystem(desktop);
    bench::MainWindow main;
    for (auto _ : state) {
        main.click("btnFind");
        main.updateView();
    }
    state.counters["entries"] = main.form->outline1().count();
    win16::InstallWindowSystem(nullptr);
}

void findLive(benchmark::State& state) {
    findOver(state, std::make_shared<win16::x11::X11Desktop>(desktopOf5000().name()));
}

// Where Find's time goes: the walk alone, with nothing asked of the windows after it...
void findWalkOnly(benchmark::State& state) {
    const auto desktop = std::make_shared<win16::x11::X11Desktop>(desktopOf5000().name());
    std::uint64_t trips = 0;
    for (auto _ : state) {
        const std::uint64_t before = desktop->connection().roundTrips();
        desktop->enumWindows([](win16::HWND) { return true; });
        trips = desktop->connection().roundTrips() - before;
    }
    state.counters["round_trips"] = static_cast<double>(trips);
}

// ... and the minimal Find walk: the requests the walk must make, made as plainly as they
// can be (the root's children, then _NET_WM_NAME of each, all sent before any reply is
// read), the rows' texts kept. The server's work for them is the floor under any Find over
// a live desktop.
void findBareRequests(benchmark::State& state) {
    xcb_connection_t* connection = xcb_connect(desktopOf5000().name().c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, 12, "_NET_WM_NAME"), nullptr);
    const xcb_atom_t netWmName = atom->atom;
    std::free(atom);
    std::vector<xcb_get_property_cookie_t> cookies;
    std::vector<std::string> rows;
    for (auto _ : state) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
        const xcb_window_t* children = xcb_query_tree_children(tree);
        cookies.clear();
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            cookies.push_back(xcb_get_property(connection, 0, children[i], netWmName,
                                               XCB_GET_PROPERTY_TYPE_ANY, 0, 64));
        }
        std::free(tree);
        rows.clear();
        for (const auto cookie : cookies) {
            xcb_get_property_reply_t* title = xcb_get_property_reply(connection, cookie, nullptr);
            if (title != nullptr) {
                rows.emplace_back(static_cast<const char*>(xcb_get_property_value(title)),
                                  static_cast<std::size_t>(xcb_get_property_value_length(title)));
            }
            std::free(title);
        }
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = static_cast<double>(rows.size());
    xcb_disconnect(connection);
}

} // namespace

BENCHMARK_CAPTURE(listWithQuarrow, 5000, desktopOf5000)
    ->Name("x11/list/quarrow")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(listWithXwininfo, 5000, desktopOf5000)
    ->Name("x11/list/xwininfo")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(listWithQuarrow, 300, desktopOf300)
    ->Name("x11/list_300/quarrow")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(listWithXwininfo, 300, desktopOf300)
    ->Name("x11/list_300/xwininfo")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(listWithQuarrow, 1000, desktopOf1000)
    ->Name("x11/list_1000/quarrow")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(listWithMinimalWalk)
    ->Name("x11/list_1000/minimal")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(listInProcess, with_ids, true)
    ->Name("x11/list/with_ids")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(listInProcess, without_ids, false)
    ->Name("x11/list/without_ids")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(recordInProcess)->Name("x11/record/reads")->Unit(benchmark::kMillisecond);
BENCHMARK(listTreeJsonWithQuarrow)
    ->Name("x11/list_tree_json/quarrow")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recordWithQuarrow, desktop, desktopOf5000)
    ->Name("x11/record/quarrow")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recordWithQuarrow, forest, forestOfChains)
    ->Name("x11/record/forest")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recordWithQuarrow, flat, flatOf6400)
    ->Name("x11/record/flat")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(childrenRoundTrips)->Name("x11/children/program")->Unit(benchmark::kMillisecond);
BENCHMARK(findLive)->Name("x11/find/live")->Unit(benchmark::kMillisecond);
BENCHMARK(findWalkOnly)->Name("x11/find/walk_only")->Unit(benchmark::kMillisecond);
BENCHMARK(findBareRequests)->Name("x11/find/bare_requests")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
