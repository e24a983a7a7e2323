// Handles for the ids of a live window system: kept while what they name lives, the
// preferred handle when it is free, a full table that refuses without reusing anything, and
// the handles of gone windows given back only once nothing can name them.

#include "win16/HandleTable.h"
#include "win16/win16.h"

#include <QTest>

#include <cstdint>
#include <set>

using win16::HandleTable;
using win16::WORD;

class TestHandleTable : public QObject {
    Q_OBJECT

private slots:
    void anIdKeepsItsHandle() {
        HandleTable<std::uint32_t> table;
        const auto first = table.handleFor(0x00a00007);
        QVERIFY(first.has_value());
        QCOMPARE(*first, WORD{1});
        QCOMPARE(table.handleFor(0x00a00009), std::optional<WORD>(2));
        QCOMPARE(table.handleFor(0x00a00007), first);
        QCOMPARE(table.idOf(*first), std::optional<std::uint32_t>(0x00a00007));
        QCOMPARE(table.find(0x00a00009), std::optional<WORD>(2));
        QCOMPARE(table.find(0x00a0000b), std::nullopt);
        QCOMPARE(table.idOf(0), std::nullopt);
        QCOMPARE(table.idOf(3), std::nullopt);
    }

    void thePreferredHandleWhenItIsFree() {
        HandleTable<std::uint32_t> table;
        QCOMPARE(table.handleFor(0x0001002a, 0x002a), std::optional<WORD>(0x2a));
        // Another window with the same low bits gets a free handle instead.
        const auto clash = table.handleFor(0x0002002a, 0x002a);
        QVERIFY(clash.has_value());
        QVERIFY(*clash != 0x2a);
        // A handle given as a preferred one is skipped by the counter.
        QCOMPARE(table.handleFor(0x77, 0), std::optional<WORD>(2));
        QCOMPARE(table.handleFor(0x78, 2), std::optional<WORD>(3));
    }

    void aFullTableRefusesAndReusesNothing() {
        HandleTable<std::uint32_t> table;
        std::set<WORD> given;
        for (std::uint32_t id = 1; id <= HandleTable<std::uint32_t>::kCapacity; ++id) {
            const auto handle = table.handleFor(id * 16, static_cast<WORD>(id * 7));
            QVERIFY(handle.has_value());
            QVERIFY(*handle != 0);
            given.insert(*handle);
        }
        QCOMPARE(given.size(), HandleTable<std::uint32_t>::kCapacity);
        QVERIFY(!table.refusedAny());
        QCOMPARE(table.handleFor(1'000'001), std::nullopt);
        QVERIFY(table.refusedAny());
        // Ids seen before still have theirs.
        QCOMPARE(table.handleFor(16, 7), std::optional<WORD>(7));
    }

    void aRetiredHandleNamesNothingAndItsIdGetsANewOne() {
        HandleTable<std::uint32_t> table;
        const WORD old = *table.handleFor(0x200001);
        QCOMPARE(table.retire(0x200001), std::optional<WORD>(old));
        QCOMPARE(table.idOf(old), std::nullopt);
        QCOMPARE(table.find(0x200001), std::nullopt);
        const auto fresh = table.handleFor(0x200001);
        QVERIFY(fresh.has_value());
        QVERIFY(*fresh != old);
        QCOMPARE(table.retire(0x999), std::nullopt);
    }

    // A gone window's handle is free after two collections with nothing holding it; a
    // holder keeps it taken however many pass.
    void aGoneHandleIsFreedOnlyOnceNothingCanNameIt() {
        HandleTable<std::uint32_t> table;
        const WORD held = *table.handleFor(1);
        const WORD loose = *table.handleFor(2);
        table.hold(held);
        table.retire(1);
        table.retire(2);
        QCOMPARE(table.idOf(loose), std::nullopt);
        QCOMPARE(table.collect(), 0u); // a caller may have the loose one in hand still
        QCOMPARE(table.size(), 2u);
        QCOMPARE(table.collect(), 1u);
        QCOMPARE(table.size(), 1u);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(table.collect(), 0u);
        }
        table.release(held);
        QCOMPARE(table.collect(), 0u);
        QCOMPARE(table.collect(), 1u);
        QCOMPARE(table.size(), 0u);
        // A live window's handle is never freed, held or not.
        const WORD live = *table.handleFor(3);
        table.collect();
        table.collect();
        QCOMPARE(table.idOf(live), std::optional<std::uint32_t>(3));
    }

    // Over a long session more than 65,535 windows come and go: every new one still gets a
    // handle, never 0, never one that a live window or a holder has.
    void aLongSessionNeverRunsOutOfHandles() {
        HandleTable<std::uint32_t> table;
        const WORD kept = *table.handleFor(0xFFFF0000);
        table.hold(kept);
        table.retire(0xFFFF0000);
        const WORD live = *table.handleFor(0xFFFF0001);
        std::set<WORD> lastRound;
        for (std::uint32_t round = 0; round < 70; ++round) {
            table.collect();
            lastRound.clear();
            for (std::uint32_t i = 0; i < 1000; ++i) {
                const std::uint32_t id = round * 1000 + i;
                const auto handle = table.handleFor(id);
                QVERIFY(handle.has_value());
                QVERIFY(*handle != 0 && *handle != kept && *handle != live);
                lastRound.insert(*handle);
            }
            for (std::uint32_t i = 0; i < 1000; ++i) {
                table.retire(round * 1000 + i);
            }
        }
        QCOMPARE(lastRound.size(), 1000u);
        QVERIFY(!table.refusedAny());
        QVERIFY(table.size() <= 3u * 1000 + 2);
    }

    // The counter goes round the whole table and on past its end: 0, the handle that
    // means "no window", is never among the handles it gives.
    void theCounterNeverHandsOutZero() {
        HandleTable<std::uint64_t> table;
        constexpr std::size_t kRound = HandleTable<std::uint64_t>::kCapacity;
        for (std::uint64_t id = 1; id <= kRound + 2; ++id) {
            const auto handle = table.handleFor(id);
            QVERIFY(handle.has_value());
            QVERIFY(*handle != 0);
            if (id > kRound) {
                QCOMPARE(*handle, static_cast<WORD>(id - kRound)); // round again from 1
            }
            table.free(*handle);
        }
        QCOMPARE(table.idOf(0), std::nullopt);
    }

    void aFreedCopyIsTakenAgainOnlyAfterEveryHandleAboveIt() {
        HandleTable<std::uint64_t> table;
        const WORD first = *table.handleFor(1);
        table.free(first);
        QCOMPARE(table.idOf(first), std::nullopt);
        QCOMPARE(table.size(), 0u);
        QCOMPARE(table.handleFor(2), std::optional<WORD>(2));
        QCOMPARE(table.find(1), std::nullopt);
        table.free(0); // nothing
        QCOMPARE(table.size(), 1u);
    }
};

QTEST_APPLESS_MAIN(TestHandleTable)
#include "test_handle_table.moc"
