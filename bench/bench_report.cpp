// Reads the JSON output of the benchmark programs (--benchmark_out) of one run and prints
// one table: each target with its measured figure, what it is measured against, the ratio,
// the limit and whether it is met. Repeated benchmarks count by their median.
//
// Usage: bench_report CORES FILE.json...

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

std::map<std::string, Json> readRuns(int count, char** files) {
    std::map<std::string, Json> runs;
    for (int i = 0; i < count; ++i) {
        std::ifstream stream(files[i]);
        const Json output = Json::parse(stream, nullptr, false);
        if (output.is_discarded() || !output.contains("benchmarks")) {
            std::fprintf(stderr, "bench_report: %s holds no benchmark output\n", files[i]);
            continue;
        }
        for (const Json& run : output.at("benchmarks")) {
            runs[run.at("name").get<std::string>()] = run;
        }
    }
    return runs;
}

enum class Unit { Time, Memory, Count };

// A figure: a benchmark's time per iteration in seconds, or one of its counters.
struct Figure {
    std::string benchmark;
    std::string counter; // empty: real time per iteration
    double scale = 1;    // counters: to seconds or to KiB
};

// The median of the repetitions when the benchmark was repeated, else its one run.
std::optional<double> valueOf(const std::map<std::string, Json>& runs, const Figure& figure) {
    auto found = runs.find(figure.benchmark + "_median");
    if (found == runs.end()) {
        found = runs.find(figure.benchmark);
    }
    if (found == runs.end()) {
        return std::nullopt;
    }
    const Json& run = found->second;
    if (!figure.counter.empty()) {
        if (!run.contains(figure.counter)) {
            return std::nullopt;
        }
        return run.at(figure.counter).get<double>() * figure.scale;
    }
    static const std::map<std::string, double> kSecondsPer = {
        {"ns", 1e-9}, {"us", 1e-6}, {"ms", 1e-3}, {"s", 1.0}};
    return run.at("real_time").get<double>() * kSecondsPer.at(run.at("time_unit"));
}

