// The agent's protocol as Quarrow reads it: every message kind survives the trip, and a
// message that is truncated, oversized or garbled is refused with the field it broke,
// never read past its end. Then the link to fake agents that die, hang, refuse or talk
// nonsense: each ends the backend with a clear message, and the next request hears why.

#include "PngWriter.h"
#include "agent/protocol/Protocol.h"
#include "agent/protocol/ProtocolError.h"
#include "win16/PictureImage.h"
#include "win16/WindowSystem.h"
#include "win16/wine/AgentLink.h"
#include "win16/wine/WindowStyles.h"
#include "win16/wine/WineDesktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <set>
#include <span>
#include <string>

using agent::Reply;

namespace {

// Answers name their request: the first after Hello is request 1.
agent::WalkReply sampleWalk(std::uint32_t request = 1) {
    // The first handle needs more than 16 bits and the second fits in them, so the session handles
    // come out as 0x0068 and 0x40a4. The second title is three Cyrillic letters in six bytes of
    // UTF-8: text lengths in the protocol count bytes, not characters.
    return agent::WalkReply{{{0x10068, "Untitled - Notepad", "Notepad"},
                             {0x40a4, "\xD0\x9F\xD1\x80\xD0\xBE", "QuarrowTestMain"}},
                            request};
}

// A live window whose extra bytes match their counts (3 and 8), as the decoder refuses more bytes
// than the count. Its request number is 2, right for a window asked about straight after one walk;
// a test that asks later must set its own. The icon bytes are only the start of a PNG, so a test
// that needs a picture replaces them.
agent::WindowReply sampleWindow() {
    agent::WindowReply reply;
    reply.window = 0x10086;
    reply.alive = true;
    reply.title = "";
    reply.className = "Edit";
    reply.style = 0x4088;
    reply.clsExtra = 3;
    reply.wndExtra = 8;
    reply.moduleFile = "C:\\windows\\system32\\notepad.exe";
    reply.icon = 0x2a;
    reply.iconPng = std::string("\x89PNG", 4);
    // The explicit length keeps the NUL as the third byte; without it the string would end at two
    // bytes and no longer fill clsExtra.
    reply.clsExtraBytes = std::string("AB\0", 3);
    reply.wndExtraBytes = std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    reply.request = 2;
    return reply;
}

// Only the handle is set. The decoder refuses a gone window that carries anything more, so a test
// that wants that refusal starts here and sets one field.
agent::WindowFacts goneFacts(std::uint64_t window) {
    agent::WindowFacts facts;
    facts.window = window;
    return facts;
}

// Several tests depend on these exact values: the record compared in
// nativeFactsAreOneExchangeForManyWindows, and the byte offset of the state in
// brokenAnswersNameWhatIsWrong_data, which counts on the 600-byte title and the four-letter class.
// Change them together.
agent::WindowFacts sampleFacts() {
    agent::WindowFacts facts;
    facts.window = 0x1004A;
    facts.alive = true;
    facts.title = std::string(600, 't'); // longer than a walk's texts
    facts.className = "Edit";
    // Left, top, right, bottom: the width is 352 - (-8) = 360 and the height 250 - 10 = 240. The
    // negative left edge checks that coordinates keep their sign on the wire.
    facts.windowRect = {-8, 10, 352, 250};
    facts.clientRect = {0, 30, 344, 242};
    facts.visible = true;
    facts.zoomed = true;
    facts.style = 0x50010004; // WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE
    facts.exStyle = 0x00000200;
    facts.classStyle = 0x00024088;
    facts.parent = 0x10068;
    facts.processId = 0x20;
    facts.threadId = 0x24;
    facts.processFile = "C:\\windows\\system32\\notepad.exe";
    facts.controlId = 15;
    facts.instance = 0x400000;
    facts.instanceFile = facts.processFile;
    facts.windowProcError = 5;
    facts.xWindow = 0xe00001;
    return facts;
}

std::string payloadOf(const Reply& reply) {
    return agent::encodeReply(reply);
}

// Little-endian fields, spelled out so that a case shows the bytes it sends.
std::string u16(unsigned value) {
    // Bits above the sixteenth are dropped, so u16(513), which is 0x0201, gives the bytes 01 02.
    // The braces build a string of exactly two characters, zeros included.
    return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}
std::string u32(std::uint32_t value) {
    // The low half goes first: u32(65536) gives 00 00 01 00.
    return u16(value & 0xFFFF) + u16(value >> 16);
}
std::string u64(std::uint64_t value) {
    return u32(static_cast<std::uint32_t>(value)) + u32(static_cast<std::uint32_t>(value >> 32));
}
// Builds the hello answer by hand, so that a test can put in a wrong magic or a foreign version.
// helloAndRefusalsKeepTheirLayout holds this layout against the real encoder; the refusal rows
// rest on that agreement.
std::string hello(std::uint32_t magic, unsigned version, const std::string& agentText) {
    return "\x81" + u32(magic) + u16(version) + u16(static_cast<unsigned>(agentText.size())) +
           agentText;
}
std::string framed(const std::string& payload) {
    return agent::framed(payload);
}

// Reads the process's resident memory from Linux's /proc, in KiB; the result is 0 when the file
// cannot be opened or has no such line.
std::size_t residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            // The line reads like "VmRSS:   12345 kB": dropping six characters removes the label,
            // trimming removes the blanks, and the first word left is the number.
            return line.mid(6).trimmed().split(' ').front().toULongLong();
        }
    }
    return 0;
}

// A fake agent: a shell that writes the prepared bytes as its answers, then does `then`.
win16::AgentCommand fakeAgent(const QString& answersFile, const QString& then) {
    // With sh -c, the first argument after the script becomes $0, so the path reaches cat as a
    // quoted argument and is not pasted into the script. The text of `then` is pasted in and runs
    // as shell code. "exec cat >/dev/null" keeps an agent alive that swallows its requests until
    // its input closes; "exit 4" makes one that ends after its last prepared byte.
    win16::AgentCommand command;
    command.program = QStringLiteral("/bin/sh");
    command.arguments = {QStringLiteral("-c"), QStringLiteral("cat \"$0\"; ") + then, answersFile};
    return command;
}

} // namespace

// Qt Test runs the private slots, and a slot whose name ends in _data fills the table for the slot
// it is named after, which then runs once per row. There is no init or cleanup slot here: each
// test builds its own backend and prepares its agent's answers in advance, numbered in the order
// the requests will be asked. Adding a request to the middle of a test therefore means renumbering
// the answers after it.
class TestAgentProtocol : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Raised for each file written, so names stay distinct within the one directory the tests
    // share, also when a single agent needs two files.
    int files_ = 0;

    // Writes the bytes to a new file and returns its path. The file is closed when the function
    // returns, so the bytes are on disk before an agent's cat opens it.
    QString answers(const std::string& bytes) {
        const QString path = dir_.filePath(QString::number(++files_));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            // QVERIFY cannot stand here, as on failure it returns without a value; qFatal ends the
            // program instead.
            qFatal("cannot write %s", qPrintable(path));
        }
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }
    // The handshake a backend needs before its constructor returns. It takes no request number, so
    // the answer that follows it in a file is number 1.
    std::string goodHello() {
        return framed(payloadOf(agent::HelloReply{agent::kProtocolVersion, "Wine 8.0"}));
    }

