// The decoders of window properties, fed what a client may set: well-formed values, and
// truncated, oversized and malformed ones. None may read past its value.

#include "win16/PictureImage.h"
#include "win16/x11/PropertyDecoders.h"
#include "win16/x11/PropertyFormat.h"

#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

using win16::x11::compoundTextToUtf8;
using win16::x11::latin1ToUtf8;
using win16::x11::netWmIconImage;
using win16::x11::wmClassPart;

// Feeds byte strings and word lists built in memory to the property decoders and compares what
// comes back with the text, image or message expected, so no X connection is opened. The tests are
// mostly tables: a slot ending in _data adds rows, and Qt Test runs the slot of the same name once
// for each row, where QFETCH takes the columns by name and type. Column types must be known to
// Qt's meta-type system, hence these declarations. Small helpers build icon values and turn 32-bit
// words into property bytes.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::uint32_t>)

namespace {

// One size as _NET_WM_ICON lays it out: width, height, then the pixels row by row. solid(2, 2,
// kRed) is 6 words, 2 of size and 4 of colour. The width is widened before the multiplication so
// that the product is worked out as a size_t.
std::vector<std::uint32_t> solid(std::uint32_t width, std::uint32_t height, std::uint32_t argb) {
    std::vector<std::uint32_t> icon{width, height};
    icon.insert(icon.end(), std::size_t{width} * height, argb);
    return icon;
}

// Puts several sizes one after another in one value, as a client offering a choice of icons does.
// The left operand is taken by value, so a chain of + leaves its operands unchanged.
std::vector<std::uint32_t> operator+(std::vector<std::uint32_t> a,
                                     const std::vector<std::uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A property of 32-bit values, as libxcb hands them over.
std::string words(const std::vector<std::uint32_t>& values) {
    // The pointer and length form copies every byte, zeros included, in the byte order of the
    // machine: words({7, 0, 99}) is 12 bytes, most of them zero.
    return {reinterpret_cast<const char*>(values.data()), values.size() * 4};
}

// Alpha is in the top byte, then red, green and blue, the order of QRgb, so these can be compared
// directly with what pixel() returns.
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;

} // namespace

// A failed QVERIFY or QCOMPARE returns from its slot. The tests rely on this: they check
// has_value() first and dereference the optional only afterwards.
class TestX11Properties : public QObject {
    Q_OBJECT

private slots:
    // Each byte from 0x80 up becomes two bytes of UTF-8: 0xE9 gives C3 A9, and 0x80 gives C2 80, a
    // control character that is kept rather than dropped.
    void latin1BecomesUtf8() {
        QCOMPARE(latin1ToUtf8("Caf\xE9 \xFF\x80"), std::string("Café ÿ\u0080"));
        QCOMPARE(latin1ToUtf8(""), std::string());
    }

