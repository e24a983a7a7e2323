// The outline model at 100 and at 65,535 items: looking up an index (both ways) and
// adding a child under any item must grow at most logarithmically with the tree.

#include "vcl/Outline.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

enum class Shape { Flat, Desktop, Bushy };

// Flat: every item at top level (the widest child list). Desktop: top-level windows with
// eight children each, as Children leaves them. Bushy: each item goes under a random
// earlier item or at top level, so levels and fan-outs are mixed (depth 4 on average at
// 100 items, 6 at 65,535).
void fill(vcl::Outline& outline, int items, Shape shape, std::mt19937& random) {
    outline.clear();
    for (int i = 0; i < items; ++i) {
        const std::string text = "{ ClassName: Button } " + std::to_string(i);
        const auto count = static_cast<std::uint32_t>(outline.count());
        if (shape == Shape::Flat || count == 0 || (shape == Shape::Bushy && random() % 8 == 0)) {
            outline.add(text);
        } else if (shape == Shape::Desktop) {
            if (i % 9 == 0) {
                outline.add(text);
            } else {
                outline.addChild(outline.count() - (i % 9) + 1, text);
            }
        } else {
            outline.addChild(static_cast<vcl::Outline::Index>(1 + random() % count), text);
        }
    }
}

vcl::Outline::Index anyIndex(const vcl::Outline& outline, std::mt19937& random) {
    return static_cast<vcl::Outline::Index>(1 +
                                            random() % static_cast<std::uint32_t>(outline.count()));
}

// Indices drawn beforehand, so that the look-ups are timed without the drawing; 4,096 of
// them are few enough to stay in the first-level cache.
std::vector<vcl::Outline::Index> anyIndices(const vcl::Outline& outline, std::mt19937& random) {
    std::vector<vcl::Outline::Index> indices(4096);
    for (auto& index : indices) {
        index = anyIndex(outline, random);
    }
    return indices;
}

void lookUpIndex(benchmark::State& state, Shape shape) {
    vcl::Outline outline;
    std::mt19937 random(1);
    fill(outline, static_cast<int>(state.range(0)), shape, random);
    const std::vector<vcl::Outline::Index> indices = anyIndices(outline, random);
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(outline.itemAt(indices[next++ % indices.size()]));
    }
}

void indexOfItem(benchmark::State& state, Shape shape) {
    vcl::Outline outline;
    std::mt19937 random(1);
    fill(outline, static_cast<int>(state.range(0)), shape, random);
    const std::vector<vcl::Outline::Index> indices = anyIndices(outline, random);
    std::size_t next = 0;
    for (auto _ : state) {
        const auto item = static_cast<vcl::Outline::ItemId>(indices[next++ % indices.size()]);
        benchmark::DoNotOptimize(outline.indexOf(item));
    }
}

// Each round rebuilds the tree (not timed) and times a tenth as many adds again, so the
// size stays near the one named; "per_add" is the figure to compare.
void addChildUnderAnyItem(benchmark::State& state, Shape shape) {
    const int items = static_cast<int>(state.range(0));
    const int adds = std::max(items / 10, 10);
    vcl::Outline outline;
    std::mt19937 random(1);
    double seconds = 0;
    for (auto _ : state) {
        fill(outline, items, shape, random);
        std::vector<vcl::Outline::Index> parents(static_cast<std::size_t>(adds));
        for (auto& parent : parents) {
            parent = anyIndex(outline, random);
        }
        const auto start = std::chrono::steady_clock::now();
        for (const vcl::Outline::Index parent : parents) {
            benchmark::DoNotOptimize(outline.addChild(parent, "child"));
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        seconds += elapsed.count();
    }
    state.counters["ns_per_add"] = seconds * 1e9 / (static_cast<double>(state.iterations()) * adds);
}

} // namespace

BENCHMARK_CAPTURE(lookUpIndex, flat, Shape::Flat)->Arg(100)->Arg(65535);
BENCHMARK_CAPTURE(lookUpIndex, desktop, Shape::Desktop)->Arg(100)->Arg(65535);
BENCHMARK_CAPTURE(lookUpIndex, bushy, Shape::Bushy)->Arg(100)->Arg(65535);
BENCHMARK_CAPTURE(indexOfItem, flat, Shape::Flat)->Arg(100)->Arg(65535);
BENCHMARK_CAPTURE(indexOfItem, desktop, Shape::Desktop)->Arg(100)->Arg(65535);
BENCHMARK_CAPTURE(indexOfItem, bushy, Shape::Bushy)->Arg(100)->Arg(65535);
BENCHMARK_CAPTURE(addChildUnderAnyItem, flat, Shape::Flat)->Arg(100)->Arg(65535)->UseManualTime();
BENCHMARK_CAPTURE(addChildUnderAnyItem, desktop, Shape::Desktop)
    ->Arg(100)
    ->Arg(65535)
    ->UseManualTime();
BENCHMARK_CAPTURE(addChildUnderAnyItem, bushy, Shape::Bushy)->Arg(100)->Arg(65535)->UseManualTime();

BENCHMARK_MAIN();
