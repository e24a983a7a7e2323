// The dump of extra bytes without widgets: which words are read, and the text and hex
// lines built from them.

#include "inspect/ExtraDump.h"
#include "support/CountingDesktop.h"
#include "support/ScopedDesktop.h"
#include "vcl/Exception.h"

#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

using inspect::ExtraKind;

namespace {

// The one handle that useExtra lays bytes under and dump reads from; both must use it, or the dump
// would ask about a window the desktop was not built for.
constexpr win16::HWND kWindow = 0x2A10;

// Bytes 0, 1, 2, ... in memory order.
QByteArray risingBytes(int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        // The cast keeps the low eight bits, so the pattern starts again after 256 bytes;
        // byteCountAbove128IsARangeError asks for up to 65535.
        bytes.append(static_cast<char>(i));
    }
    return bytes;
}

// Takes the characters over as raw bytes with no decoding, so an expected 0x80 or 0xE9 is compared
// as that very byte.
QByteArray bytes(const std::string& text) {
    return QByteArray::fromStdString(text);
}

} // namespace

class TestExtraDump : public QObject {
    Q_OBJECT

private:
    // Empty between tests. A second emplace destroys the desktop in place before it builds the
    // next, so a test may change desktops in a loop.
    std::optional<testing::ScopedDesktop<testing::CountingDesktop>> desktop_;

    // The fields of extra are, in order, the class byte count, the window byte count, the class
    // bytes and the window bytes. Counts and bytes are given apart, so a count can exceed the
    // bytes that were set.
    void useExtra(const testing::ExtraBytes& extra) {
        desktop_.emplace(testing::desktopWithExtraBytes(kWindow, extra));
    }
    // Needs a desktop in place, so call it after useExtra; the log belongs to that desktop and
    // goes with it.
    const QStringList& wordReads() const { return (*desktop_)->wordReads(); }

    // Asks for the byte count first, which is itself a logged word read, and then reads the words.
    // That is why each expected log begins with a negative index.
    std::vector<win16::WORD> dump(ExtraKind kind) {
        return inspect::readExtraWords(kWindow, kind, inspect::extraByteCount(kWindow, kind));
    }

private slots:
    // Runs after every data row, also when a failed check has left the test function early.
    void cleanup() { desktop_.reset(); }