private slots:
    void everyMessageSurvivesTheTrip() {
        // The numbers include the largest a field can hold: a request id of 32 one-bits and a
        // window of 64, which a narrower field on the wire would cut short.
        const std::vector<agent::Request> requests{agent::Hello{}, agent::WalkRequest{0, 1},
                                                   agent::WalkRequest{0x10068, 0xFFFFFFFF},
                                                   agent::WindowRequest{0xFFFFFFFFFFFFFFFFull, 3}};
        for (const agent::Request& request : requests) {
            QVERIFY(agent::decodeRequest(agent::encodeRequest(request)) == request);
        }
        QCOMPARE(agent::requestIdOf(requests[2]), std::uint32_t{0xFFFFFFFF});
        // A gone window's answer carries nothing but its handle and its request number.
        agent::WindowReply gone;
        gone.window = 0x9999;
        gone.request = 77;
        // The walk without windows and the gone window cover the answers with nothing to list. The
        // check of the request id below picks the gone window by its place, index 4, so a new
        // entry belongs after it.
        const std::vector<Reply> replies{agent::HelloReply{agent::kProtocolVersion, "Wine 8.0"},
                                         sampleWalk(),
                                         agent::WalkReply{},
                                         sampleWindow(),
                                         gone,
                                         agent::FactsReply{{sampleFacts(), goneFacts(7)}, 9},
                                         agent::ErrorReply{"no such request"}};
        for (const Reply& reply : replies) {
            QVERIFY(agent::decodeReply(payloadOf(reply)) == reply);
        }
        QCOMPARE(agent::requestIdOf(replies[4]), std::uint32_t{77});
    }

    // Hello and its answers keep the layout of the first version, so that an agent of
    // either version can say which it speaks; every other message names its request right
    // after its kind.
    void helloAndRefusalsKeepTheirLayout() {
        // A round trip would still pass if encoder and decoder changed together, so these lines
        // compare with bytes written out by hand. A failure here means the wire format has
        // changed.
        QCOMPARE(agent::encodeRequest(agent::Hello{}),
                 "\x01" + u32(agent::kMagic) + u16(agent::kProtocolVersion));
        QCOMPARE(payloadOf(agent::HelloReply{agent::kProtocolVersion, "W"}),
                 hello(agent::kMagic, agent::kProtocolVersion, "W"));
        // A refusal has no request number: after its kind come only the text's length and the
        // text.
        QCOMPARE(payloadOf(agent::ErrorReply{"no"}), "\xFF" + u16(2) + "no");
        // The wire order differs from the struct's: WalkRequest{5, 9} has the window first, yet
        // the id 9 goes out before it, in four bytes, and the window 5 follows in eight.
        QCOMPARE(agent::encodeRequest(agent::WalkRequest{5, 9}), "\x02" + u32(9) + u64(5));
        QCOMPARE(payloadOf(agent::WalkReply{{}, 9}), "\x82" + u32(9) + u32(0));
    }

    // The largest icon the agent sends, 256 x 256 pixels, fits the bound of its field.
    void theLargestIconFitsItsBound() {
        // The pixels alone take 256 x 256 x 4 = 262,144 bytes. The bound is 262,488, which leaves
        // 344 bytes for what the PNG format adds.
        const std::vector<std::uint8_t> rgba(std::size_t{256} * 256 * 4, 0x7F);
        const std::string png = agent::pngFromRgba(256, 256, rgba);
        // Equality, not "at most": a change to the PNG writer that alters the size by a single
        // byte shows up here, and the bound must then move with it.
        QCOMPARE(png.size(), agent::kMaxIconPng);
        agent::WindowReply reply = sampleWindow();
        reply.iconPng = png;
        const Reply decoded = agent::decodeReply(payloadOf(reply));
        QCOMPARE(std::get<agent::WindowReply>(decoded).iconPng.size(), agent::kMaxIconPng);
        // Qt's own reader must accept the picture too, so the writer is not judged by its size
        // alone.
        QCOMPARE(QImage::fromData(QByteArray::fromStdString(png), "PNG").size(), QSize(256, 256));
    }

    // Every start of a good answer is refused as too short: no read goes past the bytes
    // there are (the sanitizer build would see it).
    void everyTruncatedAnswerIsRefused_data() {
        // One row for each kind of answer; a new kind needs a row here to have its fields covered.
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("hello") << QByteArray::fromStdString(
            payloadOf(agent::HelloReply{agent::kProtocolVersion, "Wine 8.0"}));
        QTest::newRow("walk") << QByteArray::fromStdString(payloadOf(sampleWalk()));
        QTest::newRow("window") << QByteArray::fromStdString(payloadOf(sampleWindow()));
        QTest::newRow("error") << QByteArray::fromStdString(payloadOf(agent::ErrorReply{"no"}));
        QTest::newRow("facts") << QByteArray::fromStdString(
            payloadOf(agent::FactsReply{{sampleFacts()}, 2}));
    }
    void everyTruncatedAnswerIsRefused() {
        QFETCH(QByteArray, payload);
        // The loop starts with no bytes at all and stops one short of the full length, which is
        // the good answer and would decode.
        for (qsizetype length = 0; length < payload.size(); ++length) {
            // A copy of exactly that length, so that a read past it is a read past a buffer.
            const std::string cut(payload.constData(), static_cast<std::size_t>(length));
            QVERIFY_THROWS_EXCEPTION(agent::ProtocolError, agent::decodeReply(cut));
        }
    }

    // Each row breaks one rule and gives a part of the message expected for it. Where a count or
    // length is over its bound, the row often leaves out the data it announces: the bound has to
    // be checked before the bytes are looked for, or the message would be another one.
    void brokenAnswersNameWhatIsWrong_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("message");
        const auto row = [](const char* name, const std::string& payload, const char* message) {
            QTest::newRow(name) << QByteArray::fromStdString(payload) << QString(message);
        };
        // A good answer, kept as the base for the row that changes one byte of it.
        const std::string window = payloadOf(sampleWindow());
        // 0x42 is 66 in decimal, the form the message uses.
        row("unknown kind", "\x42", "answer kind 66: no such answer");
        row("empty", "", "answer kind: the message ends before it");
        row("bad magic", hello(0x12345678, 1, ""), "not a Quarrow agent message");
        row("bytes after the last field", payloadOf(agent::ErrorReply{"x"}) + "zz",
            "answer: 2 bytes after its last field");
        const std::string walk = "\x82" + u32(1); // request 1
        // One byte of the four that the request id takes.
        row("no request id", "\x82\x01", "request id: the message ends");
        // All 513 bytes are present, so nothing but the bound of 512 can refuse this title.
        row("title over its bound",
            walk + u32(1) + u64(5) + u16(513) + std::string(513, 'a') + u16(0),
            "window 0 title: 513 bytes, more than 512");
        row("text longer than the message", walk + u32(1) + u64(5) + u16(40) + "abc",
            "window 0 title: 40 bytes announced, the message ends after 3");
        // One more than the largest count, with no windows after it: the message must name the
        // bound, not the missing data.
        row("walk count over its bound", walk + u32(65536), "65536 windows, more than 65535");
        // The count is within its bound, but only one window follows. The smallest window takes 8
        // + 2 + 2 = 12 bytes, so a thousand need at least 12,000. The refusal names the count, not
        // the second window, where a plain read would run out.
        row("walk count beyond the message", walk + u32(1000) + u64(5) + u16(0) + u16(0),
            "1000 windows announced, the message ends before them");
        // Handle 0 is refused in an answer, though a walk request may carry it, as WalkRequest{0,
        // 1} above does.
        row("window handle 0", walk + u32(1) + u64(0) + u16(0) + u16(0),
            "window 0 handle: 0 names no window");
        std::string alive = window;
        // Byte 13 is the alive flag: the kind takes 1 byte, the request id 4 and the window handle
        // 8.
        alive[13] = '\x02';
        row("alive neither 0 nor 1", alive, "alive: 2 is neither 0 nor 1");
        // The window is left not alive but given a class name. The encoder writes such
        // contradictions without complaint, which lets this row and those like it be built from
        // the structs.
        agent::WindowReply undead;
        undead.window = 7;
        undead.className = "Edit";
        std::string undeadPayload = payloadOf(undead);
        row("a gone window with a class", undeadPayload, "a window that is gone answered");
        agent::WindowReply overfull = sampleWindow();
        // The sample carries three class extra bytes, one more than this count now allows.
        overfull.clsExtra = 2;
        row("more extra bytes than the count", payloadOf(overfull),
            "class extra bytes: 3 bytes for a count of 2");
        // Built by hand up to the length of the icon picture: a live window with empty texts, zero
        // numbers and a class icon handle of 1. The length is one over the bound and no picture
        // follows, so the bound has to be what refuses it, before anything of that size is read.
        std::string bigIcon = "\x83" + u32(2) + u64(1) + '\x01' + u16(0) + u16(0) + u32(0) +
                              u32(0) + u32(0) + u16(0) + u64(1) +
                              u32(static_cast<std::uint32_t>(agent::kMaxIconPng + 1));
        row("icon picture over its bound", bigIcon, "class icon picture: 262489 bytes, more than");
        // One window over the limit of 2,048, again with none of them following.
        row("facts count over its bound", "\x84" + u32(1) + u32(2049),
            "2049 windows, more than 2048");
        std::string state = payloadOf(agent::FactsReply{{sampleFacts()}, 1});
        // The offset of the first window's state: kind, request id and count take 1 + 4 + 4 = 9
        // bytes, then come the handle (8), the alive flag (1), the title (2 + 600), the class (2 +
        // 4) and two rectangles of four 32-bit numbers (32), which makes 658. A field added before
        // the state moves it.
        state[9 + 8 + 1 + 2 + 600 + 2 + 4 + 32] = '\x10';
        row("a state no bit names", state, "window 0 state: 16 has bits no state names");
        agent::WindowFacts undeadFacts = goneFacts(9);
        // A single number that is not zero is enough to contradict "gone".
        undeadFacts.processId = 4;
        row("gone facts with a process", payloadOf(agent::FactsReply{{undeadFacts}, 1}),
            "window 0 facts: a window that is gone answered more than zeros");
    }
    void brokenAnswersNameWhatIsWrong() {
        QFETCH(QByteArray, payload);
        QFETCH(QString, message);
        // Only ProtocolError is caught. Any other exception would leave the slot and fail the
        // test, so each refusal has to come from the decoder's own checks.
        try {
            agent::decodeReply(payload.toStdString());
            QFAIL("the answer was taken");
        } catch (const agent::ProtocolError& e) {
            QVERIFY2(QString::fromStdString(e.what()).contains(message), e.what());
        }
    }

    void frameLengthsOutOfBoundsAreRefused() {
        // A payload holds at least its kind, so a frame of length 0 cannot be a message.
        QVERIFY_THROWS_EXCEPTION(agent::ProtocolError, agent::payloadLength(u32(0)));
        QVERIFY_THROWS_EXCEPTION(
            agent::ProtocolError,
            agent::payloadLength(u32(static_cast<std::uint32_t>(agent::kMaxPayload + 1))));
        // Here the header itself is shorter than the four bytes of a length.
        QVERIFY_THROWS_EXCEPTION(agent::ProtocolError, agent::payloadLength("\x01\x00"));
        QCOMPARE(agent::payloadLength(u32(12)), std::size_t{12});
    }

    void theAgentsIconPicturesReadBack() {
        // Two pixels wide and three high, red growing with x and green with y over a fixed blue,
        // and opaque only where x equals y. Swapped axes, flipped rows or exchanged channels would
        // each change one of the pixels checked below.
        std::vector<std::uint8_t> rgba;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 2; ++x) {
                rgba.insert(rgba.end(),
                            {static_cast<std::uint8_t>(40 * x), static_cast<std::uint8_t>(60 * y),
                             200, static_cast<std::uint8_t>(x == y ? 255 : 0)});
            }
        }
        const std::string png = agent::pngFromRgba(2, 3, rgba);
        const QImage image = QImage::fromData(QByteArray::fromStdString(png), "PNG")
                                 .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(2, 3));
        // At x = 1, y = 1 red is 40 x 1 and green 60 x 1, and the pixel is opaque because x equals
        // y.
        QCOMPARE(image.pixel(1, 1), qRgba(40, 60, 200, 255));
        // At x = 1, y = 2 the pixel is transparent, so only its alpha is compared.
        QCOMPARE(qAlpha(image.pixel(1, 2)), 0);
        QCOMPARE(image.pixel(0, 0), qRgba(0, 0, 200, 255));
    }

    // Each row gives the bytes the agent writes, the shell text it runs next, and a part of the
    // message the backend must end with. In the row with C1 controls the literals are split after
    // a hex escape wherever a digit follows, as C++ would otherwise read the digit as part of the
    // escape.
    void fakeAgentsEndTheBackendWithAClearMessage_data() {
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<QString>("then");
        QTest::addColumn<QString>("message");
        const auto row = [](const char* name, const std::string& bytes, const char* then,
                            const char* message) {
            QTest::newRow(name) << QByteArray::fromStdString(bytes) << QString(then)
                                << QString(message);
        };
        row("dies at once", "", "exit 3", "The Windows agent (/bin/sh) ended with exit status 3");
        // exec puts sleep in the shell's place, so the silent process is the agent itself and not
        // a child of it.
        row("hangs", "", "exec sleep 30", "The Windows agent gave no answer in time");
        // The first four bytes, "garb", are taken as a little-endian length of about 1.65 billion,
        // so the frame is refused before any of it counts as a payload.
        row("answers garbage", "garbage!", "exec cat >/dev/null",
            "The Windows agent broke the protocol: frame length");
        // The version this side speaks is written as a literal 2 in the message, so raising
        // kProtocolVersion means changing this row and the next.
        row("speaks another version", framed(hello(agent::kMagic, 7, "Wine 9")),
            "exec cat >/dev/null", "speaks protocol version 7, this Quarrow speaks 2");
        row("speaks the first version", framed(hello(agent::kMagic, 1, "Wine 8")),
            "exec cat >/dev/null", "speaks protocol version 1, this Quarrow speaks 2");
        // The escape byte 0x1B must come out as the four visible characters \x1B: text sent by the
        // agent may not steer the terminal that prints the error.
        row("refuses, with control bytes", framed(payloadOf(agent::ErrorReply{"no\x1b[31m"})),
            "exec cat >/dev/null", "it refused the hello request: no\\x1B[31m");
        // CSI and OSC as C1 characters (U+009B, U+009D), and a lone C1 byte.
        row("refuses, with C1 controls",
            framed(payloadOf(agent::ErrorReply{"no\xC2\x9B"
                                               "31m\xC2\x9D"
                                               "0;x\x9B"})),
            "exec cat >/dev/null", "refused the hello request: no\\xC2\\x9B31m\\xC2\\x9D0;x\\x9B");
        row("answers a walk to hello", framed(payloadOf(sampleWalk())), "exec cat >/dev/null",
            "its answer to the hello request is the answer to another request");
        // Twenty bytes are less than the frame announces, and then the output ends. What is
        // reported is how the agent ended, even with status 0, and not the half answer.
        row("stops inside an answer", framed(payloadOf(sampleWalk())).substr(0, 20), "exit 0",
            "ended with exit status 0");
    }
    void fakeAgentsEndTheBackendWithAClearMessage() {
        QFETCH(QByteArray, answers);
        QFETCH(QString, then);
        QFETCH(QString, message);
        // Both limits are cut to a second and a half, so the row with the hanging agent finishes
        // soon.
        const win16::AgentLink::Limits limits{std::chrono::milliseconds(1500),
                                              std::chrono::milliseconds(1500)};
        QElapsedTimer timer;
        timer.start();
        try {
            // The constructor carries out the handshake, so the failure comes from here. The call
            // needs this-> because the fetched column `answers` hides the method of the same name.
            win16::WineDesktop desktop(fakeAgent(this->answers(answers.toStdString()), then),
                                       limits);
            QFAIL("the backend started");
        } catch (const win16::WindowSystemError& e) {
            QVERIFY2(QString::fromStdString(e.what()).contains(message), e.what());
        }
        QVERIFY(timer.elapsed() < 10000); // a hanging agent is given up, not waited for
    }

    // After Hello, the agent dies: the walk reports it, and so does every later request,
    // without starting anything again.
    void anAgentThatDiesLaterEndsTheBackend() {
        // The agent's output ends after one walk, so the next request finds an agent that has
        // exited with status 4.
        const std::string bytes = goodHello() + framed(payloadOf(sampleWalk()));
        win16::WineDesktop desktop(fakeAgent(answers(bytes), QStringLiteral("exit 4")));
        // The handshake counts as an exchange, which is why the counts in these tests begin at 1.
        QCOMPARE(desktop.exchanges(), std::size_t{1});
        QCOMPARE(desktop.system(), std::string("Wine 8.0"));
        std::vector<win16::HWND> seen;
        desktop.enumWindows([&](win16::HWND hwnd) {
            seen.push_back(hwnd);
            return true;
        });
        // The low 16 bits of the Windows handles.
        QCOMPARE(seen, (std::vector<win16::HWND>{0x0068, 0x40a4}));
        // The class name is not answered from what the walk reported: it is asked for, and that
        // request meets the ended agent.
        QVERIFY_THROWS_EXCEPTION(win16::WindowSystemError, desktop.className(0x0068));
        try {
            desktop.classWord(0x40a4, win16::GCW_STYLE);
            QFAIL("the ended backend answered");
        } catch (const win16::WindowSystemError& e) {
            QCOMPARE(QString(e.what()),
                     QString("The Windows agent (/bin/sh) ended with exit status 4"));
        }
        // Hello, the walk and the first failed request make three. The second failure repeats the
        // known reason without another exchange.
        QCOMPARE(desktop.exchanges(), std::size_t{3});
    }

    // An answer that names another request than the one asked (the agent repeats one, or
    // makes one up) ends the link, and the request that heard it says so; no later walk is
    // answered with the one before.
    void aRepeatedOrForeignAnswerEndsTheLink_data() {
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QString>("message");
        agent::WalkReply foreign = sampleWalk(7);
        QTest::newRow("repeated") << QByteArray::fromStdString(framed(payloadOf(sampleWalk(1))))
                                  << "its answer to the walk request 2 names request 1, "
                                     "answered before";
        QTest::newRow("foreign") << QByteArray::fromStdString(framed(payloadOf(foreign)))
                                 << "its answer to the walk request 2 names request 7, never "
                                    "asked";
        // The answer has the wrong kind and, as request 2 is the one asked, the wrong number as
        // well. The expected message speaks of the kind, so the kind is checked before the number.
        agent::WindowReply window = sampleWindow();
        window.request = 1;
        QTest::newRow("a window for a walk")
            << QByteArray::fromStdString(framed(payloadOf(window)))
            << "its answer to the walk request is the answer to another request";
    }
    void aRepeatedOrForeignAnswerEndsTheLink() {
        QFETCH(QByteArray, second);
        QFETCH(QString, message);
        // A good answer to request 2 waits behind the bad one. A link that skipped the bad answer
        // and read on would find it, and one of the two attempts below would succeed.
        const std::string bytes = goodHello() + framed(payloadOf(sampleWalk(1))) +
                                  second.toStdString() + framed(payloadOf(sampleWalk(2)));
        win16::WineDesktop desktop(
            fakeAgent(answers(bytes), QStringLiteral("exec cat >/dev/null")));
        // enumWindows returns true when the callback never asks it to stop.
        QVERIFY(desktop.enumWindows([](win16::HWND) { return true; }));
        for (int attempt = 0; attempt < 2; ++attempt) { // and the next request hears why
            try {
                desktop.enumWindows([](win16::HWND) { return true; });
                QFAIL("the second walk was answered");
            } catch (const win16::WindowSystemError& e) {
                QCOMPARE(QString(e.what()), "The Windows agent broke the protocol: " + message);
            }
        }
    }

    // An agent that floods output nobody asked for fills a pipe and waits: Quarrow holds
    // none of it while it goes on with its events, and the next request ends the link.
    void aFloodingAgentIsNotBuffered() {
        const std::string bytes = goodHello() + framed(payloadOf(sampleWalk(1)));
        win16::WineDesktop desktop(fakeAgent(answers(bytes), QStringLiteral("exec yes flood")));
        QVERIFY(desktop.enumWindows([](win16::HWND) { return true; }));
        // Measured after the first walk, so that what the start and the first answer took is
        // already in the figure.
        const std::size_t before = residentKiB();
        QTest::qWait(1500); // the event loop runs, as it does between the user's clicks
        const std::size_t after = residentKiB();
        // The leeway is 32 x 1024 KiB, or 32 MiB. It covers ordinary growth, while a second and a
        // half of unread output kept in memory would pass it by far.
        QVERIFY2(after < before + 32 * 1024,
                 qPrintable(QString("%1 KiB, then %2 KiB").arg(before).arg(after)));
        // The first four bytes of the flood are read as a length, which is out of bounds, so the
        // request fails at the frame and does not wait for a message.
        try {
            desktop.enumWindows([](win16::HWND) { return true; });
            QFAIL("the flood was taken for an answer");
        } catch (const win16::WindowSystemError& e) {
            QVERIFY2(QString(e.what()).startsWith(
                         "The Windows agent broke the protocol: frame length: "),
                     e.what());
        }
    }

    // While a slow answer is awaited the wait runs (the program's events), and a request
    // asked from it is refused rather than sent into the middle of the exchange; the answer
    // awaited still comes, and the wait hears once that it ended.
    void aRequestAskedDuringAWaitIsRefused() {
        win16::AgentCommand slow;
        slow.program = QStringLiteral("/bin/sh");
        // The handshake comes from $0 at once and the walk from $1 a second later, which leaves
        // one long wait to observe.
        slow.arguments = {QStringLiteral("-c"),
                          QStringLiteral("cat \"$0\"; sleep 1; cat \"$1\"; exec cat >/dev/null"),
                          answers(goodHello()), answers(framed(payloadOf(sampleWalk(1))))};
        win16::WineDesktop desktop(slow);
        int pumps = 0;
        int ended = 0;
        std::string refused;
        // The first callback runs again and again while an answer is awaited, the second when the
        // wait is over. They are set after the constructor has done the handshake, so that wait is
        // not counted here.
        desktop.setAnswerWait({[&] {
                                   // Only the first call asks something. The counter goes up
                                   // before the nested request, so if that request were to wait as
                                   // well, its callback would not ask again.
                                   if (pumps++ == 0) {
                                       try {
                                           desktop.enumWindows([](win16::HWND) { return true; });
                                       } catch (const win16::WindowSystemError& e) {
                                           // Caught inside the callback: an exception let out of
                                           // it would unwind through the walk that is still
                                           // waiting.
                                           refused = e.what();
                                       }
                                   }
                               },
                               [&] { ++ended; }});
        int windows = 0;
        // The comma expression counts the window, then returns true to go on to the next.
        QVERIFY(desktop.enumWindows([&](win16::HWND) { return ++windows, true; }));
        QCOMPARE(windows, 2);
        // More than five calls in a wait of about a second means the events are handled at short
        // intervals, not once at the end.
        QVERIFY(pumps > 5);
        QCOMPARE(ended, 1);
        QCOMPARE(refused, std::string("the Windows agent is still answering another request"));
        // Hello and the one walk: the refused request never became an exchange.
        QCOMPARE(desktop.exchanges(), std::size_t{2});
    }

    // `quarrow --wine --list` over an agent that repeats an answer: the listing fails with
    // the message rather than list each window's children under the one after.
    void theListingFailsOnARepeatedAnswer() {
        agent::WalkReply top = sampleWalk(1);
        // The second frame is the same bytes as the first. The program asks for another walk,
        // numbered 2, and gets the answer numbered 1 again.
        const std::string bytes = goodHello() + framed(payloadOf(top)) + framed(payloadOf(top));
        const QString script = dir_.filePath(QStringLiteral("repeat.sh"));
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The path stands in single quotes inside the script, because this agent gets no arguments
        // for $0 as fakeAgent's does.
        file.write(QStringLiteral("cat '%1'; exec cat >/dev/null\n").arg(answers(bytes)).toUtf8());
        // Closing writes out what is buffered; the program started below must find the whole
        // script.
        file.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With /bin/sh in the place of Wine and the script in the place of the agent, the program
        // runs the script with sh, and its output is taken as the agent's.
        environment.insert(QStringLiteral("QUARROW_AGENT"), script);
        environment.insert(QStringLiteral("WINE"), QStringLiteral("/bin/sh"));
        QProcess quarrow;
        quarrow.setProcessEnvironment(environment);
        quarrow.start(QStringLiteral(QUARROW_PROGRAM), {"--wine", "--list"});
        QVERIFY(quarrow.waitForFinished(20000));
        const QString error = QString::fromUtf8(quarrow.readAllStandardError());
        // An agent that fails after it has started gives exit status 1; one that cannot start
        // gives 2, as theProgramSaysWhyTheAgentCannotStart checks.
        QCOMPARE(quarrow.exitCode(), 1);
        QVERIFY2(error.startsWith("quarrow: the Windows agent broke the protocol: its answer "
                                  "to the walk request 2 names request 1, answered before"),
                 qPrintable(error));
    }

    // The facts of many windows are one exchange, and each becomes the record a Properties
    // window shows: full handles, rectangles, state, styles by name, links and process; a
    // window gone meanwhile says so.
    void nativeFactsAreOneExchangeForManyWindows() {
        const agent::WalkReply walk{{{0x1004A, "", "Edit"}, {0x10068, "Notepad", "Notepad"}}, 1};
        // The answers stand in the order of the windows asked about, one alive and one gone, under
        // the single request number 2.
        const agent::FactsReply facts{{sampleFacts(), goneFacts(0x10068)}, 2};
        const std::string bytes = goodHello() + framed(payloadOf(walk)) + framed(payloadOf(facts));
        win16::WineDesktop desktop(
            fakeAgent(answers(bytes), QStringLiteral("exec cat >/dev/null")));
        std::vector<win16::HWND> windows;
        desktop.enumWindows([&](win16::HWND hwnd) {
            windows.push_back(hwnd);
            return true;
        });
        // A native id is written with eight hexadecimal digits at least, in capitals, unlike the
        // session's 16-bit handle.
        QCOMPARE(desktop.nativeId(windows[0]), std::string("0x0001004A"));
        QCOMPARE(desktop.windowOfNativeId("0x1004a"), windows[0]);
        // Decimal is read too: 65610 is 65536 + 74, which is 0x1004A.
        QCOMPARE(desktop.windowOfNativeId("65610"), windows[0]);
        // A prefix without digits names no window, and in the next line "12abc" is refused as a
        // whole, not read as 12. The result for both is handle 0.
        QCOMPARE(desktop.windowOfNativeId("0x"), win16::HWND{0});
        QCOMPARE(desktop.windowOfNativeId("12abc"), win16::HWND{0});
        // Taken here, after the walk and the look-ups, so that the difference below counts the
        // request for facts alone.
        const std::size_t exchanges = desktop.exchanges();
        const std::vector<win16::NativeFacts> records = desktop.nativeFactsOf(windows);
        QCOMPARE(desktop.exchanges(), exchanges + 1);
        QCOMPARE(records.size(), std::size_t{2});
        QCOMPARE(records[1].status, win16::NativeFacts::Status::Gone);
        QCOMPARE(records[1].reason, std::string("window gone"));
        const win16::NativeFacts& edit = records[0];
        QCOMPARE(edit.status, win16::NativeFacts::Status::Available);
        QCOMPARE(edit.nativeId, std::string("0x0001004A"));
        // Facts are gathered by key. One without a value is shown as its reason in brackets, so
        // the table can check both kinds in the same way.
        std::map<std::string, std::string> shown;
        for (const win16::Fact& fact : edit.facts) {
            shown[fact.key] = fact.hasValue() ? fact.value : "(" + fact.missing + ")";
        }
        // Worked out from sampleFacts: the client height is 242 - 30 = 212, process 0x20 is 32 and
        // thread 0x24 is 36. "enabled" is no because the sample does not set that state. Of the
        // style 0x50010004, the bit 0x4 belongs to the window's class and stays a number. The
        // class style 0x00024088 is 0x20000, 0x4000, 0x80 and 0x8, in the order of its names.
        const std::map<std::string, std::string> expected{
            {"native_id", "0x0001004A"},
            {"title", std::string(600, 't')},
            {"window_rect", "(-8, 10)-(352, 250), 360 x 240"},
            {"absolute_x", "-8"},
            {"absolute_y", "10"},
            {"width", "360"},
            {"height", "240"},
            {"client_rect", "(0, 30)-(344, 242), 344 x 212"},
            {"visible", "yes"},
            {"enabled", "no"},
            {"iconic", "no"},
            {"zoomed", "yes"},
            {"control_id", "15"},
            {"instance_handle", "0x00400000"},
            {"instance_module", "C:\\windows\\system32\\notepad.exe"},
            {"window_procedure", "(refused to another process (error 5))"},
            {"x_window", "0xe00001"},
            {"style", "0x50010004"},
            {"style_names", "WS_CHILD | WS_VISIBLE | WS_TABSTOP | 0x00000004"},
            {"ex_style", "0x00000200"},
            {"ex_style_names", "WS_EX_CLIENTEDGE"},
            {"parent", "0x00010068"},
            {"owner", "(none)"},
            {"class", "Edit"},
            {"class_style", "0x00024088"},
            {"class_style_names", "CS_DROPSHADOW | CS_GLOBALCLASS | CS_PARENTDC | CS_DBLCLKS"},
            {"pid", "32"},
            {"thread_id", "36"},
            {"executable", "C:\\windows\\system32\\notepad.exe"},
        };
        for (const auto& [key, text] : expected) {
            // Checked before the value is read: operator[] would add a missing key with an empty
            // text, and the comparison of sizes below would then count it.
            QVERIFY2(shown.contains(key), key.c_str());
            QCOMPARE(QString::fromStdString(shown[key]), QString::fromStdString(text));
        }
        // Equal sizes, with each expected key present, mean that the record has no key this table
        // leaves out. A new fact has to be added here.
        QCOMPARE(shown.size(), expected.size());
        for (const win16::Fact& fact : edit.facts) {
            if (fact.key == "parent") {
                // The link holds the parent's native id, the same text that windowOfNativeId
                // reads.
                QCOMPARE(fact.link, std::string("0x00010068"));
                QCOMPARE(fact.group, win16::FactGroup::Links);
            }
        }
    }

    // The rows pick styles whose bits cannot be named one at a time: a bit whose name depends on
    // the child style, a name made of two bits, a name for no bits at all, and bits without a
    // name, which are left as a number.
    void styleNamesAreTheWindowSpysOwn_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<std::uint32_t>("value");
        QTest::addColumn<QString>("names");
        // WS_OVERLAPPED has the value 0 and is named because neither WS_POPUP nor WS_CHILD is set.
        // 0x00C00000 is named once, as WS_CAPTION, and not also as WS_BORDER, which is one of its
        // two bits. 0x00020000 and 0x00010000 are the minimize and maximize boxes here.
        QTest::newRow("overlapped window")
            << "window" << std::uint32_t{0x14CF0000}
            << "WS_OVERLAPPED | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | "
               "WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX";
        // Half of WS_CAPTION is set, 0x00800000 alone, so the name is WS_BORDER.
        QTest::newRow("popup, border alone")
            << "window" << std::uint32_t{0x80800000} << "WS_POPUP | WS_BORDER";
        // 0x00020000 again, but on a child window, where it reads WS_GROUP and not WS_MINIMIZEBOX.
        QTest::newRow("child group")
            << "window" << std::uint32_t{0x40020000} << "WS_CHILD | WS_GROUP";
        // The low 16 bits mean something different for each window class, so they are put together
        // as one number, 0x0000000B.
        QTest::newRow("class bits")
            << "window" << std::uint32_t{0x4000000B} << "WS_CHILD | 0x0000000B";
        QTest::newRow("no extended style") << "extended" << std::uint32_t{0} << "none";
        // 0x80 and 0x8 have names. What remains, 0x80000000, comes last as a number, so no set bit
        // is lost.
        QTest::newRow("unnamed extended bit") << "extended" << std::uint32_t{0x80000088}
                                              << "WS_EX_TOOLWINDOW | WS_EX_TOPMOST | 0x80000000";
        // 0x20000 and 0x10000 lie above the 16 bits that a class word can hold, so the names must
        // be made from the full value.
        QTest::newRow("class, all 32 bits") << "class" << std::uint32_t{0x00030003}
                                            << "CS_DROPSHADOW | CS_IME | CS_HREDRAW | CS_VREDRAW";
    }
    void styleNamesAreTheWindowSpysOwn() {
        QFETCH(QString, kind);
        QFETCH(std::uint32_t, value);
        QFETCH(QString, names);
        // A kind other than "window" or "extended" is taken as a class style.
        const std::string got = kind == "window"     ? win16::windowStyleNames(value)
                                : kind == "extended" ? win16::extendedStyleNames(value)
                                                     : win16::classStyleNames(value);
        QCOMPARE(QString::fromStdString(got), names);
    }

    // `quarrow --wine --list` names what keeps the agent from starting, and exits with 2.
    void theProgramSaysWhyTheAgentCannotStart_data() {
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QString>("wine");
        QTest::addColumn<QString>("message");
        const QString agentFile = QStringLiteral(QUARROW_PROGRAM); // any file will do
        // The path does not exist, so the refusal names the variable that gave it and the path
        // itself.
        QTest::newRow("no agent") << "/nonexistent/quarrow-agent.exe"
                                  << "wine"
                                  << "QUARROW_AGENT names no file: /nonexistent/quarrow-agent.exe";
        // The newline at the end of the expected text shows that the line stops there and names no
        // log, as Wine was never run.
        QTest::newRow("no Wine")
            << agentFile << "/nonexistent/wine"
            << "cannot start /nonexistent/wine: no such program; install Wine (on Debian 12: "
               "apt install wine wine64), or name it in WINE\n";
        // /bin/false starts and exits with 1 at once, so the message tells of an agent that ended,
        // not of a program that is missing.
        QTest::newRow("Wine fails") << agentFile << "/bin/false"
                                    << "the Windows agent (/bin/false) ended with exit status 1";
    }
    void theProgramSaysWhyTheAgentCannotStart() {
        QFETCH(QString, agent);
        QFETCH(QString, wine);
        QFETCH(QString, message);
        // The variables go into a copy handed to the child process; the test's own environment
        // stays as it was for the tests after it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUARROW_AGENT"), agent);
        environment.insert(QStringLiteral("WINE"), wine);
        QProcess quarrow;
        quarrow.setProcessEnvironment(environment);
        quarrow.start(QStringLiteral(QUARROW_PROGRAM), {"--wine", "--list"});
        QVERIFY(quarrow.waitForFinished(20000));
        QCOMPARE(quarrow.exitCode(), 2);
        const QString error = QString::fromUtf8(quarrow.readAllStandardError());
        QVERIFY2(error.startsWith("quarrow: " + message), qPrintable(error));
        // Nothing may reach standard output, where a script that reads the listing could take it
        // for a window.
        QVERIFY(quarrow.readAllStandardOutput().isEmpty());
    }

    // What Wine says goes to a log of its own, which the message of a failure names; the
    // terminal gets the one line.
    void winesOwnLinesGoToALog() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString wine = dir.filePath(QStringLiteral("wine"));
        QFile script(wine);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho 'wine: created the configuration directory' >&2\nexit 1\n");
        script.close();
        // A new file is not executable, and without this the program could not start the script.
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUARROW_AGENT"), QStringLiteral(QUARROW_PROGRAM));
        environment.insert(QStringLiteral("WINE"), wine);
        environment.insert(QStringLiteral("XDG_STATE_HOME"), dir.path());
        QProcess quarrow;
        quarrow.setProcessEnvironment(environment);
        quarrow.start(QStringLiteral(QUARROW_PROGRAM), {"--wine", "--list"});
        QVERIFY(quarrow.waitForFinished(20000));
        QCOMPARE(quarrow.exitCode(), 2);
        const QString log = dir.filePath(QStringLiteral("quarrow/wine.log"));
        // The whole of standard error is compared, so Wine's own line appearing beside the message
        // would fail the test.
        QCOMPARE(QString::fromUtf8(quarrow.readAllStandardError()),
                 "quarrow: the Windows agent (" + wine +
                     ") ended with exit status 1 (what Wine said: " + log + ")\n");
        QFile said(log);
        QVERIFY(said.open(QIODevice::ReadOnly));
        QCOMPARE(said.readAll(), QByteArray("wine: created the configuration directory\n"));
    }

    // A window's class data is one exchange, kept while the event lasts and asked again
    // after it; its class icon comes as a picture that CopyIcon copies, and its module file
    // gets a handle of the session.
    void aWindowsClassDataIsOneExchangePerEvent() {
        agent::WindowReply edit = sampleWindow();
        // Two pixels in RGBA order: an opaque blue one and a transparent white one.
        const std::vector<std::uint8_t> rgba{0, 0, 255, 255, 255, 255, 255, 0};
        edit.iconPng = agent::pngFromRgba(2, 1, rgba);
        agent::WindowReply gone;
        gone.window = edit.window;
        gone.request = 3;
        // The answers in the order they are asked for: the walk is request 1, the window's data 2,
        // which sampleWindow carries already, and the gone window 3.
        const std::string bytes =
            goodHello() + framed(payloadOf(agent::WalkReply{{{edit.window, "", "Edit"}}, 1})) +
            framed(payloadOf(edit)) + framed(payloadOf(gone));
        win16::WineDesktop desktop(
            fakeAgent(answers(bytes), QStringLiteral("exec cat >/dev/null")));
        // The walk gives the window its session handle; 0x10086 becomes 0x0086, its low 16 bits.
        desktop.enumWindows([](win16::HWND) { return true; });
        const win16::HWND hwnd = 0x0086;
        QCOMPARE(desktop.exchanges(), std::size_t{2});

        QCOMPARE(desktop.classWord(hwnd, win16::GCW_STYLE), win16::WORD{0x4088});
        QCOMPARE(desktop.classWord(hwnd, win16::GCW_CBCLSEXTRA), win16::WORD{3});
        // An offset of zero or more reads the class's extra bytes as a little-endian word: 'A'
        // (0x41) and 'B' (0x42) give 0x4241.
        QCOMPARE(desktop.classWord(hwnd, 0), win16::WORD{0x4241});
        QCOMPARE(desktop.classWord(hwnd, 2), win16::WORD{0x0000}); // the odd byte, then none
        // The last two of the eight window extra bytes are 07 and 08, which read as 0x0807. Offset
        // 8, in the next line, is past the end and gives 0.
        QCOMPARE(desktop.windowWord(hwnd, 6), win16::WORD{0x0807});
        QCOMPARE(desktop.windowWord(hwnd, 8), win16::WORD{0});
        QCOMPARE(desktop.moduleFileName(desktop.classWord(hwnd, win16::GCW_HMODULE)),
                 std::string("C:\\windows\\system32\\notepad.exe"));
        const win16::HICON icon = desktop.classWord(hwnd, win16::GCW_HICON);
        QVERIFY(icon != 0);
        const win16::HICON copy = desktop.copyIcon(0, icon);
        QVERIFY(copy != 0 && copy != icon);
        QCOMPARE(win16::imageOfPicture(desktop.iconImage(copy)).pixel(0, 0), qRgba(0, 0, 255, 255));
        QVERIFY(desktop.destroyIcon(copy));
        QVERIFY(!desktop.destroyIcon(icon)); // the class's own is never freed
        // Hello, the walk and one request for the window: all the words read above, the module's
        // name and the icon came out of the same answer.
        QCOMPARE(desktop.exchanges(), std::size_t{3});

        // The next event asks again: the window has gone meanwhile.
        QCoreApplication::processEvents();
        QCOMPARE(desktop.className(hwnd), std::string());
        QCOMPARE(desktop.classWord(hwnd, win16::GCW_STYLE), win16::WORD{0});
        // Both reads after the event share one new exchange, just as those before it did. A gone
        // window gives an empty name and zero, not an error.
        QCOMPARE(desktop.exchanges(), std::size_t{4});
    }

    // A window learnt gone (its program closed: the top-level walk lists it no more) takes
    // the windows listed inside it along, its class icon too: their handles name nothing
    // from then on, and a new window that comes with the same handle value, or an id that
    // comes back with another class, gets a handle of its own.
    void aGoneWindowsHandlePassesToNoOtherWindow() {
        // The requests run: 1 lists Notepad and the other window, 2 the Edit inside Notepad, 3 the
        // Edit's class data, 4 no longer lists Notepad, 5 has its handle value back under another
        // class, and 6 changes the class of the other window. The numbers in the answers follow
        // this order.
        agent::WindowReply edit = sampleWindow();
        edit.window = 0x10086;
        edit.request = 3;
        edit.iconPng = agent::pngFromRgba(1, 1, std::vector<std::uint8_t>{0, 0, 255, 255});
        const agent::WalkedWindow notepad{0x10068, "Untitled - Notepad", "Notepad"};
        const agent::WalkedWindow other{0x200a0, "Other", "Other"};
        const std::string bytes =
            goodHello() + framed(payloadOf(agent::WalkReply{{notepad, other}, 1})) +
            framed(payloadOf(agent::WalkReply{{{0x10086, "", "Edit"}}, 2})) +
            framed(payloadOf(edit)) + framed(payloadOf(agent::WalkReply{{other}, 4})) +
            framed(payloadOf(agent::WalkReply{{{0x10068, "xeyes", "XEyes"}, other}, 5})) +
            framed(payloadOf(agent::WalkReply{
                {{0x10068, "xeyes", "XEyes"}, {0x200a0, "Other", "NotTheSame"}}, 6}));
        win16::WineDesktop desktop(
            fakeAgent(answers(bytes), QStringLiteral("exec cat >/dev/null")));
        // One top-level walk, one request; the handles are returned in the order the agent listed
        // the windows.
        const auto walk = [&] {
            std::vector<win16::HWND> windows;
            desktop.enumWindows([&](win16::HWND hwnd) { return windows.push_back(hwnd), true; });
            return windows;
        };
        const std::vector<win16::HWND> first = walk();
        QCOMPARE(first, (std::vector<win16::HWND>{0x68, 0xa0}));
        win16::HWND child = 0;
        // The callback returns false to stop at the first child, after keeping its handle.
        desktop.enumChildWindows(first[0], [&](win16::HWND hwnd) { return child = hwnd, false; });
        QCOMPARE(child, win16::HWND{0x86});
        const win16::HICON icon = desktop.classWord(child, win16::GCW_HICON);
        QVERIFY(!desktop.iconImage(icon).isNull());
        // Hello, the top-level walk, the child walk and the Edit's data; fetching the icon picture
        // took no exchange of its own.
        QCOMPARE(desktop.exchanges(), std::size_t{4});

        QCOMPARE(walk(), (std::vector<win16::HWND>{0xa0}));
        // Notepad and its Edit name nothing now, without the agent being asked again.
        QCOMPARE(desktop.nativeId(first[0]), std::string());
        QCOMPARE(desktop.nativeId(child), std::string());
        QCOMPARE(desktop.className(child), std::string());
        QCOMPARE(desktop.classWord(child, win16::GCW_STYLE), win16::WORD{0});
        QVERIFY(desktop.iconImage(icon).isNull());
        QCOMPARE(desktop.nativeFacts(child).status, win16::NativeFacts::Status::Gone);
        // Only the walk was added. What was asked about the gone windows since then was answered
        // without the agent.
        QCOMPARE(desktop.exchanges(), std::size_t{5});

        // The same handle value again is another window: another handle; the old one still
        // names nothing.
        const std::vector<win16::HWND> third = walk();
        QCOMPARE(third.size(), std::size_t{2});
        // The low 16 bits would give 0x68 once more, but that handle named Notepad, and a caller
        // that still had it would now reach another program's window.
        QVERIFY(third[0] != first[0] && third[0] != child && third[0] != 0);
        // The other window was listed in each walk so far with the same class, so its handle has
        // not changed.
        QCOMPARE(third[1], first[1]);
        QCOMPARE(desktop.nativeId(third[0]), std::string("0x00010068"));
        QCOMPARE(desktop.nativeId(first[0]), std::string());
        // An id listed with another class: the window it named has gone.
        const std::vector<win16::HWND> fourth = walk();
        // The same id with the same class is the same window, so it keeps the handle it got in the
        // walk before.
        QCOMPARE(fourth[0], third[0]);
        QVERIFY(fourth[1] != first[1] && fourth[1] != 0);
        QCOMPARE(desktop.nativeId(first[1]), std::string());
    }

    // Over a long session more than 65,535 windows come and go: every walk still lists every
    // window, a window that stays keeps its handle, and a gone window's handle that the
    // program holds is given to no other window.
    void aLongSessionOfWindowsNeverRunsOutOfHandles() {
        // Seventy rounds of 1,000 new windows make 70,000, more than the 65,535 values a 16-bit
        // handle has besides 0.
        constexpr std::uint32_t kRounds = 70;
        constexpr std::uint32_t kWindows = 1000;
        // Its low 16 bits are 0x0001, below the 0x100 where those of the passing windows begin, so
        // it clashes with none of them.
        const agent::WalkedWindow stays{0x7fff0001, "stays", "Stays"};
        std::string bytes = goodHello();
        for (std::uint32_t round = 0; round < kRounds; ++round) {
            agent::WalkReply walk{{stays}, round + 1};
            for (std::uint32_t i = 0; i < kWindows; ++i) {
                // Handle values whose low 16 bits repeat from round to round.
                const std::uint64_t window = (std::uint64_t{round + 1} << 16) | (i + 0x100);
                walk.windows.push_back({window, "w", "W"});
            }
            bytes += framed(payloadOf(walk));
        }
        win16::WineDesktop desktop(
            fakeAgent(answers(bytes), QStringLiteral("exec cat >/dev/null")));
        win16::HWND held = 0;
        win16::HWND staying = 0;
        for (std::uint32_t round = 0; round < kRounds; ++round) {
            // A set, so that two windows sharing one handle would make the count below fall short.
            std::set<win16::HWND> seen;
            QVERIFY(desktop.enumWindows([&](win16::HWND hwnd) {
                seen.insert(hwnd);
                return true;
            }));
            QCOMPARE(seen.size(), std::size_t{kWindows + 1});
            QVERIFY(!seen.contains(0));
            if (round == 0) {
                staying = desktop.windowOfNativeId("0x7FFF0001");
                // Taken from the middle of the sorted handles, to get one of the windows that are
                // gone in the next round.
                held = *std::next(seen.begin(), 500);
                QVERIFY(held != staying);
                // Held while its window is still listed. From the next round on the window is
                // gone, yet a new window has the same low 16 bits each time, so the hold is what
                // keeps this handle from being handed out.
                desktop.holdHandles(std::span<const win16::HWND>(&held, 1));
            } else {
                QVERIFY(!seen.contains(held));
                QVERIFY(seen.contains(staying));
            }
            // Gone windows' handles come back: far fewer than all ever seen are taken.
            QVERIFY(desktop.windowHandlesTaken() <= 3 * (kWindows + 1) + 1);
        }
        QCOMPARE(desktop.nativeId(staying), std::string("0x7FFF0001"));
        // Holding a handle reserves its value but does not keep the window: it names nothing once
        // the window has gone.
        QCOMPARE(desktop.nativeId(held), std::string());
        // Each hold is matched by a release, after which the value may be given out again.
        desktop.releaseHandles(std::span<const win16::HWND>(&held, 1));
    }

    // Two windows whose handles share their low 16 bits: the later one gets a free handle,
    // and each handle goes on naming its own window.
    void aClashOfLowBitsGetsAFreeHandle() {
        // Both values end in 0x0068. The window listed first gets that as its handle, and the
        // second needs another that is neither taken nor 0.
        agent::WalkReply walk{{{0x10068, "first", "A"}, {0x20068, "second", "B"}}, 1};
        std::string bytes = goodHello() + framed(payloadOf(walk));
        // The same two windows are listed again under the next request number, to see that the
        // first keeps 0x68 once both are known.
        walk.request = 2;
        bytes += framed(payloadOf(walk));
        win16::WineDesktop desktop(
            fakeAgent(answers(bytes), QStringLiteral("exec cat >/dev/null")));
        for (int walkNumber = 0; walkNumber < 2; ++walkNumber) {
            std::vector<std::pair<win16::HWND, std::string>> seen;
            desktop.enumWindows([&](win16::HWND hwnd) {
                // The titles come from the walk itself. Asking the agent for one here would draw
                // the second walk as the answer and end the link.
                seen.emplace_back(hwnd, desktop.windowText(hwnd));
                return true;
            });
            QCOMPARE(seen.size(), std::size_t{2});
            QCOMPARE(seen[0], std::make_pair(win16::HWND{0x68}, std::string("first")));
            QVERIFY(seen[1].first != 0x68 && seen[1].first != 0);
            QCOMPARE(seen[1].second, std::string("second"));
        }
    }
};

// The main function without a GUI: it creates a QCoreApplication, whose event loop serves qWait
// and processEvents, and QImage works without a display, so the tests need none.
QTEST_GUILESS_MAIN(TestAgentProtocol)
#include "test_agent_protocol.moc"