    void compoundText_data() {
        QTest::addColumn<std::string>("value");
        // A QString column accepts a plain literal, which Qt Test converts, while the std::string
        // column needs its type spelled out in each row.
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII") << std::string("xterm") << "xterm";
        // Before any escape the right half (bytes with the high bit set) is already Latin-1: FC is
        // ü and DF is ß.
        QTest::newRow("Latin-1 right half without an escape")
            << std::string("Gr\xFC\xDF") << "Grüß";
        QTest::newRow("Latin-1 chosen again") << std::string("\x1B-AGr\xFC\xDF") << "Grüß";
        // The B ends the escape and is not text, so only "abc" comes out.
        QTest::newRow("ASCII chosen again") << std::string("\x1B(Babc") << "abc";
        // What xterm -T "Ελληνικά 日本語" sets.
        QTest::newRow("Greek, then Japanese in the left half")
            << std::string("\x1B-F\xC5\xEB\xEB\xE7\xED\xE9\xEA\xDC \x1B$(BF|K\\8l\x1B(B!")
            << QString::fromUtf8("Ελληνικά 日本語!");
        // ESC - L puts ISO 8859-5 in the right half, where BC, D8 and E0 are U+041C, U+0438 and
        // U+0440.
        QTest::newRow("Cyrillic") << std::string("\x1B-L\xBC\xD8\xE0") << "Мир";
        // The $ announces two bytes a character and the ) the right half, so four bytes give two
        // characters: D6 D0 and CE C4.
        QTest::newRow("Chinese in the right half")
            << std::string("\x1B$)A\xD6\xD0\xCE\xC4") << "中文";
        QTest::newRow("Korean in the right half")
            << std::string("\x1B$)C\xC7\xD1\xB1\xDB") << "한글";
        // Each byte of an unknown set costs one U+FFFD. The left half is still ASCII, so " ok"
        // survives.
        QTest::newRow("a set we cannot decode")
            << std::string("\x1B-Z\xE1\xE2 ok") << QString::fromUtf8("\uFFFD\uFFFD ok");
        // Both bytes are consumed as one pair, so there is one U+FFFD and not two.
        QTest::newRow("a pair the set does not hold")
            << std::string("\x1B$(B\x7E\x7E") << QString::fromUtf8("\uFFFD");
        // B0 opens a pair whose second byte would lie past the end of the value; the lone byte
        // gives one mark.
        QTest::newRow("a double-byte set cut in a pair")
            << std::string("\x1B$)A\xB0") << QString::fromUtf8("\uFFFD");
        QTest::newRow("a UTF-8 segment") << std::string("a\x1B%G✓\x1B%@b") << "a✓b";
        QTest::newRow("a UTF-8 segment never closed") << std::string("\x1B%G🚀") << "🚀";
        // FF can't occur in UTF-8, and C3 needs a continuation byte that "o" is not. Each gives
        // one mark, and the "o" is not swallowed with the C3.
        QTest::newRow("a UTF-8 segment holding no UTF-8")
            << std::string("\x1B%G\xFF\xC3ok\x1B%@") << QString::fromUtf8("\uFFFD\uFFFDok");
        // The two bytes of the unfinished escape count as one fault, so one mark follows "ab".
        QTest::newRow("an escape cut short")
            << std::string("ab\x1B(") << QString::fromUtf8("ab\uFFFD");
        QTest::newRow("an escape alone") << std::string("\x1B") << QString::fromUtf8("\uFFFD");
        // The second ESC must start an escape of its own and not be taken as the last byte of the
        // first. Otherwise its "(B" would show up as text.
        QTest::newRow("an escape broken by the next")
            << std::string("\x1B(\x1B(Babc") << QString::fromUtf8("\uFFFDabc");
        QTest::newRow("an escape broken by a control")
            << std::string("\x1B$\x1B-A\xFC!") << QString::fromUtf8("\uFFFDü!");
        // The two bytes after the 1 hold the length, 7 bits each: (0x80 - 128) * 128 + (0x8C -
        // 128) = 12. That covers the name (10), the 0x02 and the A4, so decoding resumes at "z"
        // and the whole segment leaves one mark.
        QTest::newRow("an extended segment skipped")
            << std::string("\x1B%/1\x80\x8Ciso8859-15\x02\xA4z") << QString::fromUtf8("\uFFFDz");
        // The length says 127 * 128 + 127 = 16383 bytes where 3 are left. The rest of the value
        // goes with the segment.
        QTest::newRow("an extended segment longer than the value")
            << std::string("\x1B%/1\xFF\xFFxyz") << QString::fromUtf8("\uFFFD");
        QTest::newRow("an extended segment without its length")
            << std::string("\x1B%/1") << QString::fromUtf8("\uFFFD");
        // Direction sequences leave no mark, since they carry no text. The literal is split
        // because "\x9B1" would be read as one longer hex escape.
        QTest::newRow("direction sequences") << std::string("\x9B"
                                                            "1]abc\x9B]")
                                             << "abc";
        // Even when cut short it vanishes without a U+FFFD, unlike an escape cut short.
        QTest::newRow("a direction sequence cut short") << std::string("x\x9B"
                                                                       "1")
                                                        << "x";
    }
    void compoundText() {
        QFETCH(std::string, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(compoundTextToUtf8(value)), text);
    }

    // The escape adds nothing to the output and each of the 1048576 bytes becomes two, so any
    // limit on length inside the decoder would show in the size. The first 4 bytes are two whole
    // characters.
    void anOversizedCompoundTextIsDecodedWhole() {
        const std::string value = "\x1B-A" + std::string(1 << 20, '\xE9');
        const std::string text = compoundTextToUtf8(value);
        QCOMPARE(text.size(), std::size_t{2} << 20);
        QCOMPARE(text.substr(0, 4), std::string("éé"));
    }

