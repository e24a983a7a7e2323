// Handles for the ids of a live window system: kept for the life of the table, never given
// twice, the preferred handle when it is free, and a full table that refuses without
// reusing anything.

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
};

QTEST_APPLESS_MAIN(TestHandleTable)
#include "test_handle_table.moc"
