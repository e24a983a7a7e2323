// Comparing two desktops: the matching rule on small desktops written inline, and
// `quarrow --diff` run as a user runs it on the fixtures under tests/data/diff/ and on a
// recording.

#include "compare/DesktopDiff.h"
#include "compare/DiffReport.h"
#include "snapshot/Snapshot.h"
#include "support/ProgramRun.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <string>

namespace {

// Checks the comparison of two desktops at two levels. The table-driven tests build both desktops
// in memory, pass them to diffDesktops and compare the text from diffText with the exact report
// expected, where an empty report means that the desktops are equal. The other tests start the
// real program with --diff and check its exit status, standard output and standard error, as lines
// and as JSON. A slot whose name ends in _data fills the table for the slot of the same name
// without it, which then runs once per row. The slots share no state, so their order does not
// matter.
const QString kDiffData = QStringLiteral(QUARROW_TEST_DATA "/diff/");

// A snapshot of the given classes and windows (JSON arrays without their brackets).
win16::Desktop desktop(const QString& classes, const QString& windows,
                       const QString& modules = QString()) {
    // The three-argument arg() fills the places in one pass, so a percent sign inside the inserted
    // JSON would not be taken for another place. The arguments follow the numbers in the text,
    // modules first, and not the order of this function's parameters.
    const QString document = QStringLiteral("{\"format\": \"quarrow-snapshot\", \"version\": 1, "
                                            "\"modules\": [%1], \"classes\": [%2], "
                                            "\"windows\": [%3]}")
                                 .arg(modules, classes, windows);
    return win16::parseSnapshot(document.toStdString(), "inline");
}

using Run = testing::ProgramRun;

// Starts the built program itself, so these tests also cover the reading of arguments, the exit
// status and the split between standard output and standard error.
Run quarrow(const QStringList& arguments) {
    return testing::runProgram(QStringLiteral(QUARROW_PROGRAM), arguments);
}

} // namespace

