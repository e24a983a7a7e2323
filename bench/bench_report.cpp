// Reads the JSON output of the benchmark programs (--benchmark_out) of one run and prints
// one table: each target with its measured figure, what it is measured against (medians of
// the repetitions), the ratio, its spread, the limit and whether it is met. The ratio is the
// median of the repetitions' ratios (repetition i of the one against repetition i of the
// other), the spread the lowest and highest of them; a target is met when the median is
// within the limit. Figures without a limit follow the table.
//
// Usage: bench_report CORES FILE.json...

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

// Each benchmark's runs, one per repetition in the order they were repeated.
using Runs = std::map<std::string, std::vector<Json>>;

// Gathers the runs of all given files under their benchmark names. A file that can't be opened,
// isn't JSON or lacks "benchmarks" is reported on stderr and passed over, so its targets later
// print as "not run" while the rest of the table still appears.
Runs readRuns(int count, char** files) {
    Runs runs;
    for (int i = 0; i < count; ++i) {
        std::ifstream stream(files[i]);
        // The third argument turns parse exceptions off: bad or empty input gives a discarded
        // value, which the next condition tests before it looks for a key.
        const Json output = Json::parse(stream, nullptr, false);
        if (output.is_discarded() || !output.contains("benchmarks")) {
            std::fprintf(stderr, "bench_report: %s holds no benchmark output\n", files[i]);
            continue;
        }
        for (const Json& run : output.at("benchmarks")) {
            // With repetitions, the library also writes aggregate entries such as mean and stddev;
            // these must stay out, or they would count as further repetitions. An entry without
            // "run_type" is taken as an ordinary run. A run that ended in an error has no usable
            // figure.
            if (run.value("run_type", "iteration") == "iteration" &&
                !run.value("error_occurred", false)) {
                // Repetitions of one benchmark share a name and so collect in one vector. The same
                // name in two files adds to that vector too, in the order of the arguments.
                runs[run.at("name").get<std::string>()].push_back(run);
            }
        }
    }
    for (auto& [name, repeated] : runs) {
        // The position in the vector decides which repetition is divided by which in main, so the
        // order must not depend on how the file lists them. The sort is stable: runs with equal or
        // absent indices keep the order in which they were read.
        std::stable_sort(repeated.begin(), repeated.end(), [](const Json& a, const Json& b) {
            return a.value("repetition_index", 0) < b.value("repetition_index", 0);
        });
    }
    return runs;
}

// Chooses how format prints a figure and so fixes the base it must be in: seconds for Time, KiB
// for Memory, a plain number for Count.
enum class Unit { Time, Memory, Count };

// A figure: a benchmark's time per iteration in seconds, or one of its counters.
struct Figure {
    // Must equal the name in the JSON exactly, with the suffixes the library appends, such as
    // "/iterations:1", "/manual_time" or "/real_time"; a name that differs finds no runs.
    std::string benchmark;
    std::string counter; // empty: real time per iteration
    double scale = 1;    // counters: to seconds or to KiB
};

// The figure in each repetition; empty when the benchmark did not run.
std::vector<double> valuesOf(const Runs& runs, const Figure& figure) {
    std::vector<double> values;
    const auto found = runs.find(figure.benchmark);
    if (found == runs.end()) {
        return values;
    }
    // Each benchmark may report in a time unit of its own, so times are brought to seconds before
    // they are compared. A unit not in this map makes at() throw.
    static const std::map<std::string, double> kSecondsPer = {
        {"ns", 1e-9}, {"us", 1e-6}, {"ms", 1e-3}, {"s", 1.0}};
    for (const Json& run : found->second) {
        if (!figure.counter.empty()) {
            if (!run.contains(figure.counter)) {
                // One run without the counter empties the whole figure. Leaving out just that run
                // would shift the later ones, and main would then divide figures of different
                // repetitions.
                return {};
            }
            values.push_back(run.at(figure.counter).get<double>() * figure.scale);
        } else {
            values.push_back(run.at("real_time").get<double>() *
                             kSecondsPer.at(run.at("time_unit")));
        }
    }
    return values;
}

// Takes a copy because it sorts: the caller's vector must stay in repetition order. {3, 1, 2}
// gives 2, and {4, 1, 2, 3} gives (2 + 3) / 2 = 2.5. The values must not be empty, since
// values[middle - 1] would then lie outside the vector; main calls it only once it has at least
// one ratio.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Times switch unit by size: 0.0000005 prints as "500.0 ns" and 0.016 as "16.00 ms"; a second or
// more stays in milliseconds, so 2 prints as "2000.00 ms". Memory comes in KiB, so 65536 prints as
// "64.0 MiB".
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