std::string format(double value, Unit unit) {
    char text[32];
    if (unit == Unit::Count) {
        std::snprintf(text, sizeof text, "%.0f", value);
    } else if (unit == Unit::Memory) {
        std::snprintf(text, sizeof text, "%.1f MiB", value / 1024.0);
    } else if (value < 1e-6) {
        std::snprintf(text, sizeof text, "%.1f ns", value * 1e9);
    } else if (value < 1e-3) {
        std::snprintf(text, sizeof text, "%.1f us", value * 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.2f ms", value * 1e3);
    }
    return text;
}

struct Target {
    std::string what;
    Figure measured;
    std::optional<Figure> against; // nullopt: against a fixed figure
    double fixedAgainst;           // seconds
    std::string againstName;
    double limit;
    Unit unit;
};

Figure timeOf(const std::string& benchmark) {
    return Figure{benchmark, "", 1};
}

Figure counterOf(const std::string& benchmark, const std::string& counter, double scale = 1) {
    return Figure{benchmark, counter, scale};
}

Target ratio(const std::string& what, const Figure& measured, const Figure& against,
             const std::string& againstName, double limit, Unit unit = Unit::Time) {
    return Target{what, measured, against, 0, againstName, limit, unit};
}

// Under one frame at 60 Hz.
Target withinFrame(const std::string& what, const std::string& benchmark) {
    return Target{what, timeOf(benchmark), std::nullopt, 0.016, "frame", 1.0, Unit::Time};
}

std::vector<Target> targets() {
    std::vector<Target> list = {
        ratio("Find, 32,767 top-level windows", timeOf("find/program"), timeOf("find/bare_loop"),
              "bare loop", 2),
        ratio("Children, 10,000 under entry 1 of 30,000", timeOf("children/program"),
              timeOf("children/bare_loop"), "bare loop", 3),
    };
    for (const std::string shape : {"flat", "desktop", "bushy"}) {
        const auto at = [&](const char* kind, const char* items) {
            return std::string(kind) + "/" + shape + "/" + items;
        };
        list.push_back(ratio("Outline look-up, " + shape + ", 65,535 items",
                             timeOf(at("lookUpIndex", "65535")), timeOf(at("lookUpIndex", "100")),
                             "100 items", 3));
        list.push_back(ratio("Outline index of item, " + shape + ", 65,535",
                             timeOf(at("indexOfItem", "65535")), timeOf(at("indexOfItem", "100")),
                             "100 items", 3));
        list.push_back(
            ratio("Outline add child, " + shape + ", 65,535 items",
                  counterOf(at("addChildUnderAnyItem", "65535/manual_time"), "ns_per_add", 1e-9),
                  counterOf(at("addChildUnderAnyItem", "100/manual_time"), "ns_per_add", 1e-9),
                  "100 items", 3));
    }
    list.push_back(ratio("Snapshot of 65,535 windows read", timeOf("snapshot/program"),
                         timeOf("snapshot/bare_parse"), "bare JSON parse", 2));
    list.push_back(ratio(
        "Peak memory after Find, 65,535 windows", counterOf("memory/iterations:1", "peak_kib"),
        counterOf("memory/iterations:1", "budget_kib"), "budget", 1, Unit::Memory));
    list.push_back(ratio(
        "Start-up to the splash painted", counterOf("startup/iterations:1", "quarrow_ms", 1e-3),
        counterOf("startup/iterations:1", "empty_ms", 1e-3), "empty Qt program", 1.5));
    list.push_back(ratio("--x11 --list, 5,000 windows", timeOf("x11/list/quarrow/real_time"),
                         timeOf("x11/list/xwininfo/real_time"), "xwininfo -tree", 0.1));
    list.push_back(Target{"X11 Children, 1,000 below: round trips",
                          counterOf("x11/children/program", "round_trips"), std::nullopt, 3 + 3,
                          "depth + 3", 1, Unit::Count});
    list.push_back(ratio("X11 Find, 1,000 of 5,000 windows", timeOf("x11/find/live"),
                         timeOf("x11/find/snapshot"), "same snapshot", 3));
    list.push_back(ratio("X11 Find's walk, 1,000 of 5,000 windows", timeOf("x11/find/walk_only"),
                         timeOf("x11/find/bare_requests"), "bare requests", 1.5));
    list.push_back(withinFrame("Scroll one page, 65,535 entries", "scrollOnePage"));
    list.push_back(withinFrame("Move the current row, 65,535 entries", "moveCurrentRowDown"));
    for (const std::string children : {"8", "10000"}) {
        const std::string of = children == "8" ? "8" : "10,000";
        list.push_back(withinFrame("Expand an entry of " + of + ", 65,535 entries",
                                   "expandOrCollapseEntry/expand/" + children + "/manual_time"));
        list.push_back(withinFrame("Collapse an entry of " + of + ", 65,535 entries",
                                   "expandOrCollapseEntry/collapse/" + children + "/manual_time"));
    }
    return list;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: bench_report CORES FILE.json...\n", stderr);
        return 2;
    }
    const std::map<std::string, Json> runs = readRuns(argc - 2, argv + 2);
    std::printf("Targets, one run on a machine of %s cores (ratio = measured / against)\n\n",
                argv[1]);
    std::printf("%-44s %12s %12s %-17s %6s %6s  %s\n", "Target", "Measured", "Against", "", "Ratio",
                "Limit", "Result");
    int met = 0;
    int total = 0;
    for (const Target& target : targets()) {
        ++total;
        const std::optional<double> measured = valueOf(runs, target.measured);
        const std::optional<double> against =
            target.against ? valueOf(runs, *target.against) : target.fixedAgainst;
        if (!measured || !against || *against <= 0) {
            std::printf("%-44s %12s\n", target.what.c_str(), "not run");
            continue;
        }
        const double ratio = *measured / *against;
        const bool pass = ratio <= target.limit;
        met += pass ? 1 : 0;
        std::printf("%-44s %12s %12s %-17s %6.2f %6.2f  %s\n", target.what.c_str(),
                    format(*measured, target.unit).c_str(), format(*against, target.unit).c_str(),
                    target.againstName.c_str(), ratio, target.limit, pass ? "pass" : "MISS");
    }
    std::printf("\n%d of %d targets met.\n", met, total);
    return 0;
}
