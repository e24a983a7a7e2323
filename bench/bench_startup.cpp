// Start-up: from process start to the first window painted (the splash), beside an empty Qt
// Widgets program that shows one window of the same size (at most 1.3 times); with --wine,
// where the first window painted is the agent's waiting window or the splash, beside the same
// (at most 1.5 times: the agent starts under Wine while Qt starts, and is waited for only
// once a window is on the screen); and with a snapshot of 65,535 windows, beside the plain Qt
// program that loads the same file with QJsonDocument and shows its tree (at most 1 time).
// All run on the display this benchmark is given (bench/run starts an Xvfb; offscreen
// without one), in alternation, and the median of each is taken, so that a busy moment of
// the machine moves none of them much. --wine runs in a Wine prefix of its own, made by the
// first round (not counted), where the agent is built and Wine is installed.

#include "ChildProcess.h"
#include "SnapshotFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 7;

double medianMs(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2] * 1000.0;
}

double startUpSeconds(const std::vector<std::string>& environment,
                      const std::vector<std::string>& command) {
    const bench::FirstLine line = bench::runUntilFirstLine(command, environment);
    if (line.text != "painted") {
        throw std::runtime_error(command.front() + " wrote \"" + line.text + "\"");
    }
    return line.seconds;
}

// A Wine prefix of the benchmark's own, its server stopped and the prefix removed at the end.
class WinePrefix {
public:
    WinePrefix() {
        char path[] = "/tmp/quarrow-bench-wine.XXXXXX";
        if (::mkdtemp(path) == nullptr) {
            throw std::runtime_error("no folder for a Wine prefix");
        }
        path_ = path;
    }
    ~WinePrefix() {
        // The path is the benchmark's own, of letters and digits.
        const std::string stop = "WINEPREFIX=" + path_ + " wineserver -k >/dev/null 2>&1";
        [[maybe_unused]] const int ended = std::system(stop.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

    std::vector<std::string> environment() const {
        return {"QUARROW_EXIT_AFTER_SPLASH_PAINT=1", "WINEPREFIX=" + path_, "WINEDEBUG=-all"};
    }

private:
    std::string path_;
};

bool wineRuns() {
    return std::filesystem::exists(QUARROW_AGENT_FILE) &&
           std::system("command -v wine >/dev/null 2>&1") == 0;
}

void startUp(benchmark::State& state) {
    static const bench::SnapshotFile file({65535, 0, 0, 0});
    const std::vector<std::string> timed = {"QUARROW_EXIT_AFTER_SPLASH_PAINT=1"};
    std::vector<std::vector<std::string>> commands = {
        {QUARROW_EMPTY_WINDOW},
        {QUARROW_PROGRAM},
        {QUARROW_PLAIN_TREE, "--startup", file.path()},
        {QUARROW_PROGRAM, "--snapshot", file.path()}};
    std::vector<std::vector<std::string>> environments = {{}, timed, {}, timed};
    std::optional<WinePrefix> wine;
    if (wineRuns()) {
        wine.emplace();
        commands.push_back({QUARROW_PROGRAM, "--wine"});
        environments.push_back(wine->environment());
    }
    std::vector<std::vector<double>> seconds(commands.size());
    for (auto _ : state) {
        for (int round = -1; round < kRounds; ++round) {
            for (std::size_t i = 0; i < commands.size(); ++i) {
                const double taken = startUpSeconds(environments[i], commands[i]);
                // A first round, not counted, brings the libraries into the page cache.
                if (round >= 0) {
                    seconds[i].push_back(taken);
                }
            }
        }
    }
    state.counters["empty_ms"] = medianMs(seconds[0]);
    state.counters["quarrow_ms"] = medianMs(seconds[1]);
    state.counters["plain_ms"] = medianMs(seconds[2]);
    state.counters["snapshot_ms"] = medianMs(seconds[3]);
    if (wine) {
        state.counters["wine_ms"] = medianMs(seconds[4]);
    }
}

} // namespace

BENCHMARK(startUp)->Name("startup")->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0); // no X server given: both on offscreen
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