// Rows name windows by paths such as /Dlg[0]/Button[1]: the index counts from 0 among the siblings
// of the same class. Removed windows are named by their old path, added and changed ones by their
// new path.
class TestCompare : public QObject {
    Q_OBJECT

private slots:
    // Handles differ between the old and new side in nearly every row, so a match that relied on
    // handles would fail here. The plain string literals fit the QString columns because Qt Test
    // stores a const char* as a QString.
    void theMatchingRule_data() {
        QTest::addColumn<QString>("oldClasses");
        QTest::addColumn<QString>("oldWindows");
        QTest::addColumn<QString>("newClasses");
        QTest::addColumn<QString>("newWindows");
        QTest::addColumn<QString>("report");
        const QString dialog = R"({"name": "Dlg"}, {"name": "Button"})";
        // Pairing by position alone would match OK with Cancel and report a changed title and a
        // lost Cancel. The equal title has to win over the place, which leaves Button[0] as the
        // one removed.
        QTest::newRow("the sibling whose title went away is the one removed")
            << dialog << R"({"handle": 1, "class": "Dlg", "title": "D", "children": [
                   {"handle": 2, "class": "Button", "title": "OK"},
                   {"handle": 3, "class": "Button", "title": "Cancel"}]})"
            << dialog << R"({"handle": 11, "class": "Dlg", "title": "D", "children": [
                   {"handle": 13, "class": "Button", "title": "Cancel"}]})"
            << "removed /Dlg[0]/Button[0] \"OK\" in \"D\"\n"
               "1 window removed\n";
        const QString calc = R"({"name": "XCalc"}, {"name": "Command"})";
        // "Alone" comes from last to first and the two XCalc windows follow it, yet the report
        // stays empty. Top-level order is thus treated differently from the order of child
        // controls, which a later row reports as a change.
        QTest::newRow("top-level windows in another stacking order are no difference")
            << calc << R"({"handle": 1, "class": "XCalc", "title": "Calculator", "children": [
                   {"handle": 2, "class": "Command", "title": "7"}]},
                  {"handle": 3, "class": "XCalc", "title": "Other"},
                  {"handle": 4, "class": "Command", "title": "Alone"})"
            << calc << R"({"handle": 14, "class": "Command", "title": "Alone"},
                  {"handle": 11, "class": "XCalc", "title": "Calculator", "children": [
                   {"handle": 12, "class": "Command", "title": "7"}]},
                  {"handle": 13, "class": "XCalc", "title": "Other"})"
            << "";
        // Neither XCalc has a title, so only the children tell them apart. The new XCalc[0] holds
        // "8" and "9" and belongs to the old XCalc[1]. Pairing by place would compare "7" with "8"
        // instead; the right pairing leaves just "9" as added.
        QTest::newRow("a raised top-level window pairs with its own, not the one in its place")
            << calc << R"({"handle": 1, "class": "XCalc", "children": [
                   {"handle": 2, "class": "Command", "title": "7"}]},
                  {"handle": 3, "class": "XCalc", "children": [
                   {"handle": 4, "class": "Command", "title": "8"}]})"
            << calc << R"({"handle": 13, "class": "XCalc", "children": [
                   {"handle": 14, "class": "Command", "title": "8"},
                   {"handle": 15, "class": "Command", "title": "9"}]},
                  {"handle": 11, "class": "XCalc", "children": [
                   {"handle": 12, "class": "Command", "title": "7"}]})"
            << "added /XCalc[0]/Command[1] \"9\" in { ClassName: XCalc }\n"
               "1 window added\n";
        // Siblings of one class pair in order whatever their titles: the rule above.
        const QString controls = R"({"name": "Dlg"}, {"name": "Static"}, {"name": "Edit"},
                                    {"name": "Button"})";
        // The places in "1 -> 3" count from 1 over siblings of every class, unlike the index in
        // the path, which stays Static[0]. Edit and Button keep their order relative to each
        // other, so only the Static is reported although all three have a new place.
        QTest::newRow("a control in another place among its siblings is reordered, not moved")
            << controls << R"({"handle": 1, "class": "Dlg", "title": "D", "children": [
                   {"handle": 2, "class": "Static", "title": "Name"},
                   {"handle": 3, "class": "Edit"},
                   {"handle": 4, "class": "Button", "title": "OK"}]})"
            << controls << R"({"handle": 11, "class": "Dlg", "title": "D", "children": [
                   {"handle": 13, "class": "Edit"},
                   {"handle": 14, "class": "Button", "title": "OK"},
                   {"handle": 12, "class": "Static", "title": "Name"}]})"
            << "reordered /Dlg[0]/Static[0] \"Name\" in \"D\": place 1 -> 3\n"
               "1 window reordered\n";
        // The added button has no title of its own either: that is written as an empty pair of
        // quotes, while the top-level window it lies in is named by its class.
        QTest::newRow("a window below an untitled top-level window names its class")
            << dialog << R"({"handle": 1, "class": "Dlg", "children": [
                   {"handle": 2, "class": "Button", "title": "OK"}]})"
            << dialog << R"({"handle": 11, "class": "Dlg", "children": [
                   {"handle": 12, "class": "Button", "title": "OK"},
                   {"handle": 13, "class": "Button"}]})"
            << "added /Dlg[0]/Button[1] \"\" in { ClassName: Dlg }\n"
               "1 window added\n";
        // The two spellings still pair, so nothing is removed or added, but the new spelling is
        // itself a change. It is told twice, once for the class and once for the window, and
        // counted in both totals.
        QTest::newRow("a class spelled in another case is the same class")
            << R"({"name": "Edit"})"
            << R"({"handle": 1, "class": "Edit", "title": "x"})"
            << R"({"name": "EDIT"})"
            << R"({"handle": 2, "class": "EDIT", "title": "x"})"
            << "changed class \"EDIT\": name \"Edit\" -> \"EDIT\"\n"
               "changed /EDIT[0] \"x\": class name \"Edit\" -> \"EDIT\"\n"
               "1 window changed, 1 class changed\n";
        const QString fourBytes = R"({"name": "W", "wndExtra": 4})";
        // The class gives each window 4 extra bytes and the old file states 2 of them, so 0a0d has
        // to compare as 0a0d0000.
        QTest::newRow("missing extra bytes read as 0")
            << fourBytes << R"({"handle": 1, "class": "W", "wndExtraBytes": "0a0d"})" << fourBytes
            << R"({"handle": 2, "class": "W", "wndExtraBytes": "0a0d0000"})"
            << "";
        // Both values are written at the full length the class gives, 4 bytes, even though each
        // file states only 2.
        QTest::newRow("extra bytes changed")
            << fourBytes << R"({"handle": 1, "class": "W", "title": "x", "wndExtraBytes": "0a0d"})"
            << fourBytes << R"({"handle": 2, "class": "W", "title": "x", "wndExtraBytes": "0a0e"})"
            << "changed /W[0] \"x\": window extra bytes 0a0d0000 -> 0a0e0000\n"
               "1 window changed\n";
        const QString boxes = R"({"name": "P"}, {"name": "G"}, {"name": "S", "wndExtra": 1})";
        // G goes from p1 to p2 and takes S along. The move is told once, for G, with S only
        // counted as "1 window below it". S gets a line of its own because its byte went from 01
        // to 02, and that line gives both its new path and its old one.
        QTest::newRow("a moved window, and a change below it where it is now")
            << boxes << R"({"handle": 1, "class": "P", "title": "p1", "children": [
                   {"handle": 2, "class": "G", "title": "g", "children": [
                     {"handle": 3, "class": "S", "title": "s", "wndExtraBytes": "01"}]}]},
                  {"handle": 4, "class": "P", "title": "p2"})"
            << boxes << R"({"handle": 11, "class": "P", "title": "p1"},
                  {"handle": 14, "class": "P", "title": "p2", "children": [
                   {"handle": 12, "class": "G", "title": "g", "children": [
                     {"handle": 13, "class": "S", "title": "s", "wndExtraBytes": "02"}]}]})"
            << "moved /P[0]/G[0] -> /P[1]/G[0] \"g\" in \"p2\" and 1 window below it\n"
               "changed /P[1]/G[0]/S[0] \"s\" in \"p2\" (was /P[0]/G[0]/S[0]): window extra bytes "
               "01 -> "
               "02\n"
               "1 window changed, 1 window moved\n";
        // The handle, the title and the child are the same on both sides, but a different class
        // rules out a pair. The child Edit is not matched across the two parents: it counts as
        // "below" each of them, and the totals count only the top window of each subtree.
        QTest::newRow("a window of another class in the same place is removed and added")
            << R"({"name": "Edit"}, {"name": "ComboBox"})"
            << R"({"handle": 1, "class": "Edit", "title": "x", "children": [
                   {"handle": 2, "class": "Edit"}]})"
            << R"({"name": "Edit"}, {"name": "ComboBox"})"
            << R"({"handle": 1, "class": "ComboBox", "title": "x", "children": [
                   {"handle": 2, "class": "Edit"}]})"
            << "removed /Edit[0] \"x\" and 1 window below it\n"
               "added /ComboBox[0] \"x\" and 1 window below it\n"
               "1 window added, 1 window removed\n";
        // "Same" has module 8 before and 7 after, which are both A.EXE, so it is not reported. "A"
        // goes from 8 to 9, another file, and its 2 class extra bytes go from 41 padded to 4100 to
        // none stated, read as 0000. The report doubles the backslash in a path, hence four of
        // them in these literals.
        QTest::newRow("classes added, removed and changed")
            << R"({"name": "A", "module": 8, "clsExtra": 2, "clsExtraBytes": "41"},
                  {"name": "Gone"}, {"name": "Same", "module": 8})"
            << ""
            << R"({"name": "New", "style": 4}, {"name": "A", "module": 9, "clsExtra": 2},
                  {"name": "Same", "module": 7})"
            << ""
            << "added class \"New\"\n"
               "changed class \"A\": class extra bytes 4100 -> 0000; module \"C:\\\\A.EXE\" -> "
               "\"C:\\\\B.EXE\"\n"
               "removed class \"Gone\"\n"
               "1 class added, 1 class removed, 1 class changed\n";
        const QString one = R"({"name": "W"})";
        // B pairs with B although it moved from index 1 to 0, and that shift is no change in
        // itself. The removed windows keep their old indexes, 0 and 2.
        QTest::newRow("of three siblings of one class, the one whose title stays is kept")
            << one << R"({"handle": 1, "class": "W", "title": "A"},
                  {"handle": 2, "class": "W", "title": "B"},
                  {"handle": 3, "class": "W", "title": "C"})"
            << one << R"({"handle": 12, "class": "W", "title": "B"})"
            << "removed /W[0] \"A\"\n"
               "removed /W[2] \"C\"\n"
               "2 windows removed\n";
        // 12 is 8 + 4: 8 is CS_DBLCLKS, and the remaining 4 has no name to print, so it must
        // appear as 0x0004 and not be dropped. A style of 0 is written as (none).
        QTest::newRow("a style bit without a box is written in hex")
            << R"({"name": "A", "style": 12})"
            << ""
            << R"({"name": "A", "style": 0})"
            << ""
            << "changed class \"A\": style CS_DBLCLKS | 0x0004 -> (none)\n"
               "1 class changed\n";
    }
    void theMatchingRule() {
        QFETCH(QString, oldClasses);
        QFETCH(QString, oldWindows);
        QFETCH(QString, newClasses);
        QFETCH(QString, newWindows);
        QFETCH(QString, report);
        // Module 8 is the same file in both, under another handle in the new one.
        const QString oldModules = R"({"handle": 8, "file": "C:\\A.EXE"})";
        // Handle 7 stands for the old handle 8, so a class that goes from 8 to 7 has kept its
        // module, and one that goes from 8 to 9 has changed it.
        const QString newModules =
            R"({"handle": 7, "file": "C:\\A.EXE"}, {"handle": 9, "file": "C:\\B.EXE"})";
        const compare::DesktopDiff diff =
            compare::diffDesktops(desktop(oldClasses, oldWindows, oldModules),
                                  desktop(newClasses, newWindows, newModules));
        QCOMPARE(QString::fromStdString(compare::diffText(diff)), report);
        // equal() and the text have to agree: a difference that one of them sees and the other
        // misses fails here even when the text is as expected.
        QCOMPARE(diff.equal(), report.isEmpty());
    }

    // A class's icon is compared by its picture, whatever its handle or PNG bytes.
    void theIconIsComparedByItsPicture_data() {
        // The old side is the same in each row, a 32x32 dark cyan icon; the columns describe only
        // the new side.
        QTest::addColumn<int>("newSide");
        QTest::addColumn<QColor>("newColour");
        QTest::addColumn<QString>("report");
        // The colour is wrapped in QColor because Qt Test checks a value's type against its
        // column, and a bare Qt::darkCyan is of another type.
        QTest::newRow("the same picture") << 32 << QColor(Qt::darkCyan) << "";
        QTest::newRow("another colour")
            << 32 << QColor(Qt::red)
            << "changed class \"A\": icon 32x32 picture -> another 32x32 picture\n"
               "1 class changed\n";
        // The colour stays the same, so only the size can make this difference, and the report
        // names both sizes.
        QTest::newRow("another size")
            << 16 << QColor(Qt::darkCyan)
            << "changed class \"A\": icon 32x32 picture -> 16x16 picture\n"
               "1 class changed\n";
    }
    void theIconIsComparedByItsPicture() {
        QFETCH(int, newSide);
        QFETCH(QColor, newColour);
        QFETCH(QString, report);
        // Builds the desktop directly, without a snapshot document. The class refers to its icon
        // by handle, so the same handle has to go into both the icon list and the class.
        const auto withIcon = [](win16::SnapshotHandle handle, int side, const QColor& colour) {
            QImage image(side, side, QImage::Format_ARGB32);
            // A QImage made from a size and a format starts with undefined pixels, so it has to be
            // filled before it can serve as a known picture.
            image.fill(colour);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG", 100 - side); // other bytes for the same picture
            win16::Desktop desktop;
            desktop.icons.push_back({handle, png.toStdString()});
            win16::WindowClass windowClass;
            windowClass.name = "A";
            windowClass.icon = handle;
            desktop.classes.push_back(windowClass);
            return desktop;
        };
        // The handles 4 and 6 differ in each row, the equal one included, so a comparison of
        // handles would report a change where none is expected.
        const compare::DesktopDiff diff =
            compare::diffDesktops(withIcon(4, 32, Qt::darkCyan), withIcon(6, newSide, newColour));
        QCOMPARE(QString::fromStdString(compare::diffText(diff)), report);
    }

    // A recording of a live desktop holds a class of one name for each program (every X
    // client has its own "InputOutput"); each pairs with its equal, not with the first of
    // the name, so a file is equal to itself and one program gone is one class removed.
    void classesSharingANamePairWithTheirEqual_data() {
        // The report names a class only by its name, so it does not say which of several "IO"
        // classes is meant. The rows tell right from wrong pairing by the number of lines and by
        // the fields that changed.
        QTest::addColumn<QString>("oldClasses");
        QTest::addColumn<QString>("newClasses");
        QTest::addColumn<QString>("report");
        const QString three = R"({"name": "IO", "module": 1}, {"name": "IO", "module": 2},
                                 {"name": "IO", "module": 3})";
        QTest::newRow("the same") << three << three << "";
        // Pairing in order would report three changed modules here; equal classes have to find
        // each other first.
        QTest::newRow("in another order")
            << three << R"({"name": "IO", "module": 3}, {"name": "IO", "module": 1},
                           {"name": "IO", "module": 2})"
            << "";
        // With pairing in order, the old second class would meet the new second one, of module 3,
        // and show up as changed before the last was removed.
        QTest::newRow("the middle one gone")
            << three << R"({"name": "IO", "module": 1}, {"name": "IO", "module": 3})"
            << "removed class \"IO\"\n"
               "1 class removed\n";
        // "io" matches the name "IO" without regard to case, but the three old classes are already
        // taken by their equals. It is left over and reported as added, in its own spelling.
        QTest::newRow("one more") << three << three + R"(, {"name": "io", "module": 2, "style": 8})"
                                  << "added class \"io\"\n"
                                     "1 class added\n";
        // Each new class has style 8 and no old one has, so there are no equals to take out first.
        // The old first, xterm, then meets the new first, twm; the old second, xclock, meets the
        // new second, xterm; the old third has no partner and is removed.
        QTest::newRow("none equal: paired in order, the last one left")
            << three << R"({"name": "IO", "module": 3, "style": 8}, {"name": "IO", "module": 1,
                  "style": 8})"
            << "changed class \"IO\": style (none) -> CS_DBLCLKS; module \"/usr/bin/xterm\" -> "
               "\"/usr/bin/twm\"\n"
               "changed class \"IO\": style (none) -> CS_DBLCLKS; module \"/usr/bin/xclock\" -> "
               "\"/usr/bin/xterm\"\n"
               "removed class \"IO\"\n"
               "1 class removed, 2 classes changed\n";
        // The first and third pair with their equals, which leaves the two classes of module 2 for
        // each other: one change of style and nothing else.
        QTest::newRow("one changed")
            << three << R"({"name": "IO", "module": 1}, {"name": "IO", "module": 2, "style": 8},
                  {"name": "IO", "module": 3})"
            << "changed class \"IO\": style (none) -> CS_DBLCLKS\n"
               "1 class changed\n";
    }
    void classesSharingANamePairWithTheirEqual() {
        QFETCH(QString, oldClasses);
        QFETCH(QString, newClasses);
        QFETCH(QString, report);
        // Both sides use the same three modules under the same handles, so a difference can come
        // only from the classes.
        const auto recording = [](const QString& classes) {
            return win16::parseSnapshot(
                QStringLiteral(R"({"format": "quarrow-snapshot", "version": 2,
                                  "codePage": "utf-8", "modules": [
                                  {"handle": 1, "file": "/usr/bin/xterm"},
                                  {"handle": 2, "file": "/usr/bin/xclock"},
                                  {"handle": 3, "file": "/usr/bin/twm"}], "classes": [%1]})")
                    .arg(classes)
                    .toStdString(),
                "recording");
        };
        const compare::DesktopDiff diff =
            compare::diffDesktops(recording(oldClasses), recording(newClasses));
        QCOMPARE(QString::fromStdString(compare::diffText(diff)), report);
        QCOMPARE(diff.equal(), report.isEmpty());
    }

    // Texts are compared as characters: a Windows-1252 file and a UTF-8 one can be equal.
    void desktopsInTwoCodePagesAreComparedByTheirCharacters() {
        const std::string windows =
            R"("classes": [{"name": "Caf\u00e9"}], "windows": [{"handle": 1, "class": "Caf\u00e9",
               "title": "\u20ac 5", "children": [{"handle": 2, "class": "CAF\u00c9"}]}]})";
        const win16::Desktop older = win16::parseSnapshot(
            R"({"format": "quarrow-snapshot", "version": 1, )" + windows, "cp1252");
        const win16::Desktop newer = win16::parseSnapshot(
            R"({"format": "quarrow-snapshot", "version": 2, "codePage": "utf-8", )" + windows,
            "utf-8");
        // Guards the point of the test: if both documents were read into one code page, the
        // comparison below would prove nothing.
        QVERIFY(older.codePage != newer.codePage);
        QVERIFY(compare::diffDesktops(older, newer).equal());
        // The same through the program: a UTF-8 file compared with itself gives status 0.
        const Run run = quarrow({"--diff", QStringLiteral(QUARROW_TEST_DATA "/utf8.json"),
                                 QStringLiteral(QUARROW_TEST_DATA "/utf8.json")});
        QCOMPARE(run.status, 0);
    }

    // The exit status carries the result for scripts: 0 for equal and 1 for different. A file that
    // cannot be read gives 2, which a test further down covers.
    void theFixturesDiffer_data() {
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("newer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("report");
        QTest::newRow("equal, every handle another") << "base.json"
                                                     << "renumbered.json" << 0 << "";
        QTest::newRow("a file against itself") << "base.json"
                                               << "base.json" << 0 << "";
        // The line names the window by its new title, "Save"; the old one appears only in the list
        // of changed fields.
        QTest::newRow("title changed")
            << "base.json"
            << "title.json" << 1
            << "changed /Dialog[0]/Button[0] \"Save\" in \"Settings\": title \"OK\" -> \"Save\"\n"
               "1 window changed\n";
        QTest::newRow("window added") << "base.json"
                                      << "added.json" << 1
                                      << "added /Dialog[0]/Button[2] \"Help\" in \"Settings\"\n"
                                         "1 window added\n";
        // The panel moves into its former sibling, Panel[0], and becomes the first Panel there.
        // The window inside it moves along and is only counted.
        QTest::newRow("subtree moved")
            << "base.json"
            << "moved.json" << 1
            << "moved /Dialog[0]/Panel[1] -> /Dialog[0]/Panel[0]/Panel[0] \"Extras\" in "
               "\"Settings\" and 1 window below it\n"
               "1 window moved\n";
        // A class's style is reported once, on the class. The windows of that class, such as the
        // dialog's buttons, add no lines of their own.
        QTest::newRow("class style changed")
            << "base.json"
            << "style.json" << 1
            << "changed class \"Button\": style CS_HREDRAW | CS_VREDRAW -> CS_DBLCLKS | "
               "CS_HREDRAW | CS_VREDRAW\n"
               "1 class changed\n";
        // Two classes named "InputOutput", of two programs: each window has its own, and as
        // many extra bytes as its own class gives it.
        QTest::newRow("classes sharing a name, against itself") << "shared.json"
                                                                << "shared.json" << 0 << "";
        // The path tells the two windows of the shared class name apart. All 4 bytes are shown,
        // though only the last one differs.
        QTest::newRow("classes sharing a name, a window's own extra bytes changed")
            << "shared.json"
            << "shared-bytes.json" << 1
            << "changed /InputOutput[1] \"Viewer\": window extra bytes 01020304 -> 01020305\n"
               "1 window changed\n";
    }
    void theFixturesDiffer() {
        QFETCH(QString, older);
        QFETCH(QString, newer);
        QFETCH(int, status);
        QFETCH(QString, report);
        const Run run = quarrow({"--diff", kDiffData + older, kDiffData + newer});
        QCOMPARE(run.status, status);
        QCOMPARE(QString::fromUtf8(run.out), report);
        // A difference is a result and not an error, so standard error stays empty with status 1
        // as well.
        QCOMPARE(run.err, QByteArray());
    }

    void jsonTellsEachChangeForScripts() {
        // Both files differ from base.json, each in its own way, so comparing them gives two
        // changes at once: the moved panel, and the title going back from "Save" to "OK".
        const Run run =
            quarrow({"--diff", kDiffData + "title.json", kDiffData + "moved.json", "--json"});
        QCOMPARE(run.status, 1);
        QJsonParseError error;
        const QJsonObject report = QJsonDocument::fromJson(run.out, &error).object();
        // Parsing without an error shows that standard output is one JSON document and nothing
        // else; text after it would count as an error.
        QCOMPARE(error.error, QJsonParseError::NoError);
        // The default is true so that a missing "equal" fails the test and does not pass for
        // false.
        QCOMPARE(report["equal"].toBool(true), false);
        QCOMPARE(report["old"].toString(), kDiffData + "title.json");
        QCOMPARE(report["classes"].toArray().size(), 0);
        const QJsonArray windows = report["windows"].toArray();
        QCOMPARE(windows.size(), 2);
        const QJsonObject moved = windows[0].toObject();
        QCOMPARE(moved["change"].toString(), QStringLiteral("moved"));
        QCOMPARE(moved["oldPath"].toString(), QStringLiteral("/Dialog[0]/Panel[1]"));
        QCOMPARE(moved["newPath"].toString(), QStringLiteral("/Dialog[0]/Panel[0]/Panel[0]"));
        QCOMPARE(moved["below"].toInt(), 1);
        // "inside" describes the top-level window that holds the moved one. It carries title and
        // class separately, where the text report writes only one of them.
        QCOMPARE(moved["inside"].toObject()["title"].toString(), QStringLiteral("Settings"));
        QCOMPARE(moved["inside"].toObject()["class"].toString(), QStringLiteral("Dialog"));
        const QJsonObject changed = windows[1].toObject();
        QCOMPARE(changed["change"].toString(), QStringLiteral("changed"));
        // The count of windows below belongs to a subtree told as a whole; a changed window stands
        // for itself alone, so the key is left out.
        QVERIFY(!changed.contains("below"));
        const QJsonObject field = changed["fields"].toArray()[0].toObject();
        QCOMPARE(field["field"].toString(), QStringLiteral("title"));
        QCOMPARE(field["old"].toString(), QStringLiteral("Save"));
        QCOMPARE(field["new"].toString(), QStringLiteral("OK"));

        const Run equal =
            quarrow({"--diff", kDiffData + "base.json", kDiffData + "renumbered.json", "--json"});
        QCOMPARE(equal.status, 0);
        // Here a missing key reads as false, so the comparison with true passes only if "equal" is
        // really there.
        QCOMPARE(QJsonDocument::fromJson(equal.out).object()["equal"].toBool(), true);
    }

    // A title that would move the terminal or turn the line around is written escaped, as
    // lines and as JSON; JSON still gives a script the title exactly.
    void titlesCannotDisguiseThemselves_data() {
        QTest::addColumn<bool>("json");
        QTest::newRow("lines") << false;
        QTest::newRow("json") << true;
    }
    void titlesCannotDisguiseThemselves() {
        QFETCH(bool, json);
        QTemporaryDir dir;
        // The title goes into the document as raw JSON, so escapes in it are decoded by the
        // program and not by this test. The file is closed when the lambda returns, which puts its
        // content on disk before the program starts.
        const auto write = [&](const QString& name, const char* title) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(R"({"format": "quarrow-snapshot", "version": 2,
                "codePage": "utf-8", "classes": [{"name": "Edit"}],
                "windows": [{"handle": 1, "class": "Edit", "title": ")") +
                       title + "\"}]}");
        };
        write("old.json", "plain");
        // U+009B begins a terminal control sequence, and with "2J" after it clears the screen.
        // U+202E turns the text after it right to left, U+2066 opens an isolated run of text, and
        // U+0085 is a line break.
        write("new.json", R"(\u009b2Jcode\u202etxt.exe\u2066x\u0085)");
        QStringList arguments{"--diff", dir.filePath("old.json"), dir.filePath("new.json")};
        if (json) {
            arguments << "--json";
        }
        const Run run = quarrow(arguments);
        QCOMPARE(run.status, 1);
        // Decoded before the search because the bytes 0x80 to 0x9F also occur inside the UTF-8
        // form of ordinary characters; only as characters do they mean controls.
        const QString out = QString::fromUtf8(run.out);
        for (const QChar c : out) {
            // The three ranges are the C1 controls, the direction embeddings and overrides, and
            // the direction isolates. They all lie below U+10000, so looking at single QChars
            // misses none of them.
            QVERIFY2(!(c.unicode() >= 0x80 && c.unicode() <= 0x9F) &&
                         !(c.unicode() >= 0x202A && c.unicode() <= 0x202E) &&
                         !(c.unicode() >= 0x2066 && c.unicode() <= 0x2069),
                     run.out.constData());
        }
        if (!json) {
            QVERIFY2(out.contains(R"(\xC2\x9B2Jcode\u202Etxt.exe\u2066x\xC2\x85)"),
                     run.out.constData());
            return;
        }
        const QJsonObject field = QJsonDocument::fromJson(run.out)
                                      .object()["windows"]
                                      .toArray()[0]
                                      .toObject()["fields"]
                                      .toArray()[0]
                                      .toObject();
        // This literal is not raw, so it holds the real characters. Parsing the JSON has to give
        // back just these, which shows that the escaping changes how the title is written and not
        // its value.
        QCOMPARE(field["new"].toString(),
                 QString::fromUtf8("\u009b2Jcode\u202etxt.exe\u2066x\u0085"));
    }

    void aBadFileIsExitStatus2AndNoReport_data() {
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("newer");
        QTest::addColumn<QString>("message");
        // The first file is good and the second is not, so a sound older file must not lead to a
        // partial report. The message has to give the place in the document as well as the unknown
        // name.
        QTest::newRow("not a snapshot")
            << kDiffData + "base.json" << QStringLiteral(QUARROW_TEST_DATA "/unknown_class.json")
            << "windows[2].children[0].class: no class named \"Buton\"";
        // Here the older file is the one that fails, so the two rows cover both sides.
        QTest::newRow("no such file") << kDiffData + "nowhere.json" << kDiffData + "base.json"
                                      << "nowhere.json";
    }
    void aBadFileIsExitStatus2AndNoReport() {
        QFETCH(QString, older);
        QFETCH(QString, newer);
        QFETCH(QString, message);
        // Both forms are tried because a script reading JSON must also get nothing on standard
        // output, not an empty or half-written document.
        for (const bool json : {false, true}) {
            QStringList arguments{"--diff", older, newer};
            if (json) {
                arguments << "--json";
            }
            const Run run = quarrow(arguments);
            QCOMPARE(run.status, 2);
            QCOMPARE(run.out, QByteArray());
            // Only a part of the message is asked for, so the wording around it can change without
            // breaking the test.
            QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
        }
    }

    // A recording of the built-in desktop is the built-in desktop, and itself.
    void aRecordingIsEqualToItselfAndToWhatItRecorded() {
        // The directory and the recording in it are deleted when this object goes out of scope, so
        // it has to live until the last run has finished.
        QTemporaryDir dir;
        const QString recording = dir.filePath(QStringLiteral("recording.json"));
        // Checked first because the comparisons below need the file that this run writes.
        QCOMPARE(quarrow({"--record", recording}).status, 0);
        const Run itself = quarrow({"--diff", recording, recording});
        QCOMPARE(itself.status, 0);
        QCOMPARE(itself.out, QByteArray());
        // The recording is the newer side here, so anything that recording lost or altered would
        // be reported as removed or changed.
        const Run builtIn = quarrow({"--diff", QStringLiteral(QUARROW_BUILTIN_DESKTOP), recording});
        QCOMPARE(builtIn.status, 0);
        QCOMPARE(builtIn.out, QByteArray());
    }
};

// The guiless main creates only a QCoreApplication, which is enough because QImage and QColor work
// without a display. The .moc file has to be included after the class, since a class with Q_OBJECT
// in a .cpp file gets its generated code from there.
QTEST_GUILESS_MAIN(TestCompare)
#include "test_compare.moc"
