// `quarrow --diff` of two recordings, in fresh processes taken in alternation with what it is
// measured against:
// - recordings/N: two N-window recordings (about one window in fifteen a top-level one,
//   with 14 children each), the second with windows retitled, removed and added, against
//   bench/diff_windows.py (json.load and a comparison of windows by path);
// - adversarial: the pairs that once made the comparison quadratic (65,535 classes of one
//   name, none equal across the two files; 32 sibling lists of 2,000 windows each), each
//   against a 65,535-window pair that differs everywhere.

#include "ChildProcess.h"
#include "DesktopGenerator.h"
#include "snapshot/Snapshot.h"
#include "win16/win16.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 5;
// --diff and the script end with 1: the two files differ.
constexpr int kDiffer = 1;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Two desktops written as files for as long as the object lives.
class FilePair {
public:
    FilePair(const std::string& name, const win16::Desktop& older, const win16::Desktop& newer) {
        const std::string stem = (std::filesystem::temp_directory_path() /
                                  ("quarrow-bench-diff-" + std::to_string(::getpid()) + "-" + name))
                                     .string();
        older_ = stem + ".old.json";
        newer_ = stem + ".new.json";
        std::ofstream(older_, std::ios::binary) << win16::writeSnapshot(older);
        std::ofstream(newer_, std::ios::binary) << win16::writeSnapshot(newer);
    }
    ~FilePair() {
        std::filesystem::remove(older_);
        std::filesystem::remove(newer_);
    }
    FilePair(const FilePair&) = delete;
    FilePair& operator=(const FilePair&) = delete;

    std::vector<std::string> quarrow() const { return {QUARROW_PROGRAM, "--diff", older_, newer_}; }
    std::vector<std::string> python() const {
        return {"python3", QUARROW_DIFF_SCRIPT, older_, newer_};
    }
    double time(const std::vector<std::string>& command) const {
        return bench::runToEnd(command, "/dev/null", {}, kDiffer) * 1e3;
    }

private:
    std::string older_;
    std::string newer_;
};

bench::DesktopShape recordingShape(int windows) {
    return bench::DesktopShape{windows / 15, 14, 1, 0};
}

void handlesOf(const win16::Window& window, std::vector<win16::HWND>& handles) {
    handles.push_back(window.handle);
    for (const win16::Window& child : window.children) {
        handlesOf(child, handles);
    }
}

// What a program's second run shows: one top-level window in 40 retitled, one in 60 gone,
// one in 80 new (with a handle of the windows gone); one child in 30 retitled.
win16::Desktop changed(win16::Desktop desktop) {
    std::vector<win16::HWND> free;
    for (std::size_t i = 7; i < desktop.windows.size(); i += 60) {
        handlesOf(desktop.windows[i], free);
    }
    std::vector<win16::Window> windows;
    for (std::size_t i = 0; i < desktop.windows.size(); ++i) {
        win16::Window window = std::move(desktop.windows[i]);
        if (i % 60 == 7) {
            continue;
        }
        if (i % 40 == 3) {
            window.title += " (changed)";
        }
        for (std::size_t c = 0; c < window.children.size(); ++c) {
            if ((i * 14 + c) % 30 == 11) {
                window.children[c].title = "Retitled";
            }
        }
        windows.push_back(std::move(window));
        if (i % 80 == 5 && !free.empty()) {
            win16::Window fresh;
            fresh.handle = free.back();
            free.pop_back();
            fresh.className = bench::generatedClassName(static_cast<std::uint32_t>(i));
            fresh.title = "New window";
            windows.push_back(std::move(fresh));
        }
    }
    desktop.windows = std::move(windows);
    return desktop;
}

void retitleAll(std::vector<win16::Window>& windows) {
    for (win16::Window& window : windows) {
        window.title += " again";
        retitleAll(window.children);
    }
}

// 65,535 classes of one name, one window each; none of the new file's equals one of the old.
win16::Desktop sharedName(std::uint8_t run) {
    win16::Desktop desktop;
    desktop.codePage = win16::CodePage::Utf8;
    for (std::size_t i = 0; i < 65535; ++i) {
        win16::WindowClass c;
        c.name = "InputOutput";
        c.clsExtra = 4;
        c.clsExtraBytes = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), run};
        desktop.classes.push_back(std::move(c));
        win16::Window window;
        window.handle = static_cast<win16::HWND>(i + 1);
        window.className = "InputOutput";
        window.classIndex = i;
        desktop.windows.push_back(std::move(window));
    }
    return desktop;
}

// 32 dialogs of 2,000 controls each, of three classes and four titles, in a random order.
win16::Desktop longLists(unsigned seed) {
    std::mt19937 random(seed);
    const std::vector<std::string> classes = {"Button", "Edit", "Static"};
    const std::vector<std::string> titles = {"", "OK", "Cancel", "Apply"};
    win16::Desktop desktop;
    for (const std::string& name : classes) {
        desktop.classes.push_back(win16::WindowClass{name, 0, 0, 0, 0, 0, {}});
    }
    desktop.classes.push_back(win16::WindowClass{"Dialog", 0, 0, 0, 0, 0, {}});
    win16::HWND handle = 1;
    for (int d = 0; d < 32; ++d) {
        win16::Window dialog;
        dialog.handle = handle++;
        dialog.className = "Dialog";
        dialog.title = "Dialog " + std::to_string(d);
        for (int c = 0; c < 2000; ++c) {
            win16::Window control;
            control.handle = handle++;
            control.className = classes[random() % classes.size()];
            control.title = titles[random() % titles.size()];
            dialog.children.push_back(std::move(control));
        }
        desktop.windows.push_back(std::move(dialog));
    }
    return desktop;
}

void recordings(benchmark::State& state) {
    const auto windows = static_cast<int>(state.range(0));
    const win16::Desktop older = bench::generateDesktop(recordingShape(windows));
    const FilePair files("recordings", older, changed(older));
    std::vector<double> quarrow;
    std::vector<double> python;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            quarrow.push_back(files.time(files.quarrow()));
            python.push_back(files.time(files.python()));
        }
    }
    state.counters["quarrow_ms"] = median(quarrow);
    state.counters["python_ms"] = median(python);
}

void adversarial(benchmark::State& state) {
    win16::Desktop everywhere = bench::generateDesktop(recordingShape(65535));
    const win16::Desktop older = everywhere;
    retitleAll(everywhere.windows);
    const FilePair differsEverywhere("everywhere", older, everywhere);
    const FilePair oneName("one-name", sharedName(0), sharedName(1));
    const FilePair lists("lists", longLists(1), longLists(2));
    std::vector<double> everywhereMs;
    std::vector<double> oneNameMs;
    std::vector<double> listsMs;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            everywhereMs.push_back(differsEverywhere.time(differsEverywhere.quarrow()));
            oneNameMs.push_back(oneName.time(oneName.quarrow()));
            listsMs.push_back(lists.time(lists.quarrow()));
        }
    }
    state.counters["everywhere_ms"] = median(everywhereMs);
    state.counters["one_name_ms"] = median(oneNameMs);
    state.counters["long_lists_ms"] = median(listsMs);
}

} // namespace

BENCHMARK(recordings)
    ->Name("diff_recordings")
    ->Arg(30000)
    ->Arg(65535)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(adversarial)->Name("diff_adversarial")->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