    void wmClass_data() {
        QTest::addColumn<std::string>("value");
        QTest::addColumn<bool>("hasClass");
        QTest::addColumn<QString>("className");
        // The lengths are given because a string built from the literal alone would end at its
        // first NUL: 5 + 1 + 5 + 1 = 12.
        QTest::newRow("instance and class") << std::string("xterm\0XTerm\0", 12) << true << "XTerm";
        QTest::newRow("class not terminated") << std::string("xterm\0XTerm", 11) << true << "XTerm";
        QTest::newRow("bytes after the class") << std::string("a\0B\0c\0", 6) << true << "B";
        QTest::newRow("empty instance") << std::string("\0Klass\0", 7) << true << "Klass";
        QTest::newRow("instance only, terminated") << std::string("xterm\0", 6) << false << "";
        QTest::newRow("instance only, not terminated") << std::string("xterm") << false << "";
        // A class that is present but empty counts as no class. In rows without a class the last
        // column is only a filler that the test doesn't compare.
        QTest::newRow("empty class") << std::string("xterm\0\0", 7) << false << "";
        QTest::newRow("empty value") << std::string() << false << "";
    }
    void wmClass() {
        QFETCH(std::string, value);
        QFETCH(bool, hasClass);
        QFETCH(QString, className);
        const auto part = wmClassPart(value);
        QCOMPARE(part.has_value(), hasClass);
        if (hasClass) {
            QCOMPARE(QString::fromStdString(std::string(*part)), className);
        }
    }

    void malformedIcons_data() {
        QTest::addColumn<std::vector<std::uint32_t>>("value");
        using V = std::vector<std::uint32_t>;
        QTest::newRow("empty") << V{};
        QTest::newRow("a width alone") << V{32};
        QTest::newRow("no pixels") << V{0, 0};
        // A zero side needs no pixels, so a check of the length alone would let this through.
        QTest::newRow("a zero side") << V{0, 4, 1, 2, 3, 4};
        QTest::newRow("sizes past the data") << V{64, 64, 1, 2, 3};
        QTest::newRow("one pixel short") << V{2, 2, 1, 2, 3};
        // The product is 2^32, which is 0 in 32 bits: computed that way, the icon would seem to
        // need no pixels at all.
        QTest::newRow("a side product past 32 bits") << V{0x10000, 0x10000, 1, 2};
        // In 32 bits this product wraps to 1, exactly the one pixel supplied, so only wider
        // arithmetic can refuse it.
        QTest::newRow("the largest sides") << V{0xFFFFFFFF, 0xFFFFFFFF, 1};
        // One bad entry spoils the whole value, although the 2 x 2 icon before it could be used.
        QTest::newRow("a good size, then a width alone") << solid(2, 2, kRed) + V{16};
        QTest::newRow("a good size, then one past the data") << solid(2, 2, kRed) + V{8, 8, 1};
        // All 40000 pixels are there, so it is the width itself that is refused. The parentheses
        // matter: V{40000, kRed} would be a list of two values.
        QTest::newRow("too wide a picture") << V{40000, 1} + V(40000, kRed);
    }
    void malformedIcons() {
        QFETCH(std::vector<std::uint32_t>, value);
        QVERIFY(!netWmIconImage(value).has_value());
    }

    void theSizeNearest32IsChosen_data() {
        QTest::addColumn<std::vector<std::uint32_t>>("value");
        // Each size has its own colour, so the colour at the centre tells which one was chosen.
        QTest::addColumn<std::uint32_t>("centre");
        QTest::newRow("32 among 16 and 64")
            << solid(16, 16, kRed) + solid(32, 32, kGreen) + solid(64, 64, kBlue) << kGreen;
        QTest::newRow("32 listed last") << solid(64, 64, kBlue) + solid(32, 32, kGreen) << kGreen;
        // The distances from 32 are 24 for 8 and 16 for 48.
        QTest::newRow("48 nearer than 8") << solid(8, 8, kRed) + solid(48, 48, kBlue) << kBlue;
        // Both are 16 away, and the tie goes to the larger.
        QTest::newRow("between 16 and 48 the larger")
            << solid(16, 16, kRed) + solid(48, 48, kBlue) << kBlue;
        // With nothing nearer to choose, the one size is scaled to 32 x 32, down from 256 here and
        // up from 1 in the next row.
        QTest::newRow("one size, large") << solid(256, 256, kGreen) << kGreen;
        QTest::newRow("one size, a single pixel") << solid(1, 1, kRed) << kRed;
    }
    void theSizeNearest32IsChosen() {
        QFETCH(std::vector<std::uint32_t>, value);
        QFETCH(std::uint32_t, centre);
        const auto image = netWmIconImage(value);
        QVERIFY(image.has_value());
        QCOMPARE(win16::imageOfPicture(*image).size(), QSize(32, 32));
        QCOMPARE(image->pixel(16, 16), centre);
    }