// One row of the table. It is filled by position in several places below, so a change in the order
// of the members must be carried through to each of them.
struct Target {
    std::string what;
    Figure measured;
    std::optional<Figure> against; // nullopt: against a fixed figure
    // In the same base as the measured figure after its scale: seconds for times, but a plain
    // number for Count rows and KiB for Memory rows. Read only when `against` is empty.
    double fixedAgainst;           // seconds
    std::string againstName;
    // The highest ratio that still passes, not a time or a size.
    double limit; // 0: a figure without a limit
    Unit unit;
};

// The empty counter name is what makes valuesOf read the time per iteration; the scale is not used
// then, as the run's own time unit decides.
Figure timeOf(const std::string& benchmark) {
    return Figure{benchmark, "", 1};
}

// The scale brings the counter to the base of its unit: a counter in milliseconds needs 1e-3, so
// 250 becomes 0.25 s. Counters already in KiB and plain counts keep 1.
Figure counterOf(const std::string& benchmark, const std::string& counter, double scale = 1) {
    return Figure{benchmark, counter, scale};
}

// Compares two figures of the same run of the benchmarks. Both must end up in the same base, since
// main divides one by the other and prints both in `unit`.
Target ratio(const std::string& what, const Figure& measured, const Figure& against,
             const std::string& againstName, double limit, Unit unit = Unit::Time) {
    return Target{what, measured, against, 0, againstName, limit, unit};
}

// Under one frame at 60 Hz.
Target withinFrame(const std::string& what, const std::string& benchmark) {
    // The 0.016 s is a little less than 1/60 s (about 0.0167). With a limit of 1.0 the ratio is
    // the share of the frame used: 4 ms gives 0.25 and passes.
    return Target{what, timeOf(benchmark), std::nullopt, 0.016, "frame", 1.0, Unit::Time};
}

