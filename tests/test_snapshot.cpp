// Snapshot files: every malformed input is refused with the file and the JSON path of
// what is wrong, the bounds on size and depth hold against hostile input, and reading
// and writing give back the same desktop and the same bytes.

#include "snapshot/LargeBlockAllocator.h"
#include "snapshot/Snapshot.h"
#include "snapshot/SnapshotReader.h"
#include "snapshot/SnapshotScanner.h"
#include "win16/PictureImage.h"
#include "win16/simulated/IconImage.h"
#include "win16/simulated/SimulatedDesktop.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

using namespace win16;

namespace {

// The path is joined by plain text and neither cleaned nor made absolute. Tests that compare a
// whole message rely on this: the name they pass to the reader is the same text they expect at the
// head of the error.
std::string dataPath(const char* name) {
    return std::string(QUARROW_TEST_DATA) + "/" + name;
}

// The picture is encoded in memory. The buffer writes straight into `png`, so it has to be open
// before the save, and the format is named because there is no file suffix from which Qt could
// tell it.
QByteArray pngBase64(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toBase64();
}

// A new QImage of a given size has undefined pixels, so the fill is what makes two calls give
// equal pictures. A single colour also keeps the PNG small, which the test of the pixel bound
// depends on.
QImage filledImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// A snapshot of the given body, with %PNG% (a 32 x 32 picture), %WIDE% (300 x 1) and
// %BROKEN% (a PNG signature followed by rubbish) in base64.
QByteArray snapshot(const char* body) {
    // The comma is added only before a non-empty body, since `"version": 1, }` would itself be a
    // syntax error and hide the fault a row is after. The closing brace comes last, so a caller
    // can take it off with `chopped(1)` to get a file that breaks off.
    QByteArray text = QByteArray(R"({"format": "quarrow-snapshot", "version": 1)") +
                      (*body != '\0' ? ", " : "") + body + "}";
    // The placeholders are replaced in the finished text, wherever the body uses them and as often
    // as it does. Base64 has no percent sign, so one replacement cannot create a placeholder for
    // the next.
    text.replace("%PNG%", pngBase64(filledImage(32, 32)));
    text.replace("%WIDE%", pngBase64(filledImage(300, 1)));
    text.replace("%BROKEN%", QByteArray("\x89PNG\r\n\x1a\nrubbish rubbish").toBase64());
    return text;
}

// A version-3 (or 4) file in UTF-8 of the given body.
QByteArray snapshot3(const char* body, int version = 3) {
    // The comma before the body is fixed here, so the body must not be empty, unlike in the
    // helpers for versions 1 and 2. Picture placeholders are not replaced either.
    return QByteArray(R"({"format": "quarrow-snapshot", "version": )") +
           QByteArray::number(version) + R"(, "codePage": "utf-8", )" + body + "}";
}

// The same in version 2, of the given code page.
QByteArray snapshot2(const char* codePage, const char* body) {
    // The code page is pasted in as given, which lets a row name one that the reader does not
    // know. As in version 1, the comma depends on whether there is a body.
    return QByteArray(R"({"format": "quarrow-snapshot", "version": 2, "codePage": ")") + codePage +
           "\"" + (*body != '\0' ? ", " : "") + body + "}";
}

// A count of zero or less gives an empty text, so a path built from `repeat(part, bound - 1)`
// still holds for a bound of one.
std::string repeat(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += part;
    }
    return text;
}

// Windows nested `levels` deep below one top-level window.
QByteArray nestedWindows(int levels) {
    // The text grows from the inside out: it starts with the innermost window and each round wraps
    // one more around it. For `levels` = 2 the rounds add handle 3 and then handle 2, giving 2 > 3
    // > 1, which is three windows with two levels below the top. Handles must differ because a
    // repeated one would be refused before the depth is.
    std::string windows = R"({"handle": 1, "class": "C"})";
    for (int level = levels; level >= 1; --level) {
        windows = R"({"handle": )" + std::to_string(level + 1) +
                  R"(, "class": "C", "children": [)" + windows + "]}";
    }
    // the innermost window got handle 1, its ancestors 2..levels+1: all distinct
    return snapshot((R"("classes": [{"name": "C"}], "windows": [)" + windows + "]").c_str());
}

// The outcome of one reading, as a value that can be compared. An accepted input has the path
// "(accepted)" and no message. An empty path is something else: a refusal that concerns the file
// as a whole.
struct Rejection {
    std::string path;
    std::string message;
};

// Only SnapshotError becomes a value; an exception of another type leaves the function and fails
// the test. The view points into `bytes` without a copy and is used only during the call. The
// fixed name "test.json" is the prefix that the rows expect in each message.
Rejection rejection(const QByteArray& bytes, JsonReading reading = JsonReading::Fast) {
    try {
        parseSnapshot(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                      "test.json", reading);
    } catch (const SnapshotError& error) {
        return {error.path(), error.what()};
    }
    return {"(accepted)", {}};
}

// What checkSnapshot, the check of a recording before it is written, says of the bytes.
Rejection checkRejection(const QByteArray& bytes) {
    // The name given is the same as in `rejection`, so that the messages of the two can be
    // compared word for word and not just by their path.
    try {
        checkSnapshot(bytes.toStdString(), "test.json");
    } catch (const SnapshotError& error) {
        return {error.path(), error.what()};
    }
    return {"(accepted)", {}};
}

// A resource that cannot be opened gives an empty text and no error, so the caller has to test for
// emptiness before it compares anything with it.
std::string readResource(const char* path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll().toStdString();
}

} // namespace

