// Start-up: from process start to the splash painted, beside an empty Qt Widgets program
// that shows one window of the same size (at most 1.5 times). Both run on the display this
// benchmark is given (bench/run starts an Xvfb; offscreen without one), in alternation, and the
// median of each is taken, so that a busy moment of the machine moves neither.

#include "ChildProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kRounds = 15;

double medianMs(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2] * 1000.0;
}

double startUpSeconds(const std::vector<std::string>& environment, const char* program) {
    const bench::FirstLine line = bench::runUntilFirstLine({program}, environment);
    if (line.text != "painted") {
        throw std::runtime_error(std::string(program) + " wrote \"" + line.text + "\"");
    }
    return line.seconds;
}

void startUp(benchmark::State& state) {
    const std::vector<std::string> program = {"QUARROW_EXIT_AFTER_SPLASH_PAINT=1"};
    std::vector<double> quarrow;
    std::vector<double> empty;
    for (auto _ : state) {
        // A first round of each, not counted, brings the libraries into the page cache.
        startUpSeconds({}, QUARROW_EMPTY_WINDOW);
        startUpSeconds(program, QUARROW_PROGRAM);
        for (int round = 0; round < kRounds; ++round) {
            empty.push_back(startUpSeconds({}, QUARROW_EMPTY_WINDOW));
            quarrow.push_back(startUpSeconds(program, QUARROW_PROGRAM));
        }
    }
    state.counters["quarrow_ms"] = medianMs(quarrow);
    state.counters["empty_ms"] = medianMs(empty);
}

} // namespace

BENCHMARK(startUp)->Name("startup")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0); // no X server given: both on offscreen
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