    void pixelsKeepTheirPlaceAndAlpha() {
        // A 32 x 32 icon, left half opaque red, right half half-transparent blue.
        std::vector<std::uint32_t> value{32, 32};
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                value.push_back(x < 16 ? kRed : 0x800000FF);
            }
        }
        const auto image = netWmIconImage(value);
        QVERIFY(image.has_value());
        // The points are chosen so that swapped axes would fail: (20, 3) lies in the blue half and
        // (5, 28) in the red.
        QCOMPARE(image->pixel(3, 20), kRed);
        QCOMPARE(qAlpha(image->pixel(28, 5)), 0x80);
        // Blue reads back at full strength; a value still multiplied by its alpha would give about
        // 0x80.
        QCOMPARE(qBlue(image->pixel(28, 5)), 0xFF);
    }

    // Halved to fit, 64 x 32 becomes 32 x 16 and leaves 16 rows of the square empty. Row 2
    // transparent and row 16 green rules out both an icon stretched to fill the square and one
    // placed at its top.
    void aWideIconKeepsItsShape() {
        const auto image = netWmIconImage(solid(64, 32, kGreen));
        QVERIFY(image.has_value());
        QCOMPARE(win16::imageOfPicture(*image).size(), QSize(32, 32));
        QCOMPARE(qAlpha(image->pixel(16, 2)), 0);
        QCOMPARE(image->pixel(16, 16), kGreen);
    }

    void propertiesShowAsXpropShowsThem_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        // The numbers in the rows are int literals and a column must have the type streamed into
        // it, so format and bytesAfter are int here and are cast when the property is built.
        QTest::addColumn<int>("format");
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<int>("bytesAfter");
        QTest::addColumn<QString>("shown"); // "!" then the reason, for no value
        const std::string cafe{"Caf\xE9\0latin\0", 11};
        QTest::newRow("texts") << "WM_CLASS"
                               << "STRING" << 8 << cafe << 0 << "\"Café\", \"latin\"";
        QTest::newRow("empty text") << "WM_NAME"
                                    << "STRING" << 8 << std::string() << 0 << "\"\"";
        // The two bytes of the Ω are the 4096th and 4097th. A cut after 4096 bytes falls between
        // them, and the half character is dropped rather than shown as U+FFFD. The total counts
        // what is still unread: 4095 + 2 + 10 = 4107.
        QTest::newRow("text cut inside a character")
            << "_NET_WM_NAME"
            << "UTF8_STRING" << 8 << std::string(4095, 'a') + "\xCE\xA9" << 10
            << QString(4095, 'a').prepend('"') + "\" [...] (4107 bytes in all)";
        QTest::newRow("text of format 32")
            << "WM_NAME"
            << "STRING" << 32 << words({1}) << 0 << "!malformed: format 32 where STRING needs 8";
        // 0 is None without a look-up. The test's resolver has no name for 99, so its number is
        // shown in hex.
        QTest::newRow("atoms") << "WM_PROTOCOLS"
                               << "ATOM" << 32 << words({7, 0, 99}) << 0
                               << "ATOM_7, None, unnamed atom 0x63";
        QTest::newRow("cardinals")
            << "_NET_WM_DESKTOP"
            << "CARDINAL" << 32 << words({0, 4294967295U}) << 0 << "0, 4294967295";
        // The bytes are those of a machine that stores the low byte first: FF FF is -1 and 02 00
        // is 2.
        QTest::newRow("integers of 16 bits")
            << "X"
            << "INTEGER" << 16 << std::string("\xFF\xFF\x02\x00", 4) << 0 << "-1, 2";
        QTest::newRow("windows") << "WM_CLIENT_LEADER"
                                 << "WINDOW" << 32 << words({0x60000c}) << 0
                                 << "window id # 0x60000c";
        QTest::newRow("window of format 8") << "WM_TRANSIENT_FOR"
                                            << "WINDOW" << 8 << std::string("ab") << 0
                                            << "!malformed: format 8 where WINDOW needs 32";
        QTest::newRow("an unknown type in hex")
            << "X"
            << "MINE" << 8 << std::string("\x01\xAB") << 0 << "0x1, 0xab";
        // 256 of the 300 values are shown, and the total is in bytes: 300 * 4 = 1200.
        QTest::newRow("values past the bound")
            << "X"
            << "CARDINAL" << 32 << words(std::vector<std::uint32_t>(300, 5)) << 0
            << (QStringList(256, "5").join(", ") + " [...] (1200 bytes in all)");
        // No bytes means no value for numbers, whereas for text it is the empty string "".
        QTest::newRow("nothing") << "X"
                                 << "CARDINAL" << 32 << std::string() << 0 << "!empty";
        // The flags decide which fields are shown. Bits 8 and 16, for the icon window and the icon
        // position, are clear, so the fifth to seventh values are left out.
        QTest::newRow("hints") << "WM_HINTS"
                               << "WM_HINTS" << 32
                               << words({1 | 2 | 4 | 32 | 64, 1, 3, 0x41, 0, 0, 0, 0x42, 0x43}) << 0
                               << "Client accepts input or input focus: True; Initial state is "
                                  "Iconic State; bitmap id # to use for icon: 0x41; bitmap id # "
                                  "of mask for icon: 0x42; window id # of group leader: 0x43";
        // Eight values, 32 bytes, lack only the window group and are accepted. The flag 1 makes
        // the input field count, and its 0 reads as False.
        QTest::newRow("hints of an older client, 8 values")
            << "WM_HINTS"
            << "WM_HINTS" << 32 << words({1, 0, 0, 0, 0, 0, 0, 0}) << 0
            << "Client accepts input or input focus: False";
        QTest::newRow("hints too short") << "WM_HINTS"
                                         << "WM_HINTS" << 32 << words({1, 1, 1}) << 0
                                         << "!malformed: 12 bytes where WM_HINTS needs 36";
        QTest::newRow("hints of format 8") << "WM_HINTS"
                                           << "WM_HINTS" << 8 << std::string(36, 'x') << 0
                                           << "!malformed: format 8 where WM_HINTS needs 32";
        // 18 values make the 72 bytes of WM_SIZE_HINTS. The flags select the minimum size (values
        // 5 and 6), the resize increment (9 and 10) and the gravity (17, where 1 is NorthWest);
        // everything else stays zero and unshown.
        std::vector<std::uint32_t> size(18, 0);
        size[0] = 16 | 64 | 512;
        size[5] = 10;
        size[6] = 17;
        size[9] = 6;
        size[10] = 13;
        size[17] = 1;
        QTest::newRow("size hints")
            << "WM_NORMAL_HINTS"
            << "WM_SIZE_HINTS" << 32 << words(size) << 0
            << "program specified minimum size: 10 by 17; program specified resize increment: 6 "
               "by 13; window gravity: NorthWest";
        QTest::newRow("size hints too short") << "WM_NORMAL_HINTS"
                                              << "WM_SIZE_HINTS" << 32 << words({1, 2, 3}) << 0
                                              << "!malformed: 12 bytes where WM_SIZE_HINTS "
                                                 "needs 72";
        QTest::newRow("state") << "WM_STATE"
                               << "WM_STATE" << 32 << words({3, 0x51}) << 0
                               << "window state: Iconic; icon window: 0x51";
        // The property's name, not its type CARDINAL, brings out the list of sizes. The second
        // icon is found by stepping over the first one's 2 + 4 values.
        QTest::newRow("icon sizes")
            << "_NET_WM_ICON"
            << "CARDINAL" << 32 << words(solid(2, 2, kRed) + solid(1, 3, kBlue)) << 0
            << "2 icons: 2x2, 1x3";
        QTest::newRow("icon past its end") << "_NET_WM_ICON"
                                           << "CARDINAL" << 32 << words({64, 64, 1, 2, 3}) << 0
                                           << "!malformed: the 64x64 icon needs 4096 values "
                                              "where 3 are left";
        // The same bytes as the row before, but 16372 more are unread: 20 + 16372 = 16392 = (2 +
        // 64 * 64) * 4. The pixels are not missing, only not fetched, so this is no fault.
        QTest::newRow("icon read in part") << "_NET_WM_ICON"
                                           << "CARDINAL" << 32 << words({64, 64, 1, 2, 3}) << 16372
                                           << "1 icon: 64x64 [...] (16392 bytes in all)";
    }
    void propertiesShowAsXpropShowsThem() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(int, format);
        QFETCH(std::string, bytes);
        QFETCH(int, bytesAfter);
        QFETCH(QString, shown);
        const std::string typeName = type.toStdString();
        const win16::x11::RawProperty property{typeName, static_cast<std::uint8_t>(format), bytes,
                                               static_cast<std::uint32_t>(bytesAfter)};
        const auto result =
            win16::x11::showProperty(name.toStdString(), property, [](xcb_atom_t atom) {
                return atom == 99 ? std::string() : "ATOM_" + std::to_string(atom);
            });
        // A result has either a value or a reason for having none, and the other string must be
        // empty. The "!" only marks the reason in the table, so mid(1) takes it off.
        if (shown.startsWith('!')) {
            QCOMPARE(QString::fromStdString(result.missing), shown.mid(1));
            QCOMPARE(result.value, std::string());
        } else {
            QCOMPARE(QString::fromStdString(result.value), shown);
            QCOMPARE(result.missing, std::string());
        }
    }
};

// This main creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestX11Properties)
#include "test_x11_properties.moc"
