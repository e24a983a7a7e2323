// The decoders of window properties, fed what a client may set: well-formed values, and
// truncated, oversized and malformed ones. None may read past its value.

#include "win16/x11/PropertyDecoders.h"

#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

using win16::x11::compoundTextToUtf8;
using win16::x11::latin1ToUtf8;
using win16::x11::netWmIconImage;
using win16::x11::wmClassPart;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::uint32_t>)

namespace {

std::vector<std::uint32_t> solid(std::uint32_t width, std::uint32_t height, std::uint32_t argb) {
    std::vector<std::uint32_t> icon{width, height};
    icon.insert(icon.end(), std::size_t{width} * height, argb);
    return icon;
}

std::vector<std::uint32_t> operator+(std::vector<std::uint32_t> a,
                                     const std::vector<std::uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;

} // namespace

class TestX11Properties : public QObject {
    Q_OBJECT

private slots:
    void latin1BecomesUtf8() {
        QCOMPARE(latin1ToUtf8("Caf\xE9 \xFF\x80"), std::string("Café ÿ\u0080"));
        QCOMPARE(latin1ToUtf8(""), std::string());
    }

    void compoundText_data() {
        QTest::addColumn<std::string>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII") << std::string("xterm") << "xterm";
        QTest::newRow("Latin-1 right half without an escape")
            << std::string("Gr\xFC\xDF") << "Grüß";
        QTest::newRow("Latin-1 chosen again") << std::string("\x1B-AGr\xFC\xDF") << "Grüß";
        QTest::newRow("ASCII chosen again") << std::string("\x1B(Babc") << "abc";
        // What xterm -T "Ελληνικά 日本語" sets.
        QTest::newRow("Greek, then Japanese in the left half")
            << std::string("\x1B-F\xC5\xEB\xEB\xE7\xED\xE9\xEA\xDC \x1B$(BF|K\\8l\x1B(B!")
            << QString::fromUtf8("Ελληνικά 日本語!");
        QTest::newRow("Cyrillic") << std::string("\x1B-L\xBC\xD8\xE0") << "Мир";
        QTest::newRow("Chinese in the right half")
            << std::string("\x1B$)A\xD6\xD0\xCE\xC4") << "中文";
        QTest::newRow("Korean in the right half")
            << std::string("\x1B$)C\xC7\xD1\xB1\xDB") << "한글";
        QTest::newRow("a set we cannot decode")
            << std::string("\x1B-Z\xE1\xE2 ok") << QString::fromUtf8("\uFFFD\uFFFD ok");
        QTest::newRow("a pair the set does not hold")
            << std::string("\x1B$(B\x7E\x7E") << QString::fromUtf8("\uFFFD");
        QTest::newRow("a double-byte set cut in a pair")
            << std::string("\x1B$)A\xB0") << QString::fromUtf8("\uFFFD");
        QTest::newRow("a UTF-8 segment") << std::string("a\x1B%G✓\x1B%@b") << "a✓b";
        QTest::newRow("a UTF-8 segment never closed") << std::string("\x1B%G🚀") << "🚀";
        QTest::newRow("a UTF-8 segment holding no UTF-8")
            << std::string("\x1B%G\xFF\xC3ok\x1B%@") << QString::fromUtf8("\uFFFD\uFFFDok");
        QTest::newRow("an escape cut short")
            << std::string("ab\x1B(") << QString::fromUtf8("ab\uFFFD");
        QTest::newRow("an escape alone") << std::string("\x1B") << QString::fromUtf8("\uFFFD");
        QTest::newRow("an escape broken by the next")
            << std::string("\x1B(\x1B(Babc") << QString::fromUtf8("\uFFFDabc");
        QTest::newRow("an escape broken by a control")
            << std::string("\x1B$\x1B-A\xFC!") << QString::fromUtf8("\uFFFDü!");
        QTest::newRow("an extended segment skipped")
            << std::string("\x1B%/1\x80\x8Ciso8859-15\x02\xA4z") << QString::fromUtf8("\uFFFDz");
        QTest::newRow("an extended segment longer than the value")
            << std::string("\x1B%/1\xFF\xFFxyz") << QString::fromUtf8("\uFFFD");
        QTest::newRow("an extended segment without its length")
            << std::string("\x1B%/1") << QString::fromUtf8("\uFFFD");
        QTest::newRow("direction sequences") << std::string("\x9B"
                                                            "1]abc\x9B]")
                                             << "abc";
        QTest::newRow("a direction sequence cut short") << std::string("x\x9B"
                                                                       "1")
                                                        << "x";
    }
    void compoundText() {
        QFETCH(std::string, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(compoundTextToUtf8(value)), text);
    }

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
        QTest::newRow("instance and class") << std::string("xterm\0XTerm\0", 12) << true << "XTerm";
        QTest::newRow("class not terminated") << std::string("xterm\0XTerm", 11) << true << "XTerm";
        QTest::newRow("bytes after the class") << std::string("a\0B\0c\0", 6) << true << "B";
        QTest::newRow("empty instance") << std::string("\0Klass\0", 7) << true << "Klass";
        QTest::newRow("instance only, terminated") << std::string("xterm\0", 6) << false << "";
        QTest::newRow("instance only, not terminated") << std::string("xterm") << false << "";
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
        QTest::newRow("a zero side") << V{0, 4, 1, 2, 3, 4};
        QTest::newRow("sizes past the data") << V{64, 64, 1, 2, 3};
        QTest::newRow("one pixel short") << V{2, 2, 1, 2, 3};
        QTest::newRow("a side product past 32 bits") << V{0x10000, 0x10000, 1, 2};
        QTest::newRow("the largest sides") << V{0xFFFFFFFF, 0xFFFFFFFF, 1};
        QTest::newRow("a good size, then a width alone") << solid(2, 2, kRed) + V{16};
        QTest::newRow("a good size, then one past the data") << solid(2, 2, kRed) + V{8, 8, 1};
        QTest::newRow("too wide a picture") << V{40000, 1} + V(40000, kRed);
    }
    void malformedIcons() {
        QFETCH(std::vector<std::uint32_t>, value);
        QVERIFY(!netWmIconImage(value).has_value());
    }

