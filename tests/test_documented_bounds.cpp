// The man page's section on snapshot files states every bound that the reader enforces,
// with the reader's own figures, so that a bound changed in the code shows here.

#include "snapshot/Snapshot.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>

namespace {

// The SNAPSHOT FILES section of the page's source, its requests and escapes read as the
// page shows them, on one line.
QString snapshotSection() {
    QFile page(QStringLiteral(QUARROW_MAN_PAGE));
    if (!page.open(QIODevice::ReadOnly)) {
        qFatal("cannot read %s", QUARROW_MAN_PAGE);
    }
    QString text = QString::fromUtf8(page.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("\n.SH SNAPSHOT FILES"));
    const qsizetype end = text.indexOf(QStringLiteral("\n.SH "), start + 1);
    text = text.mid(start, end - start);
    text.replace(QStringLiteral("\\~"), QStringLiteral(" "))
        .replace(QStringLiteral("\\(mu"), QStringLiteral("\u00d7"))
        .replace(QStringLiteral("\\-"), QStringLiteral("-"))
        .replace(QRegularExpression(QStringLiteral("\n\\.[A-Z]+ ?")), QStringLiteral(" "))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString grouped(std::size_t number) {
    return QLocale(QLocale::English).toString(static_cast<qulonglong>(number));
}

} // namespace

class TestDocumentedBounds : public QObject {
    Q_OBJECT

private slots:
    void manPageStatesTheReadersBounds_data() {
        QTest::addColumn<QString>("statement");
        QTest::newRow("file size") << QStringLiteral("at most %1 MiB (%2 bytes)")
                                          .arg(win16::kMaxSnapshotBytes >> 20)
                                          .arg(grouped(win16::kMaxSnapshotBytes));
        QTest::newRow("window nesting")
            << QStringLiteral("at most %1 levels below a top-level window")
                   .arg(win16::kMaxChildLevels);
        QTest::newRow("JSON nesting")
            << QStringLiteral("at most %1 levels deep").arg(win16::kMaxJsonDepth);
        QTest::newRow("icon size")
            << QStringLiteral("at most %1 \u00d7 %1 pixels").arg(win16::kMaxIconSide);
        QTest::newRow("icon pixels of a snapshot")
            << QStringLiteral("at most %1 pixels together").arg(grouped(win16::kMaxIconPixels));
    }
    void manPageStatesTheReadersBounds() {
        QFETCH(QString, statement);
        const QString section = snapshotSection();
        QVERIFY2(section.contains(statement), qPrintable(statement));
    }
};

QTEST_GUILESS_MAIN(TestDocumentedBounds)
#include "test_documented_bounds.moc"