    void textAndHexLines_data() {
        QTest::addColumn<QByteArray>("memory");
        QTest::addColumn<int>("byteCount");
        QTest::addColumn<QByteArray>("textLine");
        QTest::addColumn<QByteArray>("hexLine");

        QTest::newRow("worked example 0x4241 0x0044")
            << QByteArray::fromHex("41424400") << 4 << QByteArray("As Text: BA D")
            << QByteArray("As Hex: $4241 $0044 ");
        QTest::newRow("no bytes") << QByteArray() << 0 << QByteArray("As Text: ")
                                  << QByteArray("As Hex: ");
        QTest::newRow("one byte is no word")
            << QByteArray("A") << 1 << QByteArray("As Text: ") << QByteArray("As Hex: ");
        QTest::newRow("five bytes: two words, the fifth byte left out")
            << QByteArray("ABCDE") << 5 << QByteArray("As Text: BADC")
            << QByteArray("As Hex: $4241 $4443 ");
        QTest::newRow("40 bytes") << QByteArray("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcd") << 40
                                  << QByteArray("As Text: 1032547698BADCFEHGJILKNMPORQTSVUXWZYbadc")
                                  << QByteArray("As Hex: $3130 $3332 $3534 $3736 $3938 $4241 "
                                                "$4443 $4645 $4847 $4A49 $4C4B $4E4D $504F "
                                                "$5251 $5453 $5655 $5857 $5A59 $6261 $6463 ");
        QTest::newRow("128 bytes: all 64 words, control bytes and DEL as spaces")
            << risingBytes(128) << 128
            << QByteArray("As Text:                                 "
                          "! #\"%$'&)(+*-,/.1032547698;:=<?>A@CBEDGFIHKJMLONQPSRUTWVYX[Z]\\_^"
                          "a`cbedgfihkjmlonqpsrutwvyx{z}| ~")
            << QByteArray("As Hex: $0100 $0302 $0504 $0706 $0908 $0B0A $0D0C $0F0E $1110 $1312 "
                          "$1514 $1716 $1918 $1B1A $1D1C $1F1E $2120 $2322 $2524 $2726 $2928 "
                          "$2B2A $2D2C $2F2E $3130 $3332 $3534 $3736 $3938 $3B3A $3D3C $3F3E "
                          "$4140 $4342 $4544 $4746 $4948 $4B4A $4D4C $4F4E $5150 $5352 $5554 "
                          "$5756 $5958 $5B5A $5D5C $5F5E $6160 $6362 $6564 $6766 $6968 $6B6A "
                          "$6D6C $6F6E $7170 $7372 $7574 $7776 $7978 $7B7A $7D7C $7F7E ");
        QTest::newRow("0x8000: character 128, then a space")
            << QByteArray::fromHex("0080") << 2 << QByteArray("As Text: \x80 ")
            << QByteArray("As Hex: $8000 ");
        QTest::newRow("0x0D0A: two spaces")
            << QByteArray::fromHex("0a0d") << 2 << QByteArray("As Text:   ")
            << QByteArray("As Hex: $0D0A ");
        QTest::newRow("high characters stay as they are")
            << QByteArray::fromHex("e9a0ff9f") << 4 << QByteArray("As Text: \xa0\xe9\x9f\xff")
            << QByteArray("As Hex: $A0E9 $9FFF ");
        QTest::newRow("bytes the class never set read as zero")
            << QByteArray("A") << 4 << QByteArray("As Text:  A  ")
            << QByteArray("As Hex: $0041 $0000 ");
    }
    void textAndHexLines() {
        QFETCH(QByteArray, memory);
        QFETCH(int, byteCount);
        QFETCH(QByteArray, textLine);
        QFETCH(QByteArray, hexLine);
        useExtra({static_cast<win16::WORD>(byteCount), 0, memory, {}});
        const auto words = dump(ExtraKind::Class);
        QCOMPARE(bytes(inspect::textLine(words)), textLine);
        QCOMPARE(bytes(inspect::hexLine(words)), hexLine);
    }

    // The hex line once stopped at 255 characters, losing every word from the 42nd on
    // and ending in a lone "$".
    void hexLineKeepsEveryWordAtEveryByteCount() {
        // The upper end is included: the largest allowed count must still be dumped in full.
        for (int count = 0; count <= inspect::kMaxExtraBytes; ++count) {
            useExtra({static_cast<win16::WORD>(count), 0, risingBytes(count), {}});
            const auto words = dump(ExtraKind::Class);
            const auto hex = inspect::hexLine(words);
            const auto wordCount = static_cast<std::size_t>(count / 2);
            QCOMPARE(words.size(), wordCount);
            // "As Hex: " has 8 characters and each word adds 6, as in "$4241 ". 128 bytes make 64
            // words and 8 + 384 = 392 characters.
            QCOMPARE(hex.size(), 8 + 6 * wordCount);
            QCOMPARE(std::count(hex.begin(), hex.end(), '$'),
                     static_cast<std::ptrdiff_t>(wordCount));
            // Holds for no words as well, because the prefix itself ends in a space; the line is
            // never empty.
            QCOMPARE(hex.back(), ' ');
            QCOMPARE(inspect::textLine(words).size(), 9 + 2 * wordCount);
        }
    }

