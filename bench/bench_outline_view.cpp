// The outline control at 65,535 entries, on the offscreen platform: scrolling a page,
// moving the current row, expanding and collapsing an entry (each with the repaint it
// causes) must stay well under one frame; filling the control row by row must cost about
// what filling the outline alone costs.

#include "vcl/OutlineView.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kEntries = 65535;

std::string entryText(int i) {
    return "{ ClassName: Button } " + std::to_string(i);
}

// 32,767 top-level entries and about as many children spread under every fourth of them,
// `entries` in all, so that rows and levels are mixed; the view is as large as the main
// window's tree gets on a maximised 1920 x 1080 screen (about 60 rows), where a slow paint
// shows.
struct BigView {
    vcl::OutlineView view;
    explicit BigView(int entries = kEntries) {
        vcl::Outline& outline = view.outline();
        for (int i = 0; i < kEntries / 2; ++i) {
            outline.add(entryText(i));
        }
        for (int i = outline.count(); i < entries; ++i) {
            outline.addChild(1 + 4 * (i % (kEntries / 8)), entryText(i));
        }
        for (vcl::Outline::Index i = 1; i <= outline.count(); i += 97) {
            outline.expand(i);
        }
        view.resize(1900, 980);
        view.show();
        QApplication::processEvents();
        view.viewport()->repaint();
    }
    void paint() { view.viewport()->repaint(); }
};

void scrollOnePage(benchmark::State& state) {
    BigView big;
    QScrollBar* bar = big.view.verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(
            bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
        big.paint();
    }
}

void moveCurrentRowDown(benchmark::State& state) {
    BigView big;
    big.view.setCurrentIndex(big.view.model()->index(kEntries / 4, 0));
    for (auto _ : state) {
        QTest::keyClick(&big.view, Qt::Key_Down);
        big.paint();
    }
}

// An entry in the middle of the tree with `children` children (8 as Children leaves a
// dialog, 10,000 as it leaves a crowded window), expanded or collapsed (with the repaint)
// while the view shows it; the other change of each round is not timed.
void expandOrCollapseEntry(benchmark::State& state, bool expand) {
    BigView big(kEntries - static_cast<int>(state.range(0))); // 65,535 with the children
    vcl::Outline& outline = big.view.outline();
    const vcl::Outline::Index entry = outline.count() / 2;
    {
        const vcl::Outline::BatchUpdate batch(outline);
        for (int i = 0; i < state.range(0); ++i) {
            outline.addChild(entry, "child");
        }
    }
    outline.setSelected(entry);
    big.view.scrollTo(big.view.currentIndex());
    const auto change = [&](bool toExpanded) {
        if (toExpanded) {
            outline.expand(entry);
        } else {
            outline.collapse(entry);
        }
        big.paint();
    };
    for (auto _ : state) {
        change(!expand);
        const auto start = std::chrono::steady_clock::now();
        change(expand);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// Collapsing an entry whose hidden descendants are expanded: every one is collapsed
// in the view as well.
void collapseEntryWithExpandedDescendants(benchmark::State& state) {
    BigView big;
    vcl::Outline& outline = big.view.outline();
    const vcl::Outline::Index entry = outline.count() / 2;
    for (int i = 0; i < state.range(0); ++i) {
        outline.addChild(entry + i, "deeper");
    }
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i) {
            outline.expand(entry + i);
        }
        QApplication::processEvents();
        big.paint();
        const auto start = std::chrono::steady_clock::now();
        outline.collapse(entry);
        QApplication::processEvents();
        big.paint();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

enum class Target { Strings, Outline, ShownView, ShownViewInBatch };

// 30,000 rows added one by one, top-level (as Find) or under one entry (as Children),
// then shown. Strings: a bare vector of the same texts; Outline: the model alone; in
// batch: inside one Outline::BatchUpdate.
void addRows(benchmark::State& state, Target target, bool asChildren) {
    const int rows = 30000;
    std::vector<std::string> strings;
    std::unique_ptr<vcl::Outline> bare;
    std::unique_ptr<vcl::OutlineView> view;
    for (auto _ : state) {
        state.PauseTiming(); // the last round's objects go, untimed
        strings = {};
        bare = std::make_unique<vcl::Outline>();
        view = std::make_unique<vcl::OutlineView>();
        const bool shown = target == Target::ShownView || target == Target::ShownViewInBatch;
        vcl::Outline& outline = shown ? view->outline() : *bare;
        view->resize(425, 209);
        view->show();
        outline.add("parent");
        QApplication::processEvents();
        state.ResumeTiming();
        std::optional<vcl::Outline::BatchUpdate> batch;
        if (target == Target::ShownViewInBatch) {
            batch.emplace(outline);
        }
        for (int i = 0; i < rows; ++i) {
            if (target == Target::Strings) {
                strings.push_back(entryText(i));
            } else if (asChildren) {
                outline.addChild(1, entryText(i));
            } else {
                outline.add(entryText(i));
            }
        }
        batch.reset();
        if (shown) {
            outline.expand(1);
            QApplication::processEvents();
            view->viewport()->repaint();
        }
        benchmark::DoNotOptimize(strings.data());
    }
}

} // namespace

BENCHMARK(scrollOnePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(moveCurrentRowDown)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(expandOrCollapseEntry, expand, true)
    ->Arg(8)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(expandOrCollapseEntry, collapse, false)
    ->Arg(8)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(collapseEntryWithExpandedDescendants)
    ->Arg(1)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(addRows, strings, Target::Strings, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(addRows, top_level_outline, Target::Outline, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(addRows, top_level_view, Target::ShownView, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(addRows, top_level_view_in_batch, Target::ShownViewInBatch, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(addRows, children_outline, Target::Outline, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(addRows, children_view, Target::ShownView, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(addRows, children_view_in_batch, Target::ShownViewInBatch, true)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
