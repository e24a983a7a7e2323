// Checked conversions and 16-bit arithmetic at their bounds, and the error messages the
// user reads.

#include "vcl/Checked.h"

#include <QTest>

#include <limits>

using namespace vcl;

// The conversions and operations are tried on both sides of each bound, since a wrong comparison
// shows up there first. Data rows say whether a value passes; the test then expects either the
// exact result or the matching error type.
class TestChecked : public QObject {
    Q_OBJECT

private slots:
    // The messages carry no full stop here; the application's error box adds it when it shows
    // them.
    void errorsCarryTheirMessages() {
        QCOMPARE(RangeError().message(), std::string("Range check error"));
        QCOMPARE(OverflowError().message(), std::string("Integer overflow"));
        QCOMPARE(OutlineError().message(), std::string("Invalid outline index"));
    }

    // Signed 16 bits hold -32768 to 32767, unsigned 0 to 65535. So 32768 fits only the unsigned
    // type, -1 only the signed one, and 65536 neither.
    void castIntoSixteenBits_data() {
        QTest::addColumn<qlonglong>("value");
        QTest::addColumn<bool>("fitsSigned");
        QTest::addColumn<bool>("fitsUnsigned");
        QTest::newRow("zero") << 0LL << true << true;
        QTest::newRow("-1") << -1LL << true << false;
        QTest::newRow("32767") << 32767LL << true << true;
        QTest::newRow("32768") << 32768LL << false << true;
        QTest::newRow("-32768") << -32768LL << true << false;
        QTest::newRow("-32769") << -32769LL << false << false;
        QTest::newRow("65535") << 65535LL << false << true;
        QTest::newRow("65536") << 65536LL << false << false;
    }
    void castIntoSixteenBits() {
        QFETCH(qlonglong, value);
        QFETCH(bool, fitsSigned);
        QFETCH(bool, fitsUnsigned);
        if (fitsSigned) {
            // The plain cast gives the expected value, as it changes nothing for a value that
            // fits.
            QCOMPARE(checkedCast<std::int16_t>(value), static_cast<std::int16_t>(value));
        } else {
            QVERIFY_THROWS_EXCEPTION(RangeError, checkedCast<std::int16_t>(value));
        }
        if (fitsUnsigned) {
            QCOMPARE(checkedCast<std::uint16_t>(value), static_cast<std::uint16_t>(value));
        } else {
            QVERIFY_THROWS_EXCEPTION(RangeError, checkedCast<std::uint16_t>(value));
        }
    }

    void arithmeticOverflows_data() {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("sum"); // 0x10000 marks an overflow
        QTest::addColumn<int>("difference");
        // 65536 lies outside the 16-bit range, so the marker cannot be mistaken for a real result.
        const int overflow = 0x10000;
        QTest::newRow("small") << 466 << 33 << 499 << 433;
        QTest::newRow("max plus zero") << 32767 << 0 << 32767 << 32767;
        QTest::newRow("max plus one") << 32767 << 1 << overflow << 32766;
        // The sum -32767 still fits, while the difference would be -32769.
        QTest::newRow("min minus one") << -32768 << 1 << -32767 << overflow;
        QTest::newRow("negative result") << 20 << 118 << 138 << -98;
        // The sum would be -65536, yet the difference is 0: the operands being at the limit is no
        // error in itself.
        QTest::newRow("min minus min") << -32768 << -32768 << overflow << 0;
    }
    void arithmeticOverflows() {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, sum);
        QFETCH(int, difference);
        // Every operand in the table fits 16 bits, so these casts lose nothing.
        const auto a16 = static_cast<std::int16_t>(a);
        const auto b16 = static_cast<std::int16_t>(b);
        if (sum == 0x10000) {
            QVERIFY_THROWS_EXCEPTION(OverflowError, add16(a16, b16));
        } else {
            // Widened to int so that both sides of the comparison have the same type.
            QCOMPARE(int{add16(a16, b16)}, sum);
        }
        if (difference == 0x10000) {
            QVERIFY_THROWS_EXCEPTION(OverflowError, sub16(a16, b16));
        } else {
            QCOMPARE(int{sub16(a16, b16)}, difference);
        }
    }

    void multiplicationOverflows() {
        // 181 times 181 is 32761, just within the maximum of 32767; 182 times 181 is 32942 and
        // overflows.
        QCOMPARE(int{mul16(181, 181)}, 32761);
        QVERIFY_THROWS_EXCEPTION(OverflowError, mul16(182, 181));
        // The product would be 32768, one above the maximum, as the negative range reaches one
        // further than the positive.
        QVERIFY_THROWS_EXCEPTION(OverflowError, mul16(-32768, -1));
    }

    // Spaces are accepted before the number but not after it, and the value has to fit 32 bits.
    // Rows marked invalid carry a 0 that is never compared.
    void strToIntReadsHandleTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qlonglong>("value");
        QTest::newRow("handle") << "1234" << true << 1234LL;
        QTest::newRow("high handle") << "65535" << true << 65535LL;
        QTest::newRow("leading spaces") << "  42" << true << 42LL;
        QTest::newRow("signs") << "-7" << true << -7LL;
        QTest::newRow("int32 max") << "2147483647" << true << 2147483647LL;
        QTest::newRow("int32 min") << "-2147483648" << true << -2147483648LL;
        QTest::newRow("past int32") << "2147483648" << false << 0LL;
        QTest::newRow("empty") << "" << false << 0LL;
        QTest::newRow("sign only") << "-" << false << 0LL;
        QTest::newRow("trailing junk") << "12x" << false << 0LL;
        QTest::newRow("trailing space") << "12 " << false << 0LL;
    }
    void strToIntReadsHandleTexts() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qlonglong, value);
        const std::string bytes = text.toStdString();
        if (valid) {
            QCOMPARE(qlonglong{strToInt(bytes)}, value);
        } else {
            // Written out as try and catch because the message is checked as well as the type.
            try {
                strToInt(bytes);
                // QFAIL records the failure and returns from the function, so the handler below
                // does not see it.
                QFAIL("no error");
            } catch (const ConvertError& e) {
                // The message quotes the text exactly as given, so an empty one yields '' at its
                // start.
                QCOMPARE(e.message(), "'" + bytes + "' is not a valid integer value");
            }
        }
    }

    // Both texts are valid 32-bit integers, so `strToInt` accepts them and only the cast refuses:
    // the user reads a range error, not the message about an invalid integer.
    void handleTextAboveSixteenBitsIsARangeError() {
        QVERIFY_THROWS_EXCEPTION(RangeError, checkedCast<std::uint16_t>(strToInt("65536")));
        QVERIFY_THROWS_EXCEPTION(RangeError, checkedCast<std::uint16_t>(strToInt("-1")));
    }
};

// Only plain functions are tested, so no application object is created.
QTEST_APPLESS_MAIN(TestChecked)
#include "test_checked.moc"