    // The offset goes up by 2, and an odd last byte causes no read: with 5 bytes the reads stop at
    // offset 2. Index -20 is the class's count of class bytes and -18 its count of window bytes.
    void wordsAreReadOnceEachAtTheirByteOffsets_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("byteCount");
        QTest::addColumn<QStringList>("reads");
        // The kind goes through the table as an int and is cast back in the test, so the enum
        // needs no meta-type of its own.
        const auto cls = static_cast<int>(ExtraKind::Class);
        const auto wnd = static_cast<int>(ExtraKind::Window);
        QTest::newRow("class, 5 bytes")
            << cls << 5 << QStringList{"GetClassWord -20", "GetClassWord 0", "GetClassWord 2"};
        QTest::newRow("window, 5 bytes")
            << wnd << 5 << QStringList{"GetClassWord -18", "GetWindowWord 0", "GetWindowWord 2"};
        QTest::newRow("window, 6 bytes") << wnd << 6
                                         << QStringList{"GetClassWord -18", "GetWindowWord 0",
                                                        "GetWindowWord 2", "GetWindowWord 4"};
        QTest::newRow("class, no bytes") << cls << 0 << QStringList{"GetClassWord -20"};
        QTest::newRow("window, 1 byte") << wnd << 1 << QStringList{"GetClassWord -18"};
    }
    void wordsAreReadOnceEachAtTheirByteOffsets() {
        QFETCH(int, kind);
        QFETCH(int, byteCount);
        QFETCH(QStringList, reads);
        const auto count = static_cast<win16::WORD>(byteCount);
        // No bytes are set, since this test looks at where the reads fall and not at what they
        // return.
        useExtra({count, count, {}, {}});
        dump(static_cast<ExtraKind>(kind));
        QCOMPARE(wordReads(), reads);
    }

    void byteCountAbove128IsARangeError_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("byteCount");
        // 129 bytes would make 64 words, just as 128 do, so this row shows that the limit applies
        // to the byte count and not to the word count. 65535 is the largest value a WORD holds.
        for (const int count : {129, 130, 256, 65535}) {
            QTest::addRow("class, %d bytes", count) << static_cast<int>(ExtraKind::Class) << count;
            QTest::addRow("window, %d bytes", count)
                << static_cast<int>(ExtraKind::Window) << count;
        }
    }
    void byteCountAbove128IsARangeError() {
        QFETCH(int, kind);
        QFETCH(int, byteCount);
        const auto count = static_cast<win16::WORD>(byteCount);
        // Both kinds get as many bytes as their count claims, so the error can come from the count
        // alone and not from missing memory.
        useExtra({count, count, risingBytes(byteCount), risingBytes(byteCount)});
        try {
            dump(static_cast<ExtraKind>(kind));
            QFAIL("no error for a byte count above 128");
        } catch (const vcl::RangeError& error) {
            QCOMPARE(error.message(), std::string("Range check error"));
        }
        QCOMPARE(wordReads().size(), 1); // the count, and not one word
    }

    void classAndWindowExtraBytesOfTheSameWindowDiffer() {
        // The two kinds differ in length and in content, so mixing up either the count or the read
        // function changes both lines.
        useExtra({4, 6, QByteArray("ABCD"), QByteArray("123456")});
        const auto classWords = dump(ExtraKind::Class);
        QCOMPARE(bytes(inspect::textLine(classWords)), QByteArray("As Text: BADC"));
        QCOMPARE(bytes(inspect::hexLine(classWords)), QByteArray("As Hex: $4241 $4443 "));
        const auto windowWords = dump(ExtraKind::Window);
        QCOMPARE(bytes(inspect::textLine(windowWords)), QByteArray("As Text: 214365"));
        QCOMPARE(bytes(inspect::hexLine(windowWords)), QByteArray("As Hex: $3231 $3433 $3635 "));
    }

    // The comparison neither trims nor folds case; every other spelling, even an empty one, falls
    // to the window's bytes.
    void onlyExactlyClassNamesTheClassBytes_data() {
        QTest::addColumn<QString>("extraType");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Class") << "Class"
                               << "Class";
        QTest::newRow("Window") << "Window"
                                << "Window";
        QTest::newRow("lower case") << "class"
                                    << "Window";
        QTest::newRow("upper case") << "CLASS"
                                    << "Window";
        QTest::newRow("trailing space") << "Class "
                                        << "Window";
        QTest::newRow("leading space") << " Class"
                                       << "Window";
        QTest::newRow("empty") << ""
                               << "Window";
    }
    void onlyExactlyClassNamesTheClassBytes() {
        QFETCH(QString, extraType);
        QFETCH(QString, shown);
        const auto kind = inspect::extraKindOf(extraType.toStdString());
        QCOMPARE(QString::fromStdString(inspect::extraKindName(kind)), shown);
    }
};

// Starts a core application without a GUI, so nothing tested here may create a widget.
QTEST_GUILESS_MAIN(TestExtraDump)
#include "test_extradump.moc"