// Qt Test runs each private slot as a test; a slot whose name ends in `_data` runs first and
// supplies the rows for the slot it is named after. The tests share no state. They feed text to
// parseSnapshot, checkSnapshot or readSnapshotFile and look at the desktop or the SnapshotError
// that comes back, and the round-trip tests pass the desktop through writeSnapshot and read the
// result again.
class TestSnapshot : public QObject {
    Q_OBJECT

private slots:
    // The fast reading is the one that files take: every fixture that reads, the built-in
    // desktop and what the writer writes of each are read by the scanner, none handed on to
    // the careful parser, into the desktop the careful parser makes of it (three times
    // slower).
    void theFastReadingReadsEveryFileThatReads() {
        // Pairs of a name and the bytes under that name. The list holds the fixtures first and
        // then grows by what is written from each, with the name serving as the failure message.
        std::vector<std::pair<std::string, std::string>> files;
        QDirIterator found(QStringLiteral(QUARROW_TEST_DATA), {QStringLiteral("*.json")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (found.hasNext()) {
            QFile file(found.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            files.emplace_back(file.fileName().toStdString(), file.readAll().toStdString());
        }
        QFile builtin(QStringLiteral(":/win16/desktop.json"));
        QVERIFY(builtin.open(QIODevice::ReadOnly));
        files.emplace_back("the built-in desktop", builtin.readAll().toStdString());
        int read = 0;
        // The count is taken before the loop because the body appends to the list. Without it the
        // loop would take each written text for a fixture, write that again and not come to an
        // end.
        for (std::size_t i = 0, count = files.size(); i < count; ++i) {
            // This is a copy and not a reference, since the `emplace_back` below may move the
            // whole list to new memory while `name` and `bytes` are still needed.
            const auto [name, bytes] = files[i];
            std::optional<Desktop> desktop;
            try {
                // The careful parser decides whether a fixture is valid and provides the desktop
                // to compare with. A fixture it refuses is skipped here, because this test is
                // about files that read.
                desktop = parseSnapshot(bytes, name, JsonReading::Careful);
            } catch (const SnapshotError&) {
                continue; // a fixture of a fault
            }
            // The written text is stored in the list so that the addresses taken from
            // `files.back()` stay good during the inner loop, which adds nothing to the list.
            files.emplace_back("written from " + name, writeSnapshot(*desktop));
            for (const auto& [text, what] :
                 {std::pair{&bytes, &name}, {&files.back().second, &files.back().first}}) {
                // The scanner drives the reader as it goes through the text. A false result from
                // `scan` means it gave the text up to the careful parser, which for a valid file
                // counts as a failure here even though the reading as a whole would succeed.
                SnapshotReader reader(*what);
                SnapshotScanner scanner(kMaxJsonDepth);
                QVERIFY2(scanner.scan(*text, reader), what->c_str());
                auto& facts = scanner.nativeFacts();
                // `finish` needs what the scanner kept of the document outside the part it fed to
                // the reader, and takes the native facts by pointer, null when the file has none.
                // Its result is turned into a tree of windows before it is compared with the
                // careful parser's desktop.
                QVERIFY2(treeDesktop(reader.finish(scanner.document(),
                                                   facts ? &*facts : nullptr)) == *desktop,
                         what->c_str());
            }
            ++read;
        }
        // Skipped fixtures do not fail the loop, so an empty data folder or a careful parser that
        // refuses everything would pass unnoticed. The lower bound on valid files prevents that.
        QVERIFY(read >= 10);
    }

    // A large reading is offered huge pages only where the kernel has them free.
    void freeHugePagesAreCountedFromTheKernelsLists_data() {
        // The text is in the form of Linux's /proc/buddyinfo: eleven counts per zone, the n-th
        // (from 0) being the free blocks of 2^n pages. With pages of 4 KiB, the last two columns
        // are blocks of 2 MiB and 4 MiB.
        QTest::addColumn<QByteArray>("buddyinfo");
        QTest::addColumn<int>("pages");
        const QByteArray dma =
            "Node 0, zone      DMA      0      0      0      0      0      0      "
            "0      0      1      1      3 \n";
        QTest::newRow("none") << QByteArray() << 0;
        // This zone has 1 block of 2 MiB and 3 of 4 MiB, which would come to 7 huge pages, yet the
        // expected answer is 0 because the DMA zone is left out.
        QTest::newRow("DMA alone serves no one") << dma << 0;
        // A 4 MiB block counts as two huge pages. DMA32 gives 10 + 2 * 5 = 20, Normal gives 3 + 2
        // * 0 = 3, together 23. If the DMA line in front were counted too, the result would be 30.
        QTest::newRow("2 and 4 MiB blocks")
            << dma + "Node 0, zone    DMA32   8157   4820   3904   2152    894    350    347    "
                     "126     53     10      5 \n"
                     "Node 0, zone   Normal  11845  61841  12078   2057    195      0      0      "
                     "0      0      3      0 \n"
            << 23;
        // Only two of the eleven counts are there, so the columns for large blocks are absent. The
        // line must add nothing, and the small counts must not be taken for large ones.
        QTest::newRow("a line cut short") << QByteArray("Node 0, zone Normal 1 2") << 0;
    }
    void freeHugePagesAreCountedFromTheKernelsLists() {
        QFETCH(QByteArray, buddyinfo);
        QFETCH(int, pages);
        QCOMPARE(freeHugePages(buddyinfo.toStdString()), static_cast<std::size_t>(pages));
    }

    void malformedSnapshotsNameWhatIsWrong_data() {
        // Each row has the bytes, the exact JSON path expected and the beginning of the message
        // after that path. Since only a beginning is compared, a syntax error can be given as
        // "invalid JSON" without tying the row to the parser's further wording.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("what");

        const auto row = [](const char* name, const QByteArray& json, const char* path,
                            const char* what) {
            QTest::newRow(name) << json << QString(path) << QString(what);
        };
        // the file as a whole
        row("empty file", "", "", "invalid JSON: parse error at line 1, column 1");
        row("not JSON", "Program Manager", "", "invalid JSON");
        row("unfinished object", "{", "", "invalid JSON");
        // The outer object is already closed when the extra text is met, so no key or index is
        // being read and the path is empty. The comment in the next row fails in the same way:
        // JSON has none.
        row("text after the object", snapshot("") + " {}", "", "invalid JSON");
        row("comment", snapshot("") + " // note", "", "invalid JSON");
        row("array at the top", "[]", "", "expected an object, found an array");
        row("wrong format", R"({"format": "desktop", "version": 1})", "format",
            R"(expected "quarrow-snapshot", found "desktop")");
        row("no format", R"({"version": 1})", "format", "required key is missing");
        row("no version", R"({"format": "quarrow-snapshot"})", "version",
            "required key is missing");
        // The number is one past the highest version that the message lists. Whoever adds a
        // version has to move this row on as well, or it will be accepted.
        row("later version", R"({"format": "quarrow-snapshot", "version": 5})", "version",
            "version 5 is not supported (this program reads versions 1, 2, 3 and 4)");
        // the code page of version 2
        row("version 2 without a code page", R"({"format": "quarrow-snapshot", "version": 2})",
            "codePage", "required key is missing");
        row("unknown code page", snapshot2("latin-1", ""), "codePage",
            R"(expected "utf-8" or "windows-1252", found "latin-1")");
        row("code page as a number",
            R"({"format": "quarrow-snapshot", "version": 2, "codePage": 65001})", "codePage",
            R"(expected "utf-8" or "windows-1252", found 65001)");
        row("code page in version 1", snapshot(R"("codePage": "utf-8")"), "codePage",
            "unknown key");
        row("Greek in a version-2 Windows-1252 file",
            snapshot2("windows-1252", R"("modules": [{"handle": 1, "file": "\u03a3"}])"),
            "modules[0].file", "U+03A3 is not a Windows-1252 character");
        // A UTF-8 file can hold the character, but it is refused as in the other code page. It
        // stands second in the text, after one that is allowed, so the whole text has to be looked
        // at.
        row("U+0000 in a UTF-8 text",
            snapshot2("utf-8", R"("modules": [{"handle": 1, "file": "\u4e2d\u0000"}])"),
            "modules[0].file", "U+0000 cannot be part of a text");
        // classes of one name, as programs of a live desktop may register them
        const char* twoEdits = R"("classes": [{"name": "Edit"}, {"name": "Static"},
                                               {"name": "EDIT", "style": 8}], )";
        // The two spellings of Edit are classes 0 and 2, with Static between them. In version 1
        // the shared name is an error in itself, reported at the second class. In version 2 the
        // classes may stand, and the error moves to a window that uses the name without saying
        // which class it means.
        row("a shared class name in version 1",
            snapshot((std::string(twoEdits) + R"("windows": [])").c_str()), "classes[2].name",
            R"(class "EDIT" is already defined by classes[0])");
        row("a shared class name without classIndex",
            snapshot2(
                "windows-1252",
                (std::string(twoEdits) + R"("windows": [{"handle": 1, "class": "edit"}])").c_str()),
            "windows[0].class", R"(several classes are named "edit": classIndex must say which)");
        // The two classes and the window spell one Greek word in three ways, so the match needs
        // case folding beyond ASCII. The message repeats the spelling of the window, which is the
        // one the user has to find.
        row("UTF-8 class names are the same in any case",
            snapshot2("utf-8", R"("classes": [{"name": "\u03a9\u03bc\u03ad\u03b3\u03b1"},
                                              {"name": "\u03a9\u039c\u0388\u0393\u0391"}],
                                  "windows": [{"handle": 1, "class": "\u03c9\u03bc\u03ad\u03b3\u03b1"}])"),
            "windows[0].class", R"(several classes are named "ωμέγα": classIndex must say which)");
        row("classIndex in version 1", snapshot(R"("classes": [{"name": "Edit"}],
                        "windows": [{"handle": 1, "class": "Edit", "classIndex": 0}])"),
            "windows[0].classIndex", "unknown key");
        // Indexes count from 0, so three classes allow 0 to 2 and 3 is the first that fails. The
        // range in the message is made from the number of classes in the file.
        row("classIndex past the classes",
            snapshot2("windows-1252",
                      (std::string(twoEdits) +
                       R"("windows": [{"handle": 1, "class": "Edit", "classIndex": 3}])")
                          .c_str()),
            "windows[0].classIndex", "expected an integer from 0 to 2, found 3");
        // Index 1 is in range but belongs to Static. The index only chooses among classes of the
        // window's name and cannot replace that name, so the two must agree.
        row("classIndex of a class of another name",
            snapshot2("windows-1252",
                      (std::string(twoEdits) +
                       R"("windows": [{"handle": 1, "class": "Edit", "classIndex": 1}])")
                          .c_str()),
            "windows[0].classIndex", R"(classes[1] is named "Static", not "Edit")");
        // With no classes there is no range to quote, hence a message of its own.
        row("classIndex without classes",
            snapshot2("utf-8", R"("windows": [{"handle": 1, "class": "Edit", "classIndex": 0}])"),
            "windows[0].classIndex", "there are no classes");
        row("classIndex as a text",
            snapshot2("windows-1252",
                      (std::string(twoEdits) +
                       R"("windows": [{"handle": 1, "class": "Edit", "classIndex": "2"}])")
                          .c_str()),
            "windows[0].classIndex", "expected an integer from 0 to 2, found a text");
        // The two names are neighbouring characters, U+7DE8 and U+7DE9. Names outside ASCII are
        // told apart exactly, and the one not found is shown as itself, not as an escape.
        row("a UTF-8 window of an unknown class",
            snapshot2("utf-8", R"("classes": [{"name": "\u7de8"}],
                                  "windows": [{"handle": 1, "class": "\u7de9"}])"),
            "windows[0].class", R"(no class named "緩")");
        row("version as text", R"({"format": "quarrow-snapshot", "version": "1"})", "version",
            "expected an integer, found a text");
        row("unknown key", snapshot(R"("screens": [])"), "screens", "unknown key");
        row("key given twice", snapshot(R"("windows": [], "windows": [])"), "windows",
            "key given twice");
        row("windows not an array", snapshot(R"("windows": {})"), "windows",
            "expected an array, found an object");

        // modules
        row("module handle 0", snapshot(R"("modules": [{"handle": 0, "file": "A"}])"),
            "modules[0].handle", "expected an integer from 1 to 65535, found 0");
        row("module handle 65536", snapshot(R"("modules": [{"handle": 65536, "file": "A"}])"),
            "modules[0].handle", "expected an integer from 1 to 65535, found 65536");
        row("negative handle", snapshot(R"("modules": [{"handle": -2, "file": "A"}])"),
            "modules[0].handle", "expected an integer from 1 to 65535, found -2");
        // The number is not rounded or cut to 8. The message prints it as read, so the reader of
        // the message can recognise it in the file.
        row("fractional handle", snapshot(R"("modules": [{"handle": 8.5, "file": "A"}])"),
            "modules[0].handle", "expected an integer from 1 to 65535, found 8.5");
        row("handle as text", snapshot(R"("modules": [{"handle": "8", "file": "A"}])"),
            "modules[0].handle", "expected an integer from 1 to 65535, found a text");
        // Thirty digits do not fit a 64-bit integer, but the text is valid JSON, so the answer is
        // about the range of a handle. In the next row 1e400 is beyond even a double, whose limit
        // is about 1.8e308, and the failure is one of parsing.
        row("handle beyond 64 bits",
            snapshot(R"("modules": [{"handle": 123456789012345678901234567890, "file": "A"}])"),
            "modules[0].handle", "expected an integer from 1 to 65535");
        row("number overflow", snapshot(R"("modules": [{"handle": 1e400, "file": "A"}])"),
            "modules[0].handle", "invalid JSON");
        {
            // A number of two million digits is repeated cut, as a text is.
            const std::string digits = "1" + std::string(2'000'000, '0');
            // The number is a 1 followed by two million zeros, far beyond a double. The parser's
            // message quotes the number, so without a cut the error would be as long as the input;
            // the row expects the start of the digits and then "[...]".
            const std::string longNumber = R"("modules": [{"handle": )" + digits + "}]";
            row("a number too long for any type", snapshot(longNumber.c_str()), "modules[0].handle",
                "invalid JSON: number overflow parsing '1000000000000000000000000000000000000000"
                "000000000000000000000000[...]'");
            // The value is 0.1 times ten to the 99999th, so it overflows by its exponent, while
            // the two million digits after the point make the text long. The integer and the
            // fraction are both covered, as a number may take either form.
            const std::string longFloat = R"("modules": [{"handle": 0.)" + digits + "e99999}]";
            row("a fraction too long for any type", snapshot(longFloat.c_str()),
                "modules[0].handle", "invalid JSON: number overflow parsing '0.1000000000");
        }
        // The path is that of the second use, where the fault is noticed, and the message names
        // the first. The icons, classes and windows follow the same pattern.
        row("module handle twice",
            snapshot(R"("modules": [{"handle": 8, "file": "A"}, {"handle": 8, "file": "B"}])"),
            "modules[1].handle", "handle 8 is already used by modules[0]");
        row("module without file", snapshot(R"("modules": [{"handle": 8}])"), "modules[0].file",
            "required key is missing");
        row("module with unknown key",
            snapshot(R"("modules": [{"handle": 8, "file": "A", "path": "B"}])"), "modules[0].path",
            "unknown key");
        row("module not an object", snapshot(R"("modules": [8])"), "modules[0]",
            "expected an object, found 8");

        // texts
        row("character outside the code page",
            snapshot(R"("modules": [{"handle": 8, "file": "C:\\\u4e2d.EXE"}])"), "modules[0].file",
            "U+4E2D is not a Windows-1252 character");
        // The two escapes are halves of one character: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
        // The message must name that character and not either half.
        row("character outside the BMP",
            snapshot(R"("modules": [{"handle": 8, "file": "\ud83d\ude00"}])"), "modules[0].file",
            "U+1F600 is not a Windows-1252 character");
        // In Windows-1252 the byte 0x80 is the euro sign, so U+0080 has no byte of its own. U+0081
        // is accepted in another test, because the code page assigns nothing to byte 0x81.
        row("C1 control that the code page has not",
            snapshot(R"("modules": [{"handle": 8, "file": "\u0080"}])"), "modules[0].file",
            "U+0080 is not a Windows-1252 character");
        row("NUL in a text", snapshot(R"("modules": [{"handle": 8, "file": "A\u0000B"}])"),
            "modules[0].file", "U+0000 cannot be part of a text");
        // An ordinary string literal is used here in place of a raw one, since the row needs the
        // real byte 0xFF in the file and not a backslash with letters after it.
        row("ill-formed UTF-8", snapshot("\"modules\": [{\"handle\": 8, \"file\": \"\xff\"}]"),
            "modules[0].file", "invalid JSON");
        row("file as number", snapshot(R"("modules": [{"handle": 8, "file": 8}])"),
            "modules[0].file", "expected a text, found 8");

        // icons
        row("not base64", snapshot(R"("icons": [{"handle": 4, "png": "!!!"}])"), "icons[0].png",
            "not base64");
        // The text is valid base64, so it passes the step that fails in the row before. What is
        // refused is the decoded bytes, which do not begin as a PNG does.
        row("base64 of no PNG", snapshot(R"("icons": [{"handle": 4, "png": "aGVsbG8="}])"),
            "icons[0].png", "not a PNG image");
        row("empty PNG", snapshot(R"("icons": [{"handle": 4, "png": ""}])"), "icons[0].png",
            "not a PNG image");
        // The bytes begin with a correct PNG signature, so they get past the test for "not a PNG
        // image" and fail only when the picture is decoded.
        row("broken PNG", snapshot(R"("icons": [{"handle": 4, "png": "%BROKEN%"}])"),
            "icons[0].png", "the PNG image cannot be decoded");
        // The picture has only 300 pixels, far fewer than 256 * 256 = 65,536. It is refused
        // because the bound holds for each side and not for the area.
        row("icon too large", snapshot(R"("icons": [{"handle": 4, "png": "%WIDE%"}])"),
            "icons[0].png", "an image of 300 x 1 pixels, larger than 256 x 256");
        row("png as number", snapshot(R"("icons": [{"handle": 4, "png": 4}])"), "icons[0].png",
            "expected a text in base64, found 4");
        row("icon handle twice",
            snapshot(R"("icons": [{"handle": 4, "png": "%PNG%"}, {"handle": 4, "png": "%PNG%"}])"),
            "icons[1].handle", "handle 4 is already used by icons[0]");

        // classes
        row("class without name", snapshot(R"("classes": [{"style": 3}])"), "classes[0].name",
            "required key is missing");
        row("empty class name", snapshot(R"("classes": [{"name": ""}])"), "classes[0].name",
            "a class name cannot be empty");
        row("style out of range", snapshot(R"("classes": [{"name": "A", "style": 65536}])"),
            "classes[0].style", "expected an integer from 0 to 65535, found 65536");
        row("style as boolean", snapshot(R"("classes": [{"name": "A", "style": true}])"),
            "classes[0].style", "expected an integer from 0 to 65535, found true");
        row("negative clsExtra", snapshot(R"("classes": [{"name": "A", "clsExtra": -1}])"),
            "classes[0].clsExtra", "expected an integer from 0 to 65535, found -1");
        row("module null", snapshot(R"("classes": [{"name": "A", "module": null}])"),
            "classes[0].module", "expected an integer from 0 to 65535, found null");
        // Positions in hex texts count from 1: in "414g" the fourth character is at fault. The
        // length is even, so the fault cannot be mistaken for an odd number of digits.
        row("bad hex digit",
            snapshot(R"("classes": [{"name": "A", "clsExtra": 4, "clsExtraBytes": "414g"}])"),
            "classes[0].clsExtraBytes", "character 4 is not a hex digit");
        row("odd number of hex digits",
            snapshot(R"("classes": [{"name": "A", "clsExtra": 4, "clsExtraBytes": "414"}])"),
            "classes[0].clsExtraBytes", "odd number of hex digits");
        // The text has six characters, an even number, so it is the space in third place that is
        // reported. Bytes may not be set apart by spaces.
        row("hex with spaces",
            snapshot(R"("classes": [{"name": "A", "clsExtra": 4, "clsExtraBytes": "41 42 "}])"),
            "classes[0].clsExtraBytes", "character 3 is not a hex digit");
        // Six digits are three bytes, and the class reserves two. The bytes may be fewer than the
        // reserved count but not more.
        row("more class bytes than reserved",
            snapshot(R"("classes": [{"name": "A", "clsExtra": 2, "clsExtraBytes": "414243"}])"),
            "classes[0].clsExtraBytes", "3 bytes, more than clsExtra (2)");
        // A missing `clsExtra` counts as 0, so even one byte is too many. The message also has to
        // say "1 byte" in the singular.
        row("class bytes without a count",
            snapshot(R"("classes": [{"name": "A", "clsExtraBytes": "41"}])"),
            "classes[0].clsExtraBytes", "1 byte, more than clsExtra (0)");
        row("class name twice in another case",
            snapshot(R"("classes": [{"name": "Button"}, {"name": "Edit"}, {"name": "BUTTON"}])"),
            "classes[2].name", R"(class "BUTTON" is already defined by classes[0])");
        row("class with unknown key", snapshot(R"("classes": [{"name": "A", "hIcon": 4}])"),
            "classes[0].hIcon", "unknown key");

        // windows
        const char* classes = R"("classes": [{"name": "Button", "wndExtra": 2}], )";
        // Puts the given JSON value for "windows" after a class that reserves 2 window extra
        // bytes. Rows can therefore refer to "Button" without defining it, and three bytes are one
        // too many for it.
        const auto withWindows = [&](const char* windows) {
            return snapshot((std::string(classes) + R"("windows": )" + windows).c_str());
        };
        // The name lacks one letter of "Button". Two faultless windows stand before the parent, so
        // the path shows that indexes count from 0 and start anew in each list of children.
        row("unknown class in a child",
            withWindows(R"([{"handle": 10, "class": "Button"}, {"handle": 12, "class": "Button"},
                            {"handle": 14, "class": "Button", "children": [
                                {"handle": 16, "class": "Buton"}]}])"),
            "windows[2].children[0].class", R"(no class named "Buton")");
        row("window without handle", withWindows(R"([{"class": "Button"}])"), "windows[0].handle",
            "required key is missing");
        row("window without class", withWindows(R"([{"handle": 10}])"), "windows[0].class",
            "required key is missing");
        // Handles are unique over the whole tree and not just among siblings. Here the second use
        // is a child of another top-level window.
        row("window handle twice at different levels",
            withWindows(R"([{"handle": 10, "class": "Button"},
                            {"handle": 12, "class": "Button", "children": [
                                {"handle": 10, "class": "Button"}]}])"),
            "windows[1].children[0].handle", "handle 10 is already used by windows[0]");
        row("title as number", withWindows(R"([{"handle": 10, "class": "Button", "title": 5}])"),
            "windows[0].title", "expected a text, found 5");
        row("more window bytes than the class reserves",
            withWindows(R"([{"handle": 10, "class": "Button", "wndExtraBytes": "414243"}])"),
            "windows[0].wndExtraBytes", "3 bytes, more than the class's wndExtra (2)");
        row("children not an array",
            withWindows(R"([{"handle": 10, "class": "Button", "children": "none"}])"),
            "windows[0].children", "expected an array, found a text");
        row("window not an object", withWindows(R"([{"handle": 10, "class": "Button"}, 7])"),
            "windows[1]", "expected an object, found 7");
        row("window with unknown key",
            withWindows(R"([{"handle": 10, "class": "Button", "parent": 0}])"), "windows[0].parent",
            "unknown key");
        row("key twice in a window",
            withWindows(R"([{"handle": 10, "handle": 12, "class": "Button"}])"),
            "windows[0].handle", "key given twice");
        row("syntax error in a title",
            withWindows(R"([{"handle": 10, "class": "Button", "title": tru}])"), "windows[0].title",
            "invalid JSON");
        // The first window is complete when the parser meets the next brace, so the error belongs
        // to the element that was about to begin. The trailing comma further down gives windows[1]
        // for the same reason.
        row("missing comma between windows",
            withWindows(R"([{"handle": 10, "class": "Button"} {"handle": 12}])"), "windows[1]",
            "invalid JSON");
        row("window as an array", withWindows(R"([{"handle": 10, "class": "Button"}, [10]])"),
            "windows[1]", "expected an object, found an array");
        // The file gives "zorder" before "alpha", but "alpha" is reported. Unknown keys are taken
        // in sorted order, so a reading that meets keys in file order must not simply stop at the
        // first.
        row("first unknown key in key order",
            withWindows(R"([{"handle": 10, "zorder": 1, "class": "Button", "alpha": 2}])"),
            "windows[0].alpha", "unknown key");
        // The key "extra" is unknown and would be refused itself, but a key given twice within its
        // value takes precedence. The value of an unknown key therefore has to be gone through and
        // cannot be skipped.
        row("key twice inside an unknown key's value",
            withWindows(R"([{"handle": 10, "class": "Button", "extra": {"a": 1, "a": 2}}])"),
            "windows[0].extra.a", "key given twice");
        // Two texts stand side by side with no comma. The error is found after the title has been
        // read, yet the path must still point at the title of the second child.
        row("syntax error deep in a child's title",
            withWindows(R"([{"handle": 10, "class": "Button", "children": [
                                {"handle": 12, "class": "Button"},
                                {"handle": 14, "class": "Button", "title": "x" "y"}]}])"),
            "windows[0].children[1].title", "invalid JSON");
        // The first use is a nested window, so the message must give its full path. A handle alone
        // would not tell the reader which window to look at.
        row("handle first used by a child",
            withWindows(R"([{"handle": 10, "class": "Button", "children": [
                                {"handle": 11, "class": "Button"}, {"handle": 12, "class": "Button"}]},
                            {"handle": 12, "class": "Button"}])"),
            "windows[1].handle", "handle 12 is already used by windows[0].children[1]");
        row("class of a window as a number", withWindows(R"([{"handle": 10, "class": 4}])"),
            "windows[0].class", "expected a text, found 4");
        row("unknown class that is not ASCII",
            withWindows(R"([{"handle": 10, "class": "Boutön"}])"), "windows[0].class",
            "no class named \"Bout\u00f6n\"");
        // The added closing brace falls inside the open "classes" array and makes a syntax error.
        // It is reported in place of the unknown class "Nowhere", although that window comes
        // earlier, so a fault in the windows has to wait until the rest of the text is known to
        // parse.
        row("syntax error after the windows, which are read first",
            snapshot(R"("windows": [{"handle": 10, "class": "Nowhere"}], "classes": [)"),
            "classes[0]", "invalid JSON");

        // texts from the file, repeated in a message: escaped as the listing escapes them,
        // and cut when long
        row("terminal title sequence in a key", snapshot("\"\\u001b]0;title\\u0007\": 1"),
            "\\x1B]0;title\\x07", "unknown key");
        row("newline in a key", snapshot(R"("modules": [{"handle": 8, "file": "A", "a\nb": 1}])"),
            "modules[0].a\\nb", "unknown key");
        // The first 64 characters are kept and marked as cut. The path of an error is thus bounded
        // however long a key the file contains.
        row("long key", snapshot(("\"" + repeat("k", 5000) + "\": 1").c_str()),
            (repeat("k", 64) + "[...]").c_str(), "unknown key");
        // The limit is counted in bytes: 63 letters and the two bytes of U+00E9 make 65, so a cut
        // at 64 would leave half a character. The cut goes back to 63, and the message remains
        // valid UTF-8.
        row("long key cut after a whole character",
            snapshot(("\"" + repeat("k", 63) + "\u00e9" + repeat("k", 10) + "\": 1").c_str()),
            (repeat("k", 63) + "[...]").c_str(), "unknown key");
        // The value holds an escape character and a quotation mark. Both must come out escaped,
        // the first so that no terminal obeys it, the second so that it does not look like the end
        // of the quoted text.
        row("control character in the format", "{\"format\": \"\\u001b[2J\\\"\", \"version\": 1}",
            "format", "expected \"quarrow-snapshot\", found \"\\x1B[2J\\\"\"");
        row("long format", ("{\"format\": \"" + repeat("f", 100) + "\", \"version\": 1}").c_str(),
            "format",
            ("expected \"quarrow-snapshot\", found \"" + repeat("f", 64) + "[...]\"").c_str());
        // When the value has the wrong type, the message shows it as compact JSON. Only its
        // beginning is compared here; that a large value is cut short is seen from the length
        // limit in the test itself.
        row("format as a large object",
            ("{\"format\": {\"a\": \"" + repeat("x", 1000) + "\"}, \"version\": 1}").c_str(),
            "format", "expected \"quarrow-snapshot\", found {\"a\":\"xxxxx");
        row("class of a window with control characters",
            withWindows(R"([{"handle": 10, "class": "\u0007Bell\r"}])"), "windows[0].class",
            R"(no class named "\x07Bell\r")");
        // The names differ only in the case of their letters, and the tab between them takes part
        // in the match. The message shows the tab as an escape, so it still fits on one line.
        row("class name twice with control characters",
            snapshot(R"("classes": [{"name": "A\tB"}, {"name": "a\tb"}])"), "classes[1].name",
            R"(class "a\tb" is already defined by classes[0])");
        // A key that is not valid UTF-8 cannot be shown in a path, so the path ends at the element
        // that holds it.
        row("ill-formed UTF-8 in a key", snapshot("\"modules\": [{\"\xff\xfe\": 1}]"), "modules[0]",
            "invalid JSON");
        // The closing brace added by `snapshot` falls inside the open text and is just one more of
        // its characters. The file then ends with no closing quote.
        row("file broken off in a long text",
            snapshot(("\"modules\": [{\"handle\": 8, \"file\": \"" + repeat("a", 3000)).c_str()),
            "modules[0].file", "invalid JSON");
        // The last character is the brace that `snapshot` adds; once it is taken off, the bytes
        // end within the key. An unfinished key is not part of the path. In the row that breaks
        // off in a value the key is complete, so there the path includes "file".
        row("file broken off in a key", snapshot("\"modules\": [{\"handle\": 8, \"fi").chopped(1),
            "modules[0]", "invalid JSON");
        row("file broken off after a comma", snapshot("\"windows\": [{\"handle\": 8,").chopped(1),
            "windows[0]", "invalid JSON");
        row("file broken off in a value",
            snapshot("\"modules\": [{\"handle\": 8, \"file\": 80").chopped(1), "modules[0].file",
            "invalid JSON");

        // JSON that only a careful parser words: the fast reading must hand it over
        row("lone surrogate half in a title",
            withWindows(R"([{"handle": 10, "class": "Button", "title": "a\udc00"}])"),
            "windows[0].title", "invalid JSON");
        row("high surrogate half without its pair",
            withWindows(R"([{"handle": 10, "class": "Button", "title": "\ud800x"}])"),
            "windows[0].title", "invalid JSON");
        // In this ordinary literal `\t` is a real tab byte. JSON allows control characters in a
        // text only as escapes, so this is a syntax error, whereas the escaped tab in a class name
        // above was accepted as a character.
        row("raw control character in a text",
            withWindows("[{\"handle\": 10, \"class\": \"But\tton\"}]"), "windows[0].class",
            "invalid JSON");
        // In JSON a number may not begin with 0 and go on with digits. The parser must refuse it
        // and read neither 10 nor an octal 8.
        row("leading zero", withWindows(R"([{"handle": 010, "class": "Button"}])"),
            "windows[0].handle", "invalid JSON");
        row("trailing comma in the windows", withWindows(R"([{"handle": 10, "class": "Button"},])"),
            "windows[1]", "invalid JSON");
        row("a second document after the first", snapshot("") + " " + snapshot(""), "",
            "invalid JSON");
        // An integer too large for 64 bits is kept as a double, which holds about 17 significant
        // digits. That is why the message shows a rounded number with an exponent and not the
        // digits of the file.
        row("window handle beyond 64 bits",
            withWindows(R"([{"handle": 123456789012345678901234567890, "class": "Button"}])"),
            "windows[0].handle",
            "expected an integer from 1 to 65535, found 1.2345678901234568e+29");
        row("negative window handle beyond 64 bits",
            withWindows(R"([{"handle": -123456789012345678901234567890, "class": "Button"}])"),
            "windows[0].handle",
            "expected an integer from 1 to 65535, found -1.2345678901234568e+29");
        // The value is 15, well within the range, but a number written with a fraction or an
        // exponent is not an integer to the reader. It is shown as 15.0 so that the message does
        // not appear to refuse a valid 15.
        row("window handle as a fraction", withWindows(R"([{"handle": 1.5e1, "class": "Button"}])"),
            "windows[0].handle", "expected an integer from 1 to 65535, found 15.0");
        row("window handle true", withWindows(R"([{"handle": true, "class": "Button"}])"),
            "windows[0].handle", "expected an integer from 1 to 65535, found true");
        // A number or a boolean is repeated by its value, but an object or array is named only by
        // its kind. Its contents could be of any length.
        row("window handle an object",
            withWindows(R"([{"handle": {"a": [1]}, "class": "Button"}])"), "windows[0].handle",
            "expected an integer from 1 to 65535, found an object");
        row("window that is null", withWindows(R"([null])"), "windows[0]",
            "expected an object, found null");
        row("extra bytes of a window as an array",
            withWindows(R"([{"handle": 10, "class": "Button", "wndExtraBytes": ["41"]}])"),
            "windows[0].wndExtraBytes", "expected a text of hex digits, found an array");
        row("bad hex digit in a window",
            withWindows(R"([{"handle": 10, "class": "Button", "wndExtraBytes": "4x"}])"),
            "windows[0].wndExtraBytes", "character 2 is not a hex digit");
        row("escaped key given twice in a window",
            withWindows(R"([{"handle": 10, "class": "Button", "h\u0061ndle": 12}])"),
            "windows[0].handle", "key given twice");
        row("key twice in a module", snapshot(R"("modules": [{"handle": 8, "handle": 8}])"),
            "modules[0].handle", "key given twice");

        // the native facts of version 3
        row("version 3 without a code page", R"({"format": "quarrow-snapshot", "version": 3})",
            "codePage", "required key is missing");
        row("native facts in version 2", snapshot2("utf-8", R"("nativeFacts": [])"), "nativeFacts",
            "unknown key");
        // Sets the given value for "nativeFacts" beside one class and the windows 1 and 2. Two
        // windows let a row test what carries over from one window's facts to the next. The
        // version is 3 unless a row asks for 4.
        const auto withFacts = [](const char* facts, int version = 3) {
            return snapshot3(
                (R"("classes": [{"name": "C"}], "windows": [{"handle": 1, "class": "C"},
                    {"handle": 2, "class": "C"}], "nativeFacts": )" +
                 std::string(facts))
                    .c_str(),
                version);
        };
        row("facts not an array", withFacts("{}"), "nativeFacts",
            "expected an array, found an object");
        row("facts of no window", withFacts(R"([{"window": 9, "id": "0x9", "facts": []}])"),
            "nativeFacts[0].window", "no window has handle 9");
        row("facts of a window twice", withFacts(R"([{"window": 1, "id": "0x1", "facts": []},
                          {"window": 1, "id": "0x1", "facts": []}])"),
            "nativeFacts[1].window", "the facts of window 1 are already given by nativeFacts[0]");
        row("facts without an id", withFacts(R"([{"window": 1, "facts": []}])"),
            "nativeFacts[0].id", "required key is missing");
        row("an empty id", withFacts(R"([{"window": 1, "id": "", "facts": []}])"),
            "nativeFacts[0].id", "the native id is empty");
        row("an unknown key in facts",
            withFacts(R"([{"window": 1, "id": "0x1", "facts": [], "screen": 0}])"),
            "nativeFacts[0].screen", "unknown key");
        row("an unknown group", withFacts(R"([{"window": 1, "id": "0x1", "facts": [
                {"group": "colours", "key": "k", "label": "K", "value": "v"}]}])"),
            "nativeFacts[0].facts[0].group",
            R"(expected "general", "styles", "links", "class", "process" or "properties", found "colours")");
        // When both are present, the path points at "missing", the key that should not be there.
        // When neither is, as in the next row, there is no key to point at and the path is that of
        // the fact.
        row("a fact with a value and a missing", withFacts(R"([{"window": 1, "id": "0x1", "facts": [
                {"group": "general", "key": "k", "label": "K", "value": "v", "missing": "m"}]}])"),
            "nativeFacts[0].facts[0].missing",
            R"(a fact has either a "value" or a "missing", not both or neither)");
        row("a fact with neither", withFacts(R"([{"window": 1, "id": "0x1", "facts": [
                {"group": "general", "key": "k", "label": "K"}]}])"),
            "nativeFacts[0].facts[0]",
            R"(a fact has either a "value" or a "missing", not both or neither)");
        row("a fact missing for no reason", withFacts(R"([{"window": 1, "id": "0x1", "facts": [
                {"group": "general", "key": "k", "label": "K", "missing": ""}]}])"),
            "nativeFacts[0].facts[0].missing", "says nothing of why there is no value");
        // The number is 2^63, one more than the largest signed 64-bit integer. It must be refused
        // and not wrap round to a negative number.
        row("a number past 64 bits", withFacts(R"([{"window": 1, "id": "0x1", "facts": [
                {"group": "general", "key": "k", "label": "K", "value": "v",
                 "number": 9223372036854775808}]}])"),
            "nativeFacts[0].facts[0].number",
            "expected a 64-bit signed integer, found 9223372036854775808");
        // A link holds the native id of the window it leads to, and native ids are texts. The
        // number 2 is refused even though it is the handle of a window in this file.
        row("a link that is no text", withFacts(R"([{"window": 1, "id": "0x1", "facts": [
                {"group": "links", "key": "parent", "label": "Parent", "value": "0x2",
                 "link": 2}]}])"),
            "nativeFacts[0].facts[0].link", "expected a text, found 2");
        row("U+0000 in a fact", withFacts(R"([{"window": 1, "id": "0x1", "facts": [
                {"group": "general", "key": "k", "label": "K", "value": "a\u0000b"}]}])"),
            "nativeFacts[0].facts[0].value", "U+0000 cannot be part of a text");
        // version 4 leaves out what the facts before it say, and no more
        row("version 3 leaves out no label", withFacts(R"([{"window": 1, "id": "0x1", "facts": [
                {"group": "general", "key": "k", "label": "K", "value": "v"},
                {"group": "general", "key": "k", "value": "w"}]}])"),
            "nativeFacts[0].facts[1].label", "required key is missing");
        // A left-out group is taken from the fact before it within the same window. The first fact
        // of window 2 has none before it, and the group of window 1 must not carry over.
        row("a first fact without a group",
            withFacts(R"([{"window": 1, "id": "0x1", "facts": [
                {"group": "general", "key": "k", "label": "K", "value": "v"}]},
                {"window": 2, "id": "0x2", "facts": [{"key": "k", "value": "w"}]}])",
                      4),
            "nativeFacts[1].facts[0].group", "required key is missing");
        // A left-out group is fine here, as the fact before it gives one. The label goes by the
        // key, and "j" has not occurred yet, so there is nothing to take it from.
        row("a label no fact before gives",
            withFacts(R"([{"window": 1, "id": "0x1", "facts": [
                {"group": "general", "key": "k", "label": "K", "value": "v"},
                {"key": "j", "value": "w"}]}])",
                      4),
            "nativeFacts[0].facts[1].label",
            R"(required key is missing (no fact before it has the key "j"))");
        // In version 4 a number alone is enough, since the value can be made from it. This fact
        // lacks the number too, so it is refused, and the message mentions the third possibility
        // that version 3 does not have.
        row("a fact of neither in version 4",
            withFacts(R"([{"window": 1, "id": "0x1", "facts": [
                {"group": "general", "key": "k", "label": "K"}]}])",
                      4),
            "nativeFacts[0].facts[0]",
            R"(a fact has either a "value" or a "missing" (or only a "number"), not both)");
    }

    // A recording keeps each window's native facts whole, in UTF-8 whatever the code page
    // of the other texts; the writer writes version 4 only for a desktop that has them, and
    // still reads the version 3 of earlier recordings.
    void nativeFactsAreReadAndWrittenBack() {
        // The indexes below follow the order of facts in the fixture, so adding or moving a fact
        // there means changing them here.
        const Desktop desktop = readSnapshotFile(dataPath("recorded.json"));
        QCOMPARE(desktop.nativeFacts.size(), 2u);
        const RecordedFacts& xterm = desktop.nativeFacts[0];
        QCOMPARE(xterm.window, 1);
        QCOMPARE(xterm.nativeId, std::string("0x800017"));
        QCOMPARE(xterm.facts.size(), 8u);
        // The number is the native id in decimal: 0x800017 = 8388608 + 23 = 8388631.
        QCOMPARE(xterm.facts[0].number, std::optional<std::int64_t>(8388631));
        QVERIFY(xterm.facts[4].group == FactGroup::Links);
        QCOMPARE(xterm.facts[4].link, std::string("0x80001c"));
        QCOMPARE(xterm.facts[6].missing, std::string("not set"));
        QVERIFY(!xterm.facts[6].hasValue());
        QCOMPARE(xterm.facts[7].value, std::string("\"xterm\", \"XTerm\""));

        // This desktop has no native facts and is in Windows-1252, so it is first written as
        // version 1. The one fact added below is all that changes between the two writings, which
        // shows that the facts alone raise the version.
        Desktop narrow = readSnapshotFile(dataPath("small.json"));
        QVERIFY(writeSnapshot(narrow).find("\"version\": 1,") != std::string::npos);
        // Handle 100 has to belong to a window of the fixture, or reading the result would refuse
        // the facts. The value holds U+00E9 as two UTF-8 bytes although the desktop is in
        // Windows-1252, where it would be the single byte 0xE9.
        narrow.nativeFacts.push_back(
            {100, "0x64", {Fact{FactGroup::General, "title", "Title", "Caf\xc3\xa9", {}, {}, {}}}});
        const std::string written = writeSnapshot(narrow);
        QVERIFY(written.find("\"version\": 4,") != std::string::npos);
        // The higher version must not change how the other texts are read. The file goes on naming
        // Windows-1252, and the facts come back as UTF-8 all the same.
        QVERIFY(written.find("\"codePage\": \"windows-1252\"") != std::string::npos);
        const Desktop again = parseSnapshot(written, "again.json");
        QVERIFY(again == narrow);
        QCOMPARE(again.nativeFacts[0].facts[0].value, std::string("Caf\xc3\xa9"));
    }
    void malformedSnapshotsNameWhatIsWrong() {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        QFETCH(QString, what);
        // The default reading is taken first and everything else is compared with it, so each row
        // tests three ways into the reader: the fast one, the careful one and the check before
        // writing.
        const Rejection refused = rejection(json);
        QCOMPARE(QString::fromStdString(refused.path), path);
        // The fast reading hands what it doubts to the careful one: the same words either way.
        const Rejection carefully = rejection(json, JsonReading::Careful);
        QCOMPARE(refused.path, carefully.path);
        QCOMPARE(refused.message, carefully.message);
        // The check before a recording is written refuses what reading it would.
        const Rejection checked = checkRejection(json);
        QCOMPARE(checked.path, refused.path);
        QCOMPARE(checked.message, refused.message);
        // A fault of the whole file has no path, and then its separator must be absent too:
        // "test.json: invalid JSON", without a second colon and space.
        const std::string prefix =
            "test.json: " + (path.isEmpty() ? "" : path.toStdString() + ": ");
        QVERIFY2(refused.message.starts_with(prefix + what.toStdString()), refused.message.c_str());
        // A message is one line of valid UTF-8 that a terminal prints as it stands.
        const QByteArray message = QByteArray::fromStdString(refused.message);
        // Decoding puts U+FFFD in the place of ill-formed bytes, so encoding the result again
        // gives the same bytes only if the message was valid UTF-8 from the start.
        QCOMPARE(QString::fromUtf8(message).toUtf8(), message);
        // Where `char` is signed, the bytes of a character outside ASCII are negative and would
        // count as less than 0x20. The cast keeps them out; 0x7F is the one control character
        // above the printable range of ASCII.
        QVERIFY2(
            std::none_of(message.begin(), message.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
            message.constData());
        // The limit is in bytes. Rows with a key of 5,000 letters or a number of two million
        // digits pass only because the quoted parts are cut.
        QVERIFY2(message.size() < 400, message.constData());
    }

    void errorNamesTheFileItCameFrom() {
        // The fixture's name is kept in a variable because it is needed three times: to read the
        // file, as the beginning of the full message and as the answer of `error.file()`.
        const std::string path = dataPath("unknown_class.json");
        try {
            readSnapshotFile(path);
            // QFAIL records the failure and leaves the test, so this line is reached only when the
            // file was accepted. Without it such a reading would pass, as no comparison would run.
            QFAIL("accepted");
        } catch (const SnapshotError& error) {
            QCOMPARE(std::string(error.what()),
                     path + R"(: windows[2].children[0].class: no class named "Buton")");
            QCOMPARE(error.file(), path);
        }
    }

    void unreadableFilesAreNamed_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("what");
        // The expected text stops at the opening bracket. The reason that follows is left out of
        // the comparison.
        QTest::newRow("missing") << QString::fromStdString(dataPath("no-such-file.json"))
                                 << "cannot be read (";
        QTest::newRow("directory")
            << QString(QUARROW_TEST_DATA) << "cannot be read (it is a directory)";
        // The device delivers zero bytes without end and reports no size that would warn of it.
        // The limit therefore has to be applied to the bytes as they are read; a test of the size
        // beforehand would let this run on.
        QTest::newRow("endless device") << "/dev/zero"
                                        << "the file is larger than 64 MiB";
    }
    void unreadableFilesAreNamed() {
        QFETCH(QString, path);
        QFETCH(QString, what);
        try {
            readSnapshotFile(path.toStdString());
            QFAIL("accepted");
        } catch (const SnapshotError& error) {
            QVERIFY2(std::string(error.what())
                         .starts_with(path.toStdString() + ": " + what.toStdString()),
                     error.what());
        }
    }

    void optionalKeysTakeTheirDefaults() {
        const Desktop desktop = parseSnapshot(
            snapshot(
                R"("classes": [{"name": "Plain"}], "windows": [{"handle": 5, "class": "plain"}])")
                .toStdString(),
            "test.json");
        QVERIFY(desktop.modules.empty() && desktop.icons.empty());
        const WindowClass& plain = desktop.classes.at(0);
        // The sum stands for five comparisons. None of these values can be negative, as the reader
        // accepts 0 to 65535, so the sum is 0 only if each of them is.
        QCOMPARE(plain.module + plain.icon + plain.style + plain.clsExtra + plain.wndExtra, 0);
        QVERIFY(plain.clsExtraBytes.empty());
        const Window& window = desktop.windows.at(0);
        QCOMPARE(window.className, std::string("plain")); // as the file names it
        QVERIFY(window.title.empty() && window.wndExtraBytes.empty() && window.children.empty());
        // A file with nothing but its format and version is valid and equals a desktop made by
        // default, so the defaults of the reader and of the type have to agree.
        QVERIFY(parseSnapshot(snapshot("").toStdString(), "test.json") == Desktop{});
    }

    void windowsMayComeBeforeTheirClasses() {
        // The class of a window can be looked up only once all classes are known, so with this
        // order of keys the reader has to put the lookup off. Three spellings of the name, one of
        // them in a child, must all find the class.
        const Desktop desktop = parseSnapshot(
            snapshot(R"("windows": [{"handle": 5, "class": "late", "title": "Caf\u00e9",
                                      "children": [{"handle": 6, "class": "Late"}]},
                                     {"handle": 7, "class": "LATE"}],
                        "classes": [{"name": "Late", "wndExtra": 2}])")
                .toStdString(),
            "test.json");
        QCOMPARE(desktop.windows.size(), std::size_t{2});
        // The character U+00E9 takes two bytes in UTF-8 but is the single byte 0xE9 here, since a
        // version-1 desktop holds its texts in Windows-1252.
        QCOMPARE(desktop.windows.at(0).title, std::string("Caf\xE9"));
        QCOMPARE(desktop.windows.at(0).children.at(0).handle, HWND{6});
        QCOMPARE(desktop.windows.at(1).className, std::string("LATE"));
    }

    void negativeZeroIsZeroNotOutOfRange() {
        // JSON allows -0. A reader that refuses whatever has a minus sign, or treats it as a
        // fraction, would fail here. The value is plain 0, so it is accepted where the range
        // begins at 0.
        const Desktop desktop = parseSnapshot(
            snapshot(R"("classes": [{"name": "A", "style": -0, "clsExtra": -0, "module": -0}])")
                .toStdString(),
            "test.json");
        QCOMPARE(desktop.classes.at(0).style + desktop.classes.at(0).clsExtra, 0);
        // A handle begins at 1, so here the zero is refused for its value. The message says 0 and
        // not -0, in the same words as for a plain zero.
        const Rejection refused =
            rejection(snapshot(R"("modules": [{"handle": -0, "file": "A"}])"));
        QCOMPARE(refused.path, std::string("modules[0].handle"));
        QVERIFY2(refused.message.ends_with("expected an integer from 1 to 65535, found 0"),
                 refused.message.c_str());
    }

    void textsBecomeWindows1252() {
        const Desktop desktop = parseSnapshot(
            snapshot(R"("modules": [{"handle": 2, "file": "Caf\u00e9 \u2013 \u20ac \u0081"}])")
                .toStdString(),
            "test.json");
        // U+2013 and U+20AC move to the bytes 0x96 and 0x80, where Windows-1252 has them. U+00E9
        // keeps its number, and so does U+0081, because the code page leaves that byte unassigned.
        QCOMPARE(desktop.modules.at(0).file, std::string("Caf\xE9 \x96 \x80 \x81"));
        const std::string written = writeSnapshot(desktop);
        // Writing reverses the conversion: the file holds the characters themselves in UTF-8, not
        // the bytes of the code page and not escapes.
        QVERIFY(written.find("Caf\u00e9 \u2013 \u20ac \u0081") != std::string::npos);
        QVERIFY(parseSnapshot(written, "again.json") == desktop);
    }

    // A version-2 UTF-8 file keeps every text as it is, finds classes without regard to
    // case in any script, and is written back as version 2.
    void utf8TextsAreKeptAndWrittenBackAsVersion2() {
        const Desktop desktop = readSnapshotFile(dataPath("utf8.json"));
        QCOMPARE(desktop.codePage, CodePage::Utf8);
        // Both pictures lie outside the basic plane and take four bytes each in UTF-8. They must
        // come through whole, not as two surrogate halves.
        QCOMPARE(desktop.windows.at(1).title, std::string("Party \U0001F389\U0001F99C time"));
        QCOMPARE(desktop.modules.at(0).file, std::string("C:\\Πρόγραμμα\\記事本.exe"));
        const std::string written = writeSnapshot(desktop);
        // This pins the order of the first three keys and the two-space indentation as well as the
        // version, so a change in the writer's layout shows up here.
        QVERIFY(written.starts_with("{\n  \"format\": \"quarrow-snapshot\",\n  \"version\": 2,\n"
                                    "  \"codePage\": \"utf-8\",\n"));
        QVERIFY(written.find("日本語のテキスト") != std::string::npos);
        const Desktop again = parseSnapshot(written, "again.json");
        QVERIFY(again == desktop);
        QCOMPARE(writeSnapshot(again), written);
    }
    // Windows of one class name but different classes: each answers its own class's words,
    // and the file is written back as it was, version 2 in Windows-1252.
    void windowsOfASharedClassNameHaveTheClassTheirIndexNames() {
        // The indexes run across the spellings on purpose. Window 1 says "Edit", which is exactly
        // the name of class 0, but its index names class 1, so a lookup by name alone would give
        // style 4 and not 8.
        const QByteArray file = snapshot2("windows-1252", R"("classes": [
              {"name": "Edit", "style": 4}, {"name": "EDIT", "style": 8}],
            "windows": [{"handle": 1, "class": "Edit", "classIndex": 1},
                        {"handle": 2, "class": "edit", "classIndex": 0}])");
        const Desktop desktop = parseSnapshot(file.toStdString(), "test.json");
        QCOMPARE(desktop.windows.at(0).classIndex, std::optional<std::size_t>(1));
        SimulatedDesktop simulated(desktop);
        QCOMPARE(simulated.classWord(1, GCW_STYLE), WORD{8});
        // The simulated desktop answers with the name of the class, "EDIT", and not with the
        // "Edit" that the window was given in the file.
        QCOMPARE(simulated.className(1), std::string("EDIT"));
        QCOMPARE(simulated.classWord(2, GCW_STYLE), WORD{4});
        const std::string written = writeSnapshot(desktop);
        // The key is absent from version 1, so finding it shows that the file was not lowered to
        // that version. Version 1 could not hold two classes of one name.
        QVERIFY(written.find("\"codePage\": \"windows-1252\"") != std::string::npos);
        QVERIFY(parseSnapshot(written, "again.json") == desktop);
    }

    // Version 2 may name Windows-1252 as well; without classes of one name the writer then
    // writes version 1.
    void aVersion2Windows1252FileIsWrittenAsVersion1() {
        const Desktop desktop = parseSnapshot(
            snapshot2("windows-1252", R"("modules": [{"handle": 2, "file": "Caf\u00e9"}])")
                .toStdString(),
            "test.json");
        QCOMPARE(desktop.codePage, CodePage::Windows1252);
        QCOMPARE(desktop.modules.at(0).file, std::string("Caf\xE9"));
        const std::string written = writeSnapshot(desktop);
        QVERIFY(written.find("\"version\": 1,") != std::string::npos);
        // Version 1 treats the code page as an unknown key. If the writer left it in, its own file
        // would be refused on the next reading.
        QVERIFY(written.find("codePage") == std::string::npos);
        QVERIFY(parseSnapshot(written, "again.json") == desktop);
    }

    void hexAndIconsAreDecoded() {
        // The hex text mixes upper and lower case, and both must be read. It also gives three
        // bytes where the class reserves six: fewer are allowed, and the expected vector shows
        // that they are kept as given, with no zeros added.
        const Desktop desktop = parseSnapshot(snapshot(R"("icons": [{"handle": 4, "png": "%PNG%"}],
                        "classes": [{"name": "A", "clsExtra": 6, "clsExtraBytes": "0aFF80"}])")
                                                  .toStdString(),
                                              "test.json");
        // The icon is decoded here from what the desktop holds. The size and one pixel are enough
        // to compare, since the picture is of a single colour.
        const QImage image = win16::imageOfPicture(decodedIcon(desktop.icons.at(0)));
        QCOMPARE(image.size(), QSize(32, 32));
        QCOMPARE(image.pixelColor(5, 5), QColor(Qt::darkCyan));
        QCOMPARE(desktop.classes.at(0).clsExtraBytes,
                 (std::vector<std::uint8_t>{0x0A, 0xFF, 0x80}));
    }

    void childrenNestUpToTheBound() {
        // The bound counts levels below the top, so a chain at the limit has one more window than
        // `kMaxChildLevels`. One level more must fail, and its path names the window that is too
        // deep, not the root of the chain.
        QCOMPARE(rejection(nestedWindows(kMaxChildLevels)).path, std::string("(accepted)"));
        const Rejection refused = rejection(nestedWindows(kMaxChildLevels + 1));
        QCOMPARE(refused.path, "windows[0]" + repeat(".children[0]", kMaxChildLevels + 1));
        QVERIFY2(refused.message.ends_with("windows nested deeper than 64 levels"),
                 refused.message.c_str());
    }

    void hostileNestingIsRefusedWithoutExhaustingTheStack_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");
        // The depth must be refused on the way down. Each open array adds one "[0]" to the path,
        // and at `kMaxJsonDepth` of them the next bracket is one level too many, so the other
        // 100,000 brackets are not reached.
        const QByteArray arrays = QByteArray(100000, '[') + QByteArray(100000, ']');
        QTest::newRow("100,000 arrays")
            << arrays << QString::fromStdString(repeat("[0]", kMaxJsonDepth));
        QByteArray objects;
        // These objects are not closed, so the text is a syntax error as well. The limit on depth
        // must be met first, which happens long before the end of the input.
        for (int i = 0; i < 100000; ++i) {
            objects += R"({"a":)";
        }
        QTest::newRow("100,000 objects unclosed")
            << objects << QString::fromStdString("a" + repeat(".a", kMaxJsonDepth - 1));
        // The outer object and the "windows" array count as levels too. The path therefore has the
        // key and `kMaxJsonDepth - 1` indexes, the same number of parts as in the other two rows,
        // which shows that the fast reading of windows keeps the same count.
        QTest::newRow("arrays inside the windows")
            << snapshot((R"("windows": )" + std::string(50000, '[')).c_str())
            << QString::fromStdString("windows" + repeat("[0]", kMaxJsonDepth - 1));
    }
    void hostileNestingIsRefusedWithoutExhaustingTheStack() {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        const Rejection refused = rejection(json);
        QCOMPARE(QString::fromStdString(refused.path), path);
        QCOMPARE(refused.message, rejection(json, JsonReading::Careful).message);
        QVERIFY2(refused.message.ends_with("nested deeper than " + std::to_string(kMaxJsonDepth) +
                                           " levels"),
                 refused.message.c_str());
    }

    void iconsBeyondThePixelBoundAreRefusedBeforeTheyAreDecoded() {
        // one-colour 256 x 256 pictures: about 1 KB each in the file, 256 KB decoded
        const std::string png = pngBase64(filledImage(kMaxIconSide, kMaxIconSide)).toStdString();
        // Each icon gets a handle of its own, since a repeated one would be refused before the
        // total of pixels matters. All share one picture, so the file stays small while the
        // decoded size grows.
        const auto withIcons = [&](int count) {
            std::string list;
            for (int handle = 1; handle <= count; ++handle) {
                list += (handle > 1 ? ", " : "") + std::string("{\"handle\": ") +
                        std::to_string(handle) + ", \"png\": \"" + png + "\"}";
            }
            return snapshot(("\"icons\": [" + list + "]").c_str());
        };
        constexpr auto kIconPixels = static_cast<std::size_t>(kMaxIconSide * kMaxIconSide);
        // A picture at the largest side has 256 * 256 = 65,536 pixels, and 16,777,216 / 65,536 =
        // 256 of them fit exactly. The 257th goes over the bound and has index 256, which is why
        // `kFitting` itself serves as the index in the path.
        constexpr auto kFitting = static_cast<int>(kMaxIconPixels / kIconPixels);
        QCOMPARE(rejection(withIcons(kFitting)).path, std::string("(accepted)"));
        const Rejection refused = rejection(withIcons(kFitting + 1));
        QCOMPARE(refused.path, "icons[" + std::to_string(kFitting) + "].png");
        QVERIFY2(refused.message.ends_with("the icons up to this one have more than 16777216 "
                                           "pixels in all"),
                 refused.message.c_str());
    }

    void oversizedInputIsRefusedBeforeParsing() {
        std::string huge = snapshot("").toStdString();
        // Spaces after the object are allowed in JSON, so the text remains valid and its size is
        // the only ground for refusing it. With one byte less it is exactly at the bound and must
        // be accepted, so the bound is inclusive.
        huge.resize(kMaxSnapshotBytes + 1, ' ');
        const Rejection refused = rejection(QByteArray::fromStdString(huge));
        QCOMPARE(refused.path, std::string());
        QCOMPARE(refused.message, std::string("test.json: the file is larger than 64 MiB"));
        huge.resize(kMaxSnapshotBytes);
        QCOMPARE(rejection(QByteArray::fromStdString(huge)).path, std::string("(accepted)"));
    }

    void fullDesktopFitsTheSizeBound() {
        // 65,535 windows, each with a title of 127 characters and window extra bytes.
        Desktop desktop;
        WindowClass windowClass;
        windowClass.name = "Crowded";
        windowClass.wndExtra = 8;
        desktop.classes.push_back(windowClass);
        // The counter is wider than a handle on purpose. One of 16 bits would go from 0xFFFF back
        // to 0, and the loop would not end.
        for (unsigned handle = 1; handle <= 0xFFFF; ++handle) {
            Window window;
            window.handle = static_cast<HWND>(handle);
            window.className = "Crowded";
            window.title = std::string(127, 'W');
            window.wndExtraBytes = {1, 2, 3, 4, 5, 6, 7, 8};
            // Even handles become children of the window just before them: 1 holds 2, 3 holds 4,
            // and 65535 is left without a child. That makes 32,768 top-level windows and 32,767
            // children, so nested windows take part in the measurement as well.
            if (handle % 2 == 0 && !desktop.windows.empty()) {
                desktop.windows.back().children.push_back(std::move(window));
            } else {
                desktop.windows.push_back(std::move(window));
            }
        }
        const std::string written = writeSnapshot(desktop);
        // With 64 MiB for 65,535 windows there are about 1,024 bytes for each, indentation and
        // keys included. The title takes 127 of them. A wordier layout in the writer would show up
        // here first.
        QVERIFY2(written.size() < kMaxSnapshotBytes, qPrintable(QString::number(written.size())));
        QVERIFY(parseSnapshot(written, "crowded.json") == desktop);
    }

    void builtinDesktopIsWrittenBackByteForByte() {
        const std::string original = readResource(":/win16/desktop.json");
        QVERIFY(!original.empty());
        const Desktop desktop = builtinDesktop();
        QVERIFY(!desktop.windows.empty());
        // The resource has to be kept exactly as the writer lays it out. A change to the writer's
        // format, even in its spacing, fails here until the resource is written anew.
        QCOMPARE(writeSnapshot(desktop), original);
        QVERIFY(parseSnapshot(writeSnapshot(desktop), "again.json") == desktop);
    }

    // What version 4 leaves out (a group as the fact before, a label as the key's last, a
    // value that is its number in decimal) is read back as it was; the rest is written.
    void factsLeftOutAreReadBackAsTheyWere() {
        using G = FactGroup;
        // The arguments follow the order of the fields of Fact. The last three have defaults
        // because most facts below have neither a reason for a missing value nor a link.
        const auto fact = [](G group, const char* key, const char* label, const char* value,
                             std::optional<std::int64_t> number = {}, const char* missing = "",
                             const char* link = "") {
            return Fact{group, key, label, value, number, missing, link};
        };
        Desktop desktop;
        desktop.codePage = CodePage::Utf8;
        desktop.classes.push_back(WindowClass{"C", 0, 0, 0, 0, 0, {}});
        for (HWND handle = 1; handle <= 4; ++handle) {
            desktop.windows.push_back(Window{handle, "C", "", {}, {}, {}});
        }
        // Values that look alike are chosen to differ in what may be left out. "5" with 5 can be
        // rebuilt from its number, but "007" with 7 cannot, nor "0x1" with 1. The key "x" changes
        // its label from X to Left and back, which must be written each time. Window 3 has no
        // facts, and window 4 ends with the smallest 64-bit number, whose sign and digits have to
        // survive.
        desktop.nativeFacts = {
            {1,
             "0x1",
             {fact(G::General, "native_id", "Window id", "0x1", 1),
              fact(G::General, "x", "X", "5", 5),
              fact(G::Links, "parent", "Parent", "0x2 (the root window)", 2, "", "0x2"),
              fact(G::General, "state", "State", "", {}, "not set"),
              fact(G::Properties, "WM_NAME", "WM_NAME(STRING)",
                   "\"tab\there\", \\ \x01 \xc3\xa9")}},
            {2,
             "0x2",
             {fact(G::General, "native_id", "Window id", "0x2", 2),
              fact(G::General, "x", "X", "007", 7), fact(G::General, "x", "Left", "-3", -3),
              fact(G::General, "x", "Left", "", 9, "gone"),
              fact(G::Properties, "WM_NAME", "WM_NAME(UTF8_STRING)", "")}},
            {3, "0x3", {}},
            {4,
             "0x4",
             {fact(G::Properties, "WM_NAME", "WM_NAME(UTF8_STRING)", "\"b\""),
              fact(G::Properties, "x", "X", "-9223372036854775808",
                   std::numeric_limits<std::int64_t>::min())}},
        };
        const std::string written = writeSnapshot(desktop);
        QVERIFY(written.find("\"version\": 4,") != std::string::npos);
        QVERIFY(parseSnapshot(written, "again.json") == desktop);
        QVERIFY(parseSnapshot(written, "again.json", JsonReading::Careful) == desktop);
        // Reading fills in what was left out, and writing leaves it out again. Equal bytes show
        // that the two follow the same rules.
        QCOMPARE(writeSnapshot(parseSnapshot(written, "again.json")), written);
        // Counts the places where the text occurs. The search goes on one character after each
        // find, so overlapping places would count as well.
        const auto count = [&](const std::string& text) {
            std::size_t found = 0;
            for (auto at = written.find(text); at != std::string::npos;
                 at = written.find(text, at + 1)) {
                ++found;
            }
            return found;
        };
        // Windows 1 and 2 both have this label, but the second takes it from the key's last use.
        // Labels carry over between windows, unlike groups.
        QCOMPARE(count(R"("label": "Window id")"), 1u);
        // The delimiter `x` is needed because the text itself contains a closing bracket followed
        // by a quotation mark, which would end a plain raw string. The label is in windows 2 and 4
        // and is written only in the first.
        QCOMPARE(count(R"x("label": "WM_NAME(UTF8_STRING)")x"), 1u);
        QCOMPARE(count(R"("value": "5")"), 0u);
        QCOMPARE(count(R"("value": "007")"), 1u);
        // The first fact of window 1 is written with its group, the one after the link needs it
        // again, and window 2 starts anew, which makes three. The others have the same group as
        // the fact before them.
        QCOMPARE(count(R"("group": "general")"), 3u);

        // A byte of no UTF-8 sequence is kept as what it shows, U+FFFD.
        desktop.nativeFacts[2].facts.push_back(fact(G::General, "k", "K", "a\xff"));
        // The byte 0xFF becomes the three bytes of U+FFFD, so the desktop read back differs from
        // the one written. That is why this fact is added after the comparisons above and looked
        // at alone. Window 3 had no facts, so it is number 0.
        QCOMPARE(parseSnapshot(writeSnapshot(desktop), "again.json").nativeFacts[2].facts[0].value,
                 std::string("a\xef\xbf\xbd"));
    }

    void fixturesSurviveTheRoundTrip_data() {
        QTest::addColumn<QString>("name");
        // Each of these files has to be valid, as the test reads it without expecting an error. A
        // fixture of a fault belongs with the tests that name the error.
        for (const char* name :
             {"small.json", "extra.json", "empty.json", "utf8.json", "recorded.json"}) {
            QTest::newRow(name) << QString(name);
        }
    }
    void fixturesSurviveTheRoundTrip() {
        QFETCH(QString, name);
        // The desktop is written, read both ways and written again. Equal desktops show that
        // nothing is lost, and equal bytes show that the writer's form is settled after one pass,
        // even if the fixture itself is laid out differently.
        const Desktop desktop = readSnapshotFile(dataPath(qPrintable(name)));
        const std::string written = writeSnapshot(desktop);
        const Desktop again = parseSnapshot(written, "again.json");
        QVERIFY(again == desktop);
        QVERIFY(parseSnapshot(written, "again.json", JsonReading::Careful) == desktop);
        QCOMPARE(writeSnapshot(again), written);
    }

    void writingIsStableForFilesWrittenByHand() {
        // upper-case hex, a class named in another case, defaults left out, keys reordered
        const QByteArray byHand = snapshot(
            R"("windows": [{"class": "EDIT", "handle": 3, "wndExtraBytes": "0A0D"}],
               "classes": [{"wndExtra": 2, "name": "Edit"}])");
        const Desktop desktop = parseSnapshot(byHand.toStdString(), "hand.json");
        const std::string written = writeSnapshot(desktop);
        // Hex digits are written in lower case whatever the file had. The bytes are the same, so
        // the desktop is still equal, though the text is not the one written by hand.
        QVERIFY(written.find(R"("wndExtraBytes": "0a0d")") != std::string::npos);
        QVERIFY(parseSnapshot(written, "again.json") == desktop);
        // The first writing may differ from the hand-written file, but a second must not differ
        // from the first, or a file would change each time it is saved.
        QCOMPARE(writeSnapshot(parseSnapshot(written, "again.json")), written);
    }

    void iconMadeInCodeIsEncoded() {
        Desktop desktop;
        const QImage image = filledImage(16, 16);
        desktop.icons.push_back(iconOfImage(4, win16::pictureOfImage(image)));
        const Desktop again = parseSnapshot(writeSnapshot(desktop), "again.json");
        // The decoded picture is brought to the format of the original first, since images of
        // different pixel formats may compare unequal even when they look the same.
        QCOMPARE(win16::imageOfPicture(decodedIcon(again.icons.at(0)))
                     .convertToFormat(QImage::Format_ARGB32),
                 image);
        // A null image has no pixels and gives no PNG that could be read back. The writer must
        // throw and not produce a file that its own reader refuses.
        desktop.icons.at(0) = iconOfImage(4, win16::pictureOfImage(QImage()));
        QVERIFY_THROWS_EXCEPTION(SnapshotError, writeSnapshot(desktop));
    }

    void writerRefusesWhatTheReaderWould() {
        Desktop desktop;
        desktop.classes.push_back(WindowClass{"C", 0, 0, 0, 0, 0, {}});
        Window window{1, "C", "", {}, {}, {}};
        // The loop starts with one window and wraps it `kMaxChildLevels + 1` times, which is one
        // level more than the reader accepts. Each round gives the outer window a new handle, so
        // the depth is the only thing wrong.
        for (HWND handle = 2; handle <= kMaxChildLevels + 2; ++handle) {
            // The new window is built around the old one before the assignment replaces it, so the
            // chain grows outwards and `window` is always its top.
            window = Window{handle, "C", "", {}, {std::move(window)}, {}};
        }
        desktop.windows.push_back(std::move(window));
        QVERIFY_THROWS_EXCEPTION(SnapshotError, writeSnapshot(desktop));
    }
};

// Supplies a `main` that runs the slots without creating an application object, which the images
// and files used here do not need. The generated code is included after it because the class with
// Q_OBJECT is defined in a source file and not in a header.
QTEST_APPLESS_MAIN(TestSnapshot)
#include "test_snapshot.moc"