// Figures without a limit come last.
std::vector<Target> targets() {
    // Rows are printed in list order. One measured figure may stand in several rows against
    // different yardsticks, as the listing's "quarrow_ms" does against the Python script and
    // against the bare simdjson walk.
    std::vector<Target> list = {
        ratio("GUI Find, 65,535 windows, click to rows",
              counterOf("gui_find/iterations:1", "quarrow_ms", 1e-3),
              counterOf("gui_find/iterations:1", "plain_ms", 1e-3), "plain Qt program", 0.25),
        ratio("Memory after Find, 65,535-window snapshot",
              counterOf("gui_find/iterations:1", "quarrow_rss_kib"),
              counterOf("gui_find/iterations:1", "plain_rss_kib"), "plain Qt program", 0.5,
              Unit::Memory),
        ratio("Cold read, 65,535-window snapshot",
              counterOf("cold_read/iterations:1", "quarrow_ms", 1e-3),
              counterOf("cold_read/iterations:1", "qjson_ms", 1e-3), "QJsonDocument", 0.7),
        ratio("Start-up to the first window painted",
              counterOf("startup/iterations:1", "quarrow_ms", 1e-3),
              counterOf("startup/iterations:1", "empty_ms", 1e-3), "empty Qt program", 1.3),
        ratio("Start-up to the first window painted, --wine",
              counterOf("startup/iterations:1", "wine_ms", 1e-3),
              counterOf("startup/iterations:1", "empty_ms", 1e-3), "empty Qt program", 1.5),
        ratio("Start-up, 65,535-window snapshot",
              counterOf("startup/iterations:1", "snapshot_ms", 1e-3),
              counterOf("startup/iterations:1", "plain_ms", 1e-3), "plain Qt program", 1.0),
        ratio("--list, 65,535 windows, wall time",
              counterOf("listing/iterations:1", "quarrow_ms", 1e-3),
              counterOf("listing/iterations:1", "python_ms", 1e-3), "Python script", 0.33),
        ratio("--snapshot FILE --list, 65,535 windows",
              counterOf("listing/iterations:1", "quarrow_ms", 1e-3),
              counterOf("listing/iterations:1", "simdjson_ms", 1e-3), "bare simdjson walk", 2),
        ratio("--diff, two 30,000-window recordings",
              counterOf("diff_recordings/30000/iterations:1", "quarrow_ms", 1e-3),
              counterOf("diff_recordings/30000/iterations:1", "python_ms", 1e-3), "Python script",
              0.5),
        ratio("--diff, two 65,535-window recordings",
              counterOf("diff_recordings/65535/iterations:1", "quarrow_ms", 1e-3),
              counterOf("diff_recordings/65535/iterations:1", "python_ms", 1e-3), "Python script",
              0.5),
        ratio("--diff, 65,535 classes of one name",
              counterOf("diff_adversarial/iterations:1", "one_name_ms", 1e-3),
              counterOf("diff_adversarial/iterations:1", "everywhere_ms", 1e-3),
              "65,535 all changed", 2),
        ratio("--diff, 32 sibling lists of 2,000",
              counterOf("diff_adversarial/iterations:1", "long_lists_ms", 1e-3),
              counterOf("diff_adversarial/iterations:1", "everywhere_ms", 1e-3),
              "65,535 all changed", 2),
        ratio("Find per window, 65,535 against 1,000",
              counterOf("find/per_window/65535", "s_per_window"),
              counterOf("find/per_window/1000", "s_per_window"), "1,000 windows", 1.2),
        ratio("Find, 32,767 top-level windows", timeOf("find/program"), timeOf("find/bare_loop"),
              "bare loop", 2),
        ratio("Children, 10,000 under entry 1 of 30,000", timeOf("children/program"),
              timeOf("children/bare_loop"), "bare loop", 3),
        ratio("Snapshot of 65,535 windows read", timeOf("snapshot/program"),
              timeOf("snapshot/bare_parse"), "nlohmann-json parse", 2),
    };
    // The "/real_time" ending is part of the name the library gives to a benchmark registered to
    // use real time; names without it here belong to benchmarks registered otherwise.
    list.push_back(ratio("--x11 --list, 5,000 windows", timeOf("x11/list/quarrow/real_time"),
                         timeOf("x11/list/xwininfo/real_time"), "xwininfo -tree", 0.1));
    list.push_back(ratio("--x11 --list, 300 windows", timeOf("x11/list_300/quarrow/real_time"),
                         timeOf("x11/list_300/xwininfo/real_time"), "xwininfo -tree", 1.0));
    list.push_back(ratio("--x11 --list, 1,000 windows", timeOf("x11/list_1000/quarrow/real_time"),
                         timeOf("x11/list_1000/minimal/real_time"), "minimal XCB walk", 1.5));
    list.push_back(ratio("--x11 --list's native ids, 5,000 windows", timeOf("x11/list/with_ids"),
                         timeOf("x11/list/without_ids"), "--list without them", 1.2));
    list.push_back(ratio("--x11 --list --tree --json, 5,000 windows",
                         timeOf("x11/list_tree_json/quarrow/real_time"),
                         timeOf("x11/list/xwininfo/real_time"), "xwininfo -tree", 0.2));
    // The yardstick here is the listing that is itself measured further up, so a faster --list
    // alone raises this ratio.
    list.push_back(ratio("--x11 --record, 5,000 windows", timeOf("x11/record/quarrow/real_time"),
                         timeOf("x11/list/quarrow/real_time"), "--x11 --list", 2));
    list.push_back(ratio("--x11 --record, 100 chains 64 deep",
                         timeOf("x11/record/forest/real_time"), timeOf("x11/record/flat/real_time"),
                         "6,400 side by side", 1.5));
    // The fixed figure is a number of round trips, 6, with a limit of 1: six give 1.00 and pass,
    // seven give 1.17 and miss.
    list.push_back(Target{"X11 Children, 1,000 below: round trips",
                          counterOf("x11/children/program", "round_trips"), std::nullopt, 3 + 3,
                          "depth + 3", 1, Unit::Count});
    list.push_back(ratio("--atspi --list, 5,000 widgets", timeOf("atspi/list/quarrow/real_time"),
                         timeOf("atspi/list/pyatspi/real_time"), "python3-pyatspi", 0.05));
    list.push_back(ratio("--atspi --list, 5,000 widgets, bare",
                         timeOf("atspi/list/quarrow/real_time"),
                         timeOf("atspi/walk/bare_requests/real_time"), "bare requests", 2));
    // What bounds it: the Qt program's own time answering the listing's 15,000 requests.
    list.push_back(ratio("--atspi --list, 5,000 widgets, its CPU",
                         timeOf("atspi/list/quarrow/real_time"),
                         counterOf("atspi/list/quarrow/real_time", "program_cpu_ms", 1e-3),
                         "Qt program's CPU", 1.5));
    // A walk costs the registry's list and then a round trip a level of the tree, which the
    // bare requests count.
    list.push_back(ratio("AT-SPI walk, 5,000 widgets: round trips",
                         counterOf("atspi/walk/program/real_time", "round_trips"),
                         counterOf("atspi/walk/bare_requests/real_time", "round_trips"),
                         "tree levels", 1.5, Unit::Count));
    list.push_back(ratio("X11 Find, 1,000 of 5,000 windows", timeOf("x11/find/live"),
                         timeOf("x11/find/bare_requests"), "minimal Find walk", 1.2));
    list.push_back(ratio("X11 Find's walk, 1,000 of 5,000 windows", timeOf("x11/find/walk_only"),
                         timeOf("x11/find/bare_requests"), "minimal Find walk", 1.5));
    // The tree following 10,000 windows made and destroyed, and the log of the whole desktop:
    // the longest an event waited for the event loop, against 100 ms.
    list.push_back(
        Target{"Follow 10,000 windows made, gone: worst wait",
               counterOf("watch/follow_10000/iterations:1/real_time", "worst_wait_ms", 1e-3),
               std::nullopt, 0.1, "100 ms", 1, Unit::Time});
    list.push_back(withinFrame("Scroll one page, 65,535 entries", "scrollOnePage"));
    list.push_back(withinFrame("Move the current row, 65,535 entries", "moveCurrentRowDown"));
    // The plain digits must match the argument in the benchmark's name; the form with the comma is
    // for the printed label alone.
    for (const std::string children : {"8", "10000"}) {
        const std::string of = children == "8" ? "8" : "10,000";
        // For a benchmark with manual time, the library reports the time handed to
        // SetIterationTime as the real time, so the opposite change made in each round is not part
        // of this figure.
        list.push_back(withinFrame("Expand an entry of " + of + ", 65,535 entries",
                                   "expandOrCollapseEntry/expand/" + children + "/manual_time"));
        list.push_back(withinFrame("Collapse an entry of " + of + ", 65,535 entries",
                                   "expandOrCollapseEntry/collapse/" + children + "/manual_time"));
    }
    // the figures beside the targets: following mapped windows, which the server itself is
    // slow to map and destroy; what following costs
    list.push_back(
        Target{"Follow 10,000 mapped windows: worst wait",
               counterOf("watch/follow_10000_mapped/iterations:1/real_time", "worst_wait_ms", 1e-3),
               std::nullopt, 0.1, "100 ms", 0, Unit::Time});
    // Two refreshes, one for the windows made and one for those gone, give a ratio of 1.00.
    list.push_back(Target{"Follow 10,000 windows: refreshes",
                          counterOf("watch/follow_10000/iterations:1/real_time", "refreshes"),
                          std::nullopt, 2, "made, gone", 0, Unit::Count});
    list.push_back(Target{"Follow 10,000 windows: peak memory growth",
                          counterOf("watch/follow_10000/iterations:1/real_time", "peak_growth_kib"),
                          std::nullopt, 64 * 1024, "64 MiB", 0, Unit::Memory});
    list.push_back(ratio("--x11 --record's reads, 5,000, in process", timeOf("x11/record/reads"),
                         timeOf("x11/list/with_ids"), "--list in process", 0));
    // the figures beside the targets: what a cold read leaves out, and the peaks of the read
    list.push_back(ratio("Simulated desktop built after the cold read",
                         counterOf("cold_read/iterations:1", "install_ms", 1e-3),
                         counterOf("cold_read/iterations:1", "qjson_ms", 1e-3), "QJsonDocument",
                         0));
    list.push_back(ratio(
        "Peak memory of the cold read", counterOf("cold_read/iterations:1", "quarrow_peak_kib"),
        counterOf("cold_read/iterations:1", "qjson_peak_kib"), "QJsonDocument", 0, Unit::Memory));
    // The three names are the capture names under which the outline benchmarks are registered, and
    // the lambda joins the parts in the library's order, for example "lookUpIndex/flat/65535".
    for (const std::string shape : {"flat", "desktop", "bushy"}) {
        const auto at = [&](const char* kind, const char* items) {
            return std::string(kind) + "/" + shape + "/" + items;
        };
        // The ratio shows growth with the size of the tree: 1 means none, and purely logarithmic
        // growth from 100 to 65,535 items would give about 16 / 6.6 = 2.4.
        list.push_back(ratio("Outline look-up, " + shape + ", 65,535 items",
                             timeOf(at("lookUpIndex", "65535")), timeOf(at("lookUpIndex", "100")),
                             "100 items", 0));
        list.push_back(ratio("Outline index of item, " + shape + ", 65,535",
                             timeOf(at("indexOfItem", "65535")), timeOf(at("indexOfItem", "100")),
                             "100 items", 0));
        // The counter is used because one iteration times many adds, and not equally many: 6,553
        // at 65,535 items but 10 at 100. The times per iteration would not compare.
        list.push_back(
            ratio("Outline add child, " + shape + ", 65,535 items",
                  counterOf(at("addChildUnderAnyItem", "65535/manual_time"), "ns_per_add", 1e-9),
                  counterOf(at("addChildUnderAnyItem", "100/manual_time"), "ns_per_add", 1e-9),
                  "100 items", 0));
    }
    return list;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: bench_report CORES FILE.json...\n", stderr);
        return 2;
    }
    // Skips the program's name and CORES. CORES is not interpreted, just printed in the heading as
    // given.
    const Runs runs = readRuns(argc - 2, argv + 2);
    std::printf("Targets, one run on a machine of %s cores (ratio = measured / against; medians "
                "of the repetitions, the spread is the lowest-highest ratio)\n\n",
                argv[1]);
    // Shared by the heading and the rows so that the columns line up. Every field is a string,
    // which is why numbers are turned into text before they are printed.
    const char* row = "%-46s %11s %11s %-18s %6s %-11s %5s  %s\n";
    std::printf(row, "Target", "Measured", "Against", "", "Ratio", "Spread", "Limit", "Result");
    int met = 0;
    int total = 0;
    bool figuresHeading = false;
    for (const Target& target : targets()) {
        const std::vector<double> measured = valuesOf(runs, target.measured);
        std::vector<double> against =
            target.against ? valuesOf(runs, *target.against) : std::vector<double>();
        // Repeats the fixed figure once per repetition, so that the pairing below needs no case of
        // its own. Without measured values this stays empty as well.
        if (!target.against) {
            against.assign(measured.size(), target.fixedAgainst);
        }
        // With unequal numbers of repetitions, the surplus ones have no partner and enter no
        // ratio, though they still count in the medians printed beside it.
        const std::size_t pairs = std::min(measured.size(), against.size());
        std::vector<double> ratios;
        for (std::size_t i = 0; i < pairs; ++i) {
            // A yardstick of zero would give an infinite or undefined ratio, so that pair is
            // dropped.
            if (against[i] > 0) {
                ratios.push_back(measured[i] / against[i]);
            }
        }
        const bool limited = target.limit > 0;
        // The heading is printed once, before the first row without a limit. A limited target
        // placed after such a row would appear under the wrong heading.
        if (!limited && !figuresHeading) {
            std::printf("\nFigures without a limit\n");
            figuresHeading = true;
        }
        // Counted before the check for missing figures, so a limited target that was not run still
        // counts in the total and can't be met.
        total += limited ? 1 : 0;
        // Reached when a benchmark or counter is missing on either side, or when no yardstick was
        // above zero. Past this point, all three vectors hold at least one value, as median and
        // the dereferenced iterators below require.
        if (ratios.empty()) {
            std::printf("%-46s %11s\n", target.what.c_str(), "not run");
            continue;
        }
        // This is not the quotient of the two medians printed beside it. Measured {1, 4, 6}
        // against {2, 2, 6} prints 4 and 2, but the ratios are 0.5, 2 and 1, so the ratio shown is
        // 1.00.
        const double ratio = median(ratios);
        const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        char spread[32];
        std::snprintf(spread, sizeof spread, "%.2f-%.2f", *low, *high);
        char limit[16] = "-";
        if (limited) {
            std::snprintf(limit, sizeof limit, "%.2f", target.limit);
        }
        char ratioText[16];
        std::snprintf(ratioText, sizeof ratioText, "%.2f", ratio);
        // Compares the unrounded ratio: 1.004 against a limit of 1 prints as 1.00 and is still a
        // miss. For a row without a limit the result means nothing, so both uses below check
        // `limited` first.
        const bool pass = ratio <= target.limit;
        met += limited && pass ? 1 : 0;
        // The texts made by format are temporaries that last until this call has returned, so
        // their pointers must not be stored for later.
        std::printf(row, target.what.c_str(), format(median(measured), target.unit).c_str(),
                    format(median(against), target.unit).c_str(), target.againstName.c_str(),
                    ratioText, spread, limit,
                    !limited ? ""
                    : pass   ? "pass"
                             : "MISS");
    }
    std::printf("\n%d of %d targets met.\n", met, total);
    // Missed targets don't change the exit status; the result is read from the table.
    return 0;
}
