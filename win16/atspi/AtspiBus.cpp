/*
 * Connects to the accessibility bus, sends method calls over it without blocking, and reads typed
 * values out of the replies. The constructor finds the bus address, over a short-lived session
 * connection if need be, and throws when there is no bus to reach. Each kind of call builds a
 * message and passes it to send, which returns a Request; waiting on that sorts the outcome into
 * an Answer and keeps the reply. The functions at the end check a reply's type before reading it
 * and give nullopt for any other shape.
 */
#include "win16/atspi/AtspiBus.h"

#include "win16/WindowSystem.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QThread>

#include <atomic>
#include <cstdlib>

namespace win16::atspi {

namespace {

const QString kDaemon = QStringLiteral("org.freedesktop.DBus");
const QString kDaemonPath = QStringLiteral("/org/freedesktop/DBus");

constexpr const char* kTurnOn =
    "no accessibility bus: turn accessibility on (on GNOME: gsettings set "
    "org.gnome.desktop.interface toolkit-accessibility true; elsewhere install at-spi2-core "
    "and log in again), then start the programs to inspect";

// Numbers the connections, because Qt knows each by name and would hand back an existing one for a
// name already in use.
std::atomic<int> connectionsMade{0};

// Where the accessibility bus is, or empty when there is none to be found.
QString accessibilityBusAddress(const QString& sessionName, std::chrono::milliseconds bound) {
    // The environment wins over the session bus; a variable that is set but empty counts as unset.
    if (const char* given = std::getenv("AT_SPI_BUS_ADDRESS"); given != nullptr && *given != 0) {
        return QString::fromLocal8Bit(given);
    }
    QDBusConnection session =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, sessionName);
    QString address;
    if (session.isConnected()) {
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        // Blocks the caller, for at most the bound; an error or an empty reply leaves the address
        // empty.
        const QDBusMessage reply = session.call(ask, QDBus::Block, static_cast<int>(bound.count()));
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            address = reply.arguments().constFirst().toString();
        }
    }
    // Reached on failure too, so the name is given up either way.
    QDBusConnection::disconnectFromBus(sessionName);
    return address;
}

} // namespace

Request::Request(QDBusPendingCall call, qint64 boundMs, bool pumpEvents)
    : call_(std::move(call)), boundMs_(boundMs), pumpEvents_(pumpEvents) {
    // The clock starts just after the call went out, so it can read slightly less than the bound
    // when the call times out; wait allows for that.
    sent_.start();
}

// Never blocks: wait is entered only when the answer is known or the call has finished, and then
// it returns at once.
std::optional<Answer> Request::answered() {
    if (!answer_ && !call_.isFinished()) {
        return std::nullopt;
    }
    return wait();
}

Answer Request::wait() {
    // The outcome is settled once; later calls return the same answer without touching the call
    // again.
    if (answer_) {
        return *answer_;
    }
    if (pumpEvents_) {
        // This process answers the request itself, from its event loop.
        while (!call_.isFinished()) {
            // Blocking here would stop the very loop that has to produce the reply. User input
            // stays queued meanwhile, so no click or key is handled in the middle of a wait.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::usleep(100);
        }
    } else {
        call_.waitForFinished();
    }
    reply_ = call_.reply();
    if (reply_.type() == QDBusMessage::ReplyMessage) {
        answer_ = Answer::Given;
        return *answer_;
    }
    const QString error = reply_.errorName();
    if (error == QLatin1String("org.freedesktop.DBus.Error.Disconnected")) {
        answer_ = Answer::BusLost;
    } else if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
               error == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
               error == QLatin1String("org.freedesktop.DBus.Error.TimedOut")) {
        // The bus says NoReply too when an application leaves before it answers, as itself;
        // the wait that ran to the bound is told by this end of the connection, from no one.
        const bool ranOut =
            reply_.service().isEmpty() && call_.isFinished() && sent_.elapsed() + 50 >= boundMs_;
        answer_ = ranOut ? Answer::NotAnswered : Answer::Gone;
    } else {
        // Every other error, such as an unknown object or method, is treated as the object being
        // gone.
        answer_ = Answer::Gone;
    }
    return *answer_;
}

// connection_ starts as an unconnected placeholder, since the address must be found before the
// real connection can be made.
AtspiBus::AtspiBus(std::chrono::milliseconds bound)
    : bound_(bound), name_(QStringLiteral("quarrow-atspi-%1").arg(++connectionsMade)),
      connection_(QDBusConnection(QString())) {
    const QString address = accessibilityBusAddress(name_ + QStringLiteral("-session"), bound_);
    if (address.isEmpty()) {
        throw WindowSystemError(kTurnOn);
    }
    address_ = address.toStdString();
    connection_ = QDBusConnection::connectToBus(address, name_);
    if (!connection_.isConnected()) {
        // The destructor does not run when a constructor throws, so the name must be released
        // here.
        QDBusConnection::disconnectFromBus(name_);
        throw WindowSystemError(std::string(kTurnOn) + " (the bus at " + address_ +
                                " does not answer)");
    }
    // A desktop kept past the application object (until the program's static objects go,
    // Qt D-Bus's types among them) would read late messages against types that are gone.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        // closer_ is the receiver, so the link ends with it and the lambda cannot run on a
        // destroyed bus.
        QObject::connect(application, &QObject::destroyed, &closer_, [this] { close(); });
    }
}

