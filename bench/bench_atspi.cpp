// The accessibility desktop, on a session and accessibility bus of the benchmark's own, over
// the tests' Qt program holding 5,000 widgets:
// - `quarrow --atspi --list` beside a plain python3-pyatspi walk printing the same names and
//   roles (at least 20 times faster);
// - the same listing beside the bare requests any walk of the tree must make (name, role
//   and children of every object, a level at a time, the requests of a level on their way
//   together, nothing kept), at most 2 times; the Qt program's cache call (GetItems),
//   measured alone (Qt 6.4 offers it and answers an empty list);
// - the same listing beside the processor time the Qt program itself spends answering it
//   (its user and system time while the listing runs): what bounds a walk of a program
//   that fills no cache;
// - the round trips of one walk of the whole desktop, as the backend counts them.

#include "ChildProcess.h"
#include "support/AtspiSession.h"
#include "win16/WholeDesktopRead.h"
#include "win16/atspi/AtspiDesktop.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kWidgets = 5000;

class WidgetSession {
public:
    WidgetSession() {
        if (!session_.ok()) {
            throw std::runtime_error(session_.problem().toStdString());
        }
        program_ = session_.start(QStringLiteral(QUARROW_ATSPI_TEST_APP),
                                  {QStringLiteral("--widgets"), QString::number(kWidgets)});
        if (program_ == nullptr) {
            throw std::runtime_error("the test program did not start");
        }
        for (int i = 0; i < 100 && !program_->canReadLine(); ++i) {
            program_->waitForReadyRead(100);
        }
        // Registered and read once, so that every run finds the same tree.
        win16::atspi::AtspiDesktop desktop;
        for (int i = 0; i < 100 && objects(desktop) < kWidgets; ++i) {
            QTest::qWait(100);
        }
        bus_ = QString::fromStdString(desktop.nativeId(firstWindow(desktop)));
        bus_.truncate(bus_.indexOf(QLatin1Char('/')));
    }

    static win16::HWND firstWindow(win16::atspi::AtspiDesktop& desktop) {
        win16::HWND first = 0;
        desktop.enumWindows([&](win16::HWND hwnd) {
            first = hwnd;
            return false;
        });
        return first;
    }

    static int objects(win16::atspi::AtspiDesktop& desktop) {
        const win16::WholeDesktopRead whole;
        int count = 0;
        desktop.enumWindows([&](win16::HWND window) {
            ++count;
            desktop.enumChildWindows(window, [&](win16::HWND) {
                ++count;
                return true;
            });
            return true;
        });
        return count;
    }

    // The application's bus name, and its process.
    const QString& bus() const { return bus_; }
    qint64 program() const { return program_->processId(); }
    std::string address() const {
        const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        return given == nullptr ? std::string() : std::string(given);
    }

private:
    testing::AtspiSession session_;
    QProcess* program_ = nullptr;
    QString bus_;
};

WidgetSession& widgets() {
    static WidgetSession session;
    return session;
}

// The processor time a process has used, in milliseconds.
double processorMs(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) { // utime, stime
            ticks += std::stod(field);
        }
    }
    return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void listWithQuarrow(benchmark::State& state) {
    const qint64 program = widgets().program();
    const double before = processorMs(program);
    for (auto _ : state) {
        bench::runToEnd({QUARROW_PROGRAM, "--atspi", "--list"}, "/dev/null");
    }
    state.counters["program_cpu_ms"] =
        benchmark::Counter(processorMs(program) - before, benchmark::Counter::kAvgIterations);
}

void listWithPyatspi(benchmark::State& state) {
    widgets();
    for (auto _ : state) {
        bench::runToEnd({"/usr/bin/python3", QUARROW_ATSPI_REFERENCE}, "/dev/null");
    }
}

QDBusConnection accessibilityBus() {
    static const QDBusConnection bus = [] {
        QDBusConnection session =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bench-s"));
        const QDBusMessage reply = session.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
        return QDBusConnection::connectToBus(reply.arguments().value(0).toString(),
                                             QStringLiteral("bench-a11y"));
    }();
    return bus;
}

