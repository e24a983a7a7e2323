// The style table: which of the eleven boxes a class style word checks.

#include "inspect/ClassStyle.h"

#include <QStringList>
#include <QTest>

// Each row's style word goes through inspect::styleFlags, and every flag that comes back set is
// turned into a box name through the kStyleTable entry at the same index. Both name lists are
// sorted before they are compared, so a row fixes which boxes are checked and says nothing about
// the table's order.
class TestClassStyle : public QObject {
    Q_OBJECT

private slots:
    void styleWordChecksExactlyItsShownBits_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<QStringList>("checked");
        const QStringList none;
        QTest::newRow("no styles") << 0x0000 << none;
        QTest::newRow("0x000B") << 0x000B << QStringList{"cbDblclks", "cbHredraw", "cbVredraw"};
        // These add up to 0x8514, the five bits that have no box; with the eleven single bits
        // below they fill all sixteen.
        QTest::newRow("only unshown bits") << (0x0004 | 0x0010 | 0x0100 | 0x0400 | 0x8000) << none;
        QTest::newRow("unshown bits around CS_OWNDC")
            << (0x0004 | 0x0010 | 0x0020 | 0x0100 | 0x0400 | 0x8000) << QStringList{"cbOwndc"};
        QTest::newRow("every bit")
            << 0xFFFF << QStringList{"cbBAClient",    "cbBAWindow", "cbClassDC", "cbDblclks",
                                     "cbHredraw",     "cbNoclose",  "cbOwndc",   "cbParentdc",
                                     "cbGlobalClass", "cbSavebits", "cbVredraw"};
        // One row per shown bit, written out here rather than taken from the table.
        const std::pair<int, const char*> single[] = {
            {0x0001, "cbVredraw"},  {0x0002, "cbHredraw"},     {0x0008, "cbDblclks"},
            {0x0020, "cbOwndc"},    {0x0040, "cbClassDC"},     {0x0080, "cbParentdc"},
            {0x0200, "cbNoclose"},  {0x0800, "cbSavebits"},    {0x1000, "cbBAClient"},
            {0x2000, "cbBAWindow"}, {0x4000, "cbGlobalClass"},
        };
        for (const auto& [bit, box] : single) {
            QTest::addRow("bit 0x%04x", bit) << bit << QStringList{box};
        }
    }
    void styleWordChecksExactlyItsShownBits() {
        QFETCH(int, style);
        QFETCH(QStringList, checked);
        const inspect::StyleFlags flags = inspect::styleFlags(static_cast<win16::WORD>(style));
        QStringList shown;
        for (std::size_t i = 0; i < flags.size(); ++i) {
            if (flags[i]) {
                // The length is passed with the pointer, so the conversion does not rely on a
                // terminating zero.
                shown << QString::fromLatin1(
                    inspect::kStyleTable[i].box.data(),
                    static_cast<qsizetype>(inspect::kStyleTable[i].box.size()));
            }
        }
        shown.sort();
        checked.sort();
        QCOMPARE(shown, checked);
    }
};

// No application object is made, since only strings and a table are touched.
QTEST_APPLESS_MAIN(TestClassStyle)
#include "test_class_style.moc"