AtspiBus::~AtspiBus() {
    close();
}

// Can run twice, at the application's end and again from the destructor; the second run finds
// nothing left to close. Our own handle is dropped first, so that it does not keep the connection
// open.
void AtspiBus::close() {
    connection_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name_);
}

bool AtspiBus::connected() const {
    return connection_.isConnected();
}

Request AtspiBus::send(QDBusMessage message, std::chrono::milliseconds bound) {
    // A call addressed to this process's own bus name must be answered by its own event loop, so
    // its Request pumps events while waiting. While ownBus_ is empty no call is taken for one.
    const bool own = !ownBus_.isEmpty() && message.service() == ownBus_;
    // The same bound goes to Qt as the timeout and to the Request, which needs it to tell a
    // timeout from an early loss.
    return Request(connection_.asyncCall(message, static_cast<int>(bound.count())), bound.count(),
                   own);
}

Request AtspiBus::call(const ObjectRef& object, const QString& interface, const QString& method,
                       const QVariantList& arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(object.bus, object.path, interface, method);
    message.setArguments(arguments);
    return send(std::move(message), bound_);
}

Request AtspiBus::property(const ObjectRef& object, const QString& interface, const QString& name) {
    return propertyWithin(object, interface, name, bound_);
}

// Goes through the standard Properties interface, so the value comes back wrapped in a variant,
// for variantOf to unwrap.
Request AtspiBus::propertyWithin(const ObjectRef& object, const QString& interface,
                                 const QString& name, std::chrono::milliseconds bound) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        object.bus, object.path, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    message.setArguments({interface, name});
    return send(std::move(message), bound);
}

Request AtspiBus::busDaemon(const QString& method, const QVariantList& arguments) {
    // The daemon's service name and its interface name are the same string, hence kDaemon twice.
    QDBusMessage message = QDBusMessage::createMethodCall(kDaemon, kDaemonPath, kDaemon, method);
    message.setArguments(arguments);
    return send(std::move(message), bound_);
}

namespace {

std::optional<QDBusArgument> firstArgument(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    const QVariant& first = reply.arguments().constFirst();
    // Qt leaves structures and arrays of them packed as QDBusArgument but unpacks simple types
    // itself, so any other type here means the reply has another shape.
    if (first.metaType() != QMetaType::fromType<QDBusArgument>()) {
        return std::nullopt;
    }
    return first.value<QDBusArgument>();
}

bool readObject(const QDBusArgument& argument, ObjectRef& object) {
    // The signature is checked before anything is read, because reading moves the argument forward
    // and a mismatch could not be undone.
    if (argument.currentType() != QDBusArgument::StructureType ||
        argument.currentSignature() != QLatin1String("(so)")) {
        return false;
    }
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> object.bus >> path;
    argument.endStructure();
    object.path = path.path();
    return true;
}

} // namespace

// An empty array gives an empty list, while nullopt means the reply was an error or had another
// shape. Null references are left out, so the list can be shorter than the array sent.
std::optional<std::vector<ObjectRef>> objectList(const QDBusMessage& reply) {
    const auto argument = firstArgument(reply);
    if (!argument || argument->currentSignature() != QLatin1String("a(so)")) {
        return std::nullopt;
    }
    std::vector<ObjectRef> objects;
    argument->beginArray();
    while (!argument->atEnd()) {
        ObjectRef object;
        if (!readObject(*argument, object)) {
            return std::nullopt;
        }
        if (object.path != QLatin1String(kNullPath)) {
            objects.push_back(std::move(object));
        }
    }
    argument->endArray();
    return objects;
}

// Unlike objectList, this returns a null reference as it came, so the caller must compare the path
// with kNullPath.
std::optional<ObjectRef> objectOf(const QDBusMessage& reply) {
    const auto argument = firstArgument(reply);
    ObjectRef object;
    if (!argument || !readObject(*argument, object)) {
        return std::nullopt;
    }
    return object;
}

std::optional<QVariant> variantOf(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    const QVariant& first = reply.arguments().constFirst();
    if (first.metaType() != QMetaType::fromType<QDBusVariant>()) {
        return std::nullopt;
    }
    // Two layers come off: the reply's argument holds a QDBusVariant, which holds the value
    // itself.
    return first.value<QDBusVariant>().variant();
}

std::optional<std::uint32_t> unsignedOf(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    const QVariant& first = reply.arguments().constFirst();
    // Requires exactly an unsigned 32-bit argument; toUInt alone would also convert a string such
    // as "7" or a signed number.
    if (first.metaType() != QMetaType::fromType<uint>()) {
        return std::nullopt;
    }
    return first.toUInt();
}

} // namespace win16::atspi