// The requests of a walk, as plainly as they can be made: a level's name, role and children
// requests sent while the first answers are read (at most 512 objects' on their way, as Qt's
// D-Bus module slows down with thousands waiting), nothing kept but the next level's paths.
void bareRequests(benchmark::State& state) {
    constexpr std::size_t kInFlight = 512;
    const QString bus = widgets().bus();
    QDBusConnection connection = accessibilityBus();
    const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
    std::size_t objects = 0;
    int levels = 0;
    for (auto _ : state) {
        objects = 0;
        levels = 0;
        std::vector<QString> level{QStringLiteral("/org/a11y/atspi/accessible/root")};
        while (!level.empty()) {
            ++levels;
            std::vector<QString> next;
            std::deque<std::array<QDBusPendingCall, 3>> calls;
            const auto readOne = [&] {
                std::array<QDBusPendingCall, 3>& one = calls.front();
                for (QDBusPendingCall& call : one) {
                    call.waitForFinished();
                }
                const QDBusArgument children =
                    one[2].reply().arguments().value(0).value<QDBusArgument>();
                children.beginArray();
                while (!children.atEnd()) {
                    QString name;
                    QDBusObjectPath path;
                    children.beginStructure();
                    children >> name >> path;
                    children.endStructure();
                    next.push_back(path.path());
                }
                children.endArray();
                calls.pop_front();
            };
            for (const QString& path : level) {
                QDBusMessage name = QDBusMessage::createMethodCall(
                    bus, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                    QStringLiteral("Get"));
                name.setArguments({accessible, QStringLiteral("Name")});
                calls.push_back({connection.asyncCall(name),
                                 connection.asyncCall(QDBusMessage::createMethodCall(
                                     bus, path, accessible, QStringLiteral("GetRole"))),
                                 connection.asyncCall(QDBusMessage::createMethodCall(
                                     bus, path, accessible, QStringLiteral("GetChildren")))});
                if (calls.size() >= kInFlight) {
                    readOne();
                }
            }
            while (!calls.empty()) {
                readOne();
            }
            objects += level.size();
            level = std::move(next);
        }
    }
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["round_trips"] = levels;
}

// The cache call alone: what a toolkit that fills it would answer in one round trip.
void cacheCall(benchmark::State& state) {
    const QString bus = widgets().bus();
    QDBusConnection connection = accessibilityBus();
    int items = 0;
    for (auto _ : state) {
        const QDBusMessage reply = connection.call(QDBusMessage::createMethodCall(
            bus, QStringLiteral("/org/a11y/atspi/cache"), QStringLiteral("org.a11y.atspi.Cache"),
            QStringLiteral("GetItems")));
        items = reply.arguments().isEmpty() ? -1 : [&] {
            const QDBusArgument array = reply.arguments().value(0).value<QDBusArgument>();
            int count = 0;
            array.beginArray();
            while (!array.atEnd()) {
                array.beginStructure();
                array.endStructure();
                ++count;
            }
            array.endArray();
            return count;
        }();
    }
    // A label, not a counter: the spread of a counter that is 0 in every repetition is not a
    // number, which JSON cannot hold.
    state.SetLabel(std::to_string(items) + " items");
}

void walkRoundTrips(benchmark::State& state) {
    widgets();
    win16::atspi::AtspiDesktop desktop;
    std::uint64_t trips = 0;
    int objects = 0;
    for (auto _ : state) {
        const std::uint64_t before = desktop.roundTrips();
        objects = WidgetSession::objects(desktop);
        trips = desktop.roundTrips() - before;
    }
    state.counters["round_trips"] = static_cast<double>(trips);
    state.counters["objects"] = objects;
}

} // namespace

BENCHMARK(listWithQuarrow)
    ->Name("atspi/list/quarrow")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(listWithPyatspi)
    ->Name("atspi/list/pyatspi")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(bareRequests)
    ->Name("atspi/walk/bare_requests")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(cacheCall)->Name("atspi/walk/cache_call")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(walkRoundTrips)->Name("atspi/walk/program")->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