    void theSizeNearest32IsChosen_data() {
        QTest::addColumn<std::vector<std::uint32_t>>("value");
        QTest::addColumn<std::uint32_t>("centre");
        QTest::newRow("32 among 16 and 64")
            << solid(16, 16, kRed) + solid(32, 32, kGreen) + solid(64, 64, kBlue) << kGreen;
        QTest::newRow("32 listed last") << solid(64, 64, kBlue) + solid(32, 32, kGreen) << kGreen;
        QTest::newRow("48 nearer than 8") << solid(8, 8, kRed) + solid(48, 48, kBlue) << kBlue;
        QTest::newRow("between 16 and 48 the larger")
            << solid(16, 16, kRed) + solid(48, 48, kBlue) << kBlue;
        QTest::newRow("one size, large") << solid(256, 256, kGreen) << kGreen;
        QTest::newRow("one size, a single pixel") << solid(1, 1, kRed) << kRed;
    }
    void theSizeNearest32IsChosen() {
        QFETCH(std::vector<std::uint32_t>, value);
        QFETCH(std::uint32_t, centre);
        const auto image = netWmIconImage(value);
        QVERIFY(image.has_value());
        QCOMPARE(image->size(), QSize(32, 32));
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
        QCOMPARE(image->pixel(3, 20), kRed);
        QCOMPARE(qAlpha(image->pixel(28, 5)), 0x80);
        QCOMPARE(qBlue(image->pixel(28, 5)), 0xFF);
    }

    void aWideIconKeepsItsShape() {
        const auto image = netWmIconImage(solid(64, 32, kGreen));
        QVERIFY(image.has_value());
        QCOMPARE(image->size(), QSize(32, 32));
        QCOMPARE(qAlpha(image->pixel(16, 2)), 0);
        QCOMPARE(image->pixel(16, 16), kGreen);
    }
};

QTEST_GUILESS_MAIN(TestX11Properties)
#include "test_x11_properties.moc"
