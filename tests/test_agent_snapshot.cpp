// quarrow-agent.exe --record writes its snapshot with a writer of its own (the agent has no
// Qt and no JSON library): the document must be the one Quarrow's own writer makes of the
// same desktop, byte for byte, and its choice of version the one the format prescribes.

#include "PngWriter.h"
#include "SnapshotDocument.h"
#include "snapshot/Snapshot.h"
#include "win16/Codepage.h"

#include <QTest>

namespace {

// With `shared`, the second top-level window's class is another one named "Edit".
agent::Recording sampleRecording(const std::string& title, bool shared = false) {
    agent::Recording recording;
    recording.modules = {{1, "C:\\windows\\system32\\notepad.exe"}, {3, "Z:\\tmp\\\"odd\".exe"}};
    recording.icons = {{2, agent::pngFromRgba(2, 1, {255, 0, 0, 255, 0, 0, 255, 128})}};
    recording.classes = {{"Notepad", 1, 2, 0x000B, 4, 2, std::string("AB\0D", 4)},
                         {"Edit", 3, 0, 0x4088, 0, 8, ""}};
    agent::RecordedWindow edit{0x86, "Edit", "tab\there, quote \" and \x01", "\x01\x02", {}, {}};
    agent::RecordedWindow leaf{0x90, "Edit", "", "", {}, {}};
    edit.children.push_back(leaf);
    agent::RecordedWindow notepad{0x68, "Notepad", title, "", {edit}, {}};
    recording.windows = {notepad, {0x7a, "Notepad", "second", "", {}, {}}};
    if (shared) {
        recording.classes.push_back({"EDIT", 1, 0, 0x0008, 0, 0, ""});
        recording.windows[0].children[0].classIndex = 1;
        recording.windows[0].children[0].children[0].classIndex = 1;
        recording.windows[1] = {0x7a, "EDIT", "second", "", {}, 2};
    }
    return recording;
}

win16::Window windowOf(const agent::RecordedWindow& recorded) {
    win16::Window window;
    window.handle = recorded.handle;
    window.className = recorded.className;
    window.title = recorded.title;
    window.wndExtraBytes.assign(recorded.wndExtraBytes.begin(), recorded.wndExtraBytes.end());
    window.classIndex = recorded.classIndex;
    for (const agent::RecordedWindow& child : recorded.children) {
        window.children.push_back(windowOf(child));
    }
    return window;
}

// The same desktop as Quarrow holds it, in UTF-8.
win16::Desktop desktopOf(const agent::Recording& recording) {
    win16::Desktop desktop;
    desktop.codePage = win16::CodePage::Utf8;
    for (const auto& module : recording.modules) {
        desktop.modules.push_back({module.handle, module.file});
    }
    for (const auto& icon : recording.icons) {
        win16::Icon held;
        held.handle = icon.handle;
        held.png = icon.png;
        desktop.icons.push_back(held);
    }
    for (const auto& c : recording.classes) {
        win16::WindowClass held;
        held.name = c.name;
        held.module = c.module;
        held.icon = c.icon;
        held.style = c.style;
        held.clsExtra = c.clsExtra;
        held.wndExtra = c.wndExtra;
        held.clsExtraBytes.assign(c.clsExtraBytes.begin(), c.clsExtraBytes.end());
        desktop.classes.push_back(held);
    }
    for (const auto& window : recording.windows) {
        desktop.windows.push_back(windowOf(window));
    }
    return desktop;
}

// Quarrow writes version 1 with the texts in Windows-1252, version 2 with them in UTF-8.
void narrow(win16::Window& window) {
    window.className =
        *win16::fromUnicode(QString::fromStdString(window.className), win16::CodePage::Windows1252);
    window.title =
        *win16::fromUnicode(QString::fromStdString(window.title), win16::CodePage::Windows1252);
    for (win16::Window& child : window.children) {
        narrow(child);
    }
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
        QCOMPARE(agent::showsTheSameInWindows1252(text.toStdString()), version1);
    }

    void theDocumentIsQuarrowsOwn_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("shared");
        QTest::newRow("version 1") << QString::fromUtf8("Untitled - Notepad é") << false;
        QTest::newRow("version 2") << QString::fromUtf8("Проверка Ωμέγα") << false;
        QTest::newRow("version 2, Windows-1252, classes of one name")
            << QString::fromUtf8("Untitled - Notepad é") << true;
        QTest::newRow("version 2, UTF-8, classes of one name")
            << QString::fromUtf8("Проверка Ωμέγα") << true;
    }
    void theDocumentIsQuarrowsOwn() {
        QFETCH(QString, title);
        QFETCH(bool, shared);
        const agent::Recording recording = sampleRecording(title.toStdString(), shared);
        win16::Desktop desktop = desktopOf(recording);
        if (agent::showsTheSameInWindows1252(title.toStdString())) {
            desktop.codePage = win16::CodePage::Windows1252;
            for (win16::Window& window : desktop.windows) {
                narrow(window);
            }
            for (win16::WindowClass& windowClass : desktop.classes) {
                windowClass.name = *win16::fromUnicode(QString::fromStdString(windowClass.name),
                                                       win16::CodePage::Windows1252);
            }
        }
        const std::string written = agent::snapshotDocument(recording);
        QCOMPARE(QString::fromStdString(written),
                 QString::fromStdString(win16::writeSnapshot(desktop)));
        // And Quarrow reads it back as that desktop.
        const win16::Desktop read = win16::parseSnapshot(written, "agent.json");
        QCOMPARE(read.windows.size(), std::size_t{2});
        QCOMPARE(read.windows[0].children[0].children[0].handle, std::uint16_t{0x90});
        QCOMPARE(read.windows[1].classIndex,
                 shared ? std::optional<std::size_t>(2) : std::optional<std::size_t>());
        const bool version2 = written.find("\"version\": 2,") != std::string::npos;
        QCOMPARE(version2, shared || !agent::showsTheSameInWindows1252(title.toStdString()));
    }
};

QTEST_GUILESS_MAIN(TestAgentSnapshot)
#include "test_agent_snapshot.moc"
