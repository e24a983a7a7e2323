// Watching live, on an Xvfb of the benchmark's own: a client makes 10,000 titled top-level
// windows as fast as the server takes them and then destroys them, while the main window's
// tree follows the desktop and an event log watches the whole desktop. Measured: the longest
// time the event loop was held (a timer that should fire every millisecond, its worst lateness;
// at most 100 ms), the refreshes following cost, the events the log read and those it counted
// as not kept, and how much the process's peak memory grew. Afterwards the tree must list what
// the listing of `--list` lists (its top-level lines), or the benchmark fails.

#include "MainWindow.h"
#include "inspect/Quarrow_evlog.h"
#include "support/XSession.h"
#include "win16/WindowSystem.h"
#include "win16/x11/X11Desktop.h"
#include "winlist/BlockOutput.h"
#include "winlist/TreeListing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWindows = 10000;

// The process's peak resident memory so far, in KiB (VmHWM).
double peakKib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atof(line.c_str() + 6);
        }
    }
    return 0;
}

// As a client that opens windows as fast as it can: every request sent before any wait, one
// round trip at the end of each half. The windows are destroyed once the tree has shown them
// all (`seen`), so that it follows a desktop of 10,000 windows both ways.
void makeAndDestroyWindows(const std::string& display, bool mapped, const std::atomic<bool>& seen,
                           std::atomic<bool>& done) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_intern_atom_reply_t* name = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, 12, "_NET_WM_NAME"), nullptr);
    xcb_intern_atom_reply_t* utf8 = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, 11, "UTF8_STRING"), nullptr);
    std::vector<xcb_window_t> made;
    for (int i = 0; i < kWindows; ++i) {
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root,
                          static_cast<std::int16_t>(i % 50 * 20), static_cast<std::int16_t>(i / 50),
                          30, 20, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0,
                          nullptr);
        const std::string title = "Made " + std::to_string(i);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, name->atom, utf8->atom, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        if (mapped) {
            xcb_map_window(connection, window);
        }
        made.push_back(window);
    }
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    while (!seen) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (const xcb_window_t window : made) {
        xcb_destroy_window(connection, window);
    }
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    std::free(name);
    std::free(utf8);
    xcb_disconnect(connection);
    done = true;
}

// The top-level lines of a listing: those not indented.
std::vector<std::string> topLevelLines(const std::string& listing) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < listing.size()) {
        const std::size_t end = listing.find('\n', start);
        const std::string line = listing.substr(start, end - start);
        if (!line.empty() && line[0] != ' ') {
            lines.push_back(line);
        }
        start = end == std::string::npos ? listing.size() : end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// What `--list` prints of the desktop (entry and handle, no native ids), read back.
std::string listingNow() {
    const int file = memfd_create("listing", MFD_CLOEXEC);
    {
        winlist::BlockOutput out(file);
        winlist::listDesktop(out, {.nativeIds = false});
        out.finish();
    }
    std::string text(static_cast<std::size_t>(lseek(file, 0, SEEK_END)), '\0');
    const ssize_t read = pread(file, text.data(), text.size(), 0);
    close(file);
    text.resize(read < 0 ? 0 : static_cast<std::size_t>(read));
    return text;
}

void followWhileWindowsComeAndGo(benchmark::State& state, bool mapped) {
    testing::XSession session;
    if (!session.ok()) {
        state.SkipWithError(session.problem().toStdString().c_str());
        return;
    }
    const auto desktop = std::make_shared<win16::x11::X11Desktop>(session.display().toStdString());
    win16::InstallWindowSystem(desktop);
    double worstMs = 0;
    for (auto _ : state) {
        bench::MainWindow main;
        main.click("btnFind");
        main.form->setFollowing(true);
        auto* log = main.app.createForm<TEventLog>(std::string(), win16::HWND{0});
        QApplication::processEvents();
        const int refreshesBefore = main.form->followedRefreshes();
        const double peakBefore = peakKib();

        // Every millisecond the loop is free, the timer fires; its worst lateness is the
        // longest an event waited for the event loop.
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 worst = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        std::atomic<bool> seen = false;
        std::atomic<bool> done = false;
        const auto shown = main.form->outline1().count();
        int most = 0;
        clock.start();
        tick.start();
        std::thread client(makeAndDestroyWindows, session.display().toStdString(), mapped,
                           std::cref(seen), std::ref(done));
        // Until the client is done and the tree has been quiet for longer than following waits.
        QElapsedTimer quiet;
        quiet.start();
        int lastRefreshes = -1;
        while (!done || quiet.elapsed() < TQuarrow_Main::kFollowMostWaitMs * 2) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            most = std::max(most, main.form->outline1().count() - shown);
            seen = seen || most >= kWindows;
            if (main.form->followedRefreshes() != lastRefreshes) {
                lastRefreshes = main.form->followedRefreshes();
                quiet.restart();
            }
            if (clock.elapsed() > 120000) {
                seen = true;
                break;
            }
        }
        tick.stop();
        client.join();
        worstMs = static_cast<double>(worst) / 1e6;
        state.counters["worst_wait_ms"] = worstMs;
        state.counters["refreshes"] = main.form->followedRefreshes() - refreshesBefore;
        state.counters["peak_growth_kib"] = peakKib() - peakBefore;
        state.counters["seconds"] = static_cast<double>(clock.elapsed()) / 1000;
        state.counters["most_listed"] = most;
        const QString status = log->findChild<QLabel*>(QStringLiteral("lblStatus"))->text();
        state.counters["log_events"] = status.section(QLatin1Char(' '), 0, 0).toDouble();
        state.SetLabel(status.toStdString());
        const auto tree =
            topLevelLines(winlist::treeListing(main.form->outline1(), main.form->outline2()));
        if (tree != topLevelLines(listingNow())) {
            state.SkipWithError("the followed tree differs from the listing");
        }
    }
    win16::InstallWindowSystem(nullptr);
}

} // namespace

BENCHMARK_CAPTURE(followWhileWindowsComeAndGo, unmapped, false)
    ->Name("watch/follow_10000")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// The same windows mapped: the server's own work on every map and destroy of overlapping
// windows, which every round trip of a walk waits behind.
BENCHMARK_CAPTURE(followWhileWindowsComeAndGo, mapped, true)
    ->Name("watch/follow_10000_mapped")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
