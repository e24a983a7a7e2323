// quarrow-agent.exe --record records and writes with Quarrow's own recorder and writer, built
// for Windows: what a recording holds comes from a WindowSource of UTF-8 texts, as the
// agent's is, and its pictures are the agent's own PNG files. Here the same recorder reads
// such a source on Linux: the version it writes is the one the format prescribes, and Quarrow
// reads the agent's pictures back. (test_wine holds the agent's file to the bytes of
// `quarrow --wine --record`.)

#include "PngWriter.h"
#include "snapshot/Snapshot.h"
#include "snapshot/SnapshotRecorder.h"
#include "win16/PictureImage.h"
#include "win16/simulated/IconImage.h"

#include <QTest>

#include <map>

namespace {

// A desktop of UTF-8 texts as a window source: every window by its handle.
class TreeSource : public win16::WindowSource {
public:
    explicit TreeSource(win16::Desktop desktop) : desktop_(std::move(desktop)) {
        for (const win16::Window& top : desktop_.windows) {
            topLevel_.push_back(top.handle);
            index(top);
        }
    }

    win16::CodePage codePage() const override { return win16::CodePage::Utf8; }

    std::vector<win16::SnapshotHandle> walk(win16::SnapshotHandle parent) override {
        if (parent == 0) {
            return topLevel_;
        }
        std::vector<win16::SnapshotHandle> below;
        descendants(*windows_.at(parent), below);
        return below;
    }

    bool readWindow(win16::SnapshotHandle handle, win16::Window& window,
                    win16::WindowClass& windowClass) override {
        const win16::Window& found = *windows_.at(handle);
        window.className = found.className;
        window.title = found.title;
        window.wndExtraBytes = found.wndExtraBytes;
        windowClass = desktop_.classes.at(found.classIndex.value_or(0));
        return true;
    }

    std::string moduleFile(win16::SnapshotHandle module) override {
        for (const win16::Module& m : desktop_.modules) {
            if (m.handle == module) {
                return m.file;
            }
        }
        return {};
    }

    std::string iconPng(win16::SnapshotHandle icon) override {
        for (const win16::Icon& i : desktop_.icons) {
            if (i.handle == icon) {
                return i.png;
            }
        }
        return {};
    }

private:
    void index(const win16::Window& window) {
        windows_[window.handle] = &window;
        for (const win16::Window& child : window.children) {
            index(child);
        }
    }
    void descendants(const win16::Window& window, std::vector<win16::SnapshotHandle>& below) {
        for (const win16::Window& child : window.children) {
            below.push_back(child.handle);
            descendants(child, below);
        }
    }

    win16::Desktop desktop_;
    std::vector<win16::SnapshotHandle> topLevel_;
    std::map<win16::SnapshotHandle, const win16::Window*> windows_;
};

// Notepad with an edit control, its icon a picture of the agent's PNG writer; every window
// names its class by index into `classes`.
win16::Desktop notepad(const std::string& title) {
    win16::Desktop desktop;
    desktop.codePage = win16::CodePage::Utf8;
    desktop.modules = {{1, "C:\\windows\\system32\\notepad.exe"}};
    desktop.icons = {{2, agent::pngFromRgba(2, 1, {255, 0, 0, 255, 0, 0, 255, 128})}};
    desktop.classes = {{"Notepad", 1, 2, 0x000B, 4, 2, {'A', 'B', 0, 'D'}},
                       {"Edit", 1, 0, 0x4088, 0, 8, {}}};
    win16::Window edit{0x86, "Edit", "tab\there", {1, 2}, {}, 1};
    desktop.windows = {{0x68, "Notepad", title, {}, {edit}, 0}};
    return desktop;
}

} // namespace

class TestAgentSnapshot : public QObject {
    Q_OBJECT

private slots:
    void theVersionIsTheOneTheFormatPrescribes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("version1");
        QTest::newRow("ASCII") << "Untitled - Notepad" << true;
        QTest::newRow("Latin-1 and the euro sign") << QString::fromUtf8("Café € Ÿ") << true;
        QTest::newRow("63 e-acute: 126 bytes, cut alike") << QString(63, QChar(0xE9)) << true;
        QTest::newRow("64 e-acute: UTF-8's buffer keeps one fewer")
            << QString(64, QChar(0xE9)) << false;
        QTest::newRow("200 ASCII: cut alike") << QString(200, QChar('x')) << true;
        QTest::newRow("Cyrillic") << QString::fromUtf8("Проверка") << false;
        QTest::newRow("undefined in Windows-1252") << QString(QChar(0x81)) << false;
        QTest::newRow("C1 control") << QString(QChar(0x85)) << false;
        QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x98\x80") << false;
    }
    void theVersionIsTheOneTheFormatPrescribes() {
        QFETCH(QString, text);
        QFETCH(bool, version1);
        TreeSource source(notepad(text.toStdString()));
        const win16::Desktop recorded = win16::SnapshotRecorder(source).record();
        QCOMPARE(recorded.codePage == win16::CodePage::Windows1252, version1);
        const std::string written = win16::writeSnapshot(recorded);
        QCOMPARE(written.find("\"version\": 1,") != std::string::npos, version1);
        // Read back, the title is the one the agent saw.
        const win16::Desktop read = win16::parseSnapshot(written, "agent.json");
        QCOMPARE(win16::utf8Text(read.windows.at(0).title, read.codePage), text.toStdString());
        QCOMPARE(read.windows.at(0).children.at(0).handle, std::uint16_t{0x86});
        QCOMPARE(read.classes.at(0).clsExtraBytes, (std::vector<std::uint8_t>{'A', 'B', 0, 'D'}));
    }

    void theAgentsPicturesAreReadBack() {
        TreeSource source(notepad("Untitled - Notepad"));
        const win16::Desktop read = win16::parseSnapshot(
            win16::writeSnapshot(win16::SnapshotRecorder(source).record()), "agent.json");
        const QImage image = win16::imageOfPicture(win16::decodedIcon(read.icons.at(0)));
        QCOMPARE(image.size(), QSize(2, 1));
        QCOMPARE(image.pixelColor(0, 0), QColor(255, 0, 0));
        QCOMPARE(image.pixelColor(1, 0), QColor(0, 0, 255, 128));
    }
};

QTEST_GUILESS_MAIN(TestAgentSnapshot)
#include "test_agent_snapshot.moc"
