#pragma once

// A connection of the program's own to the accessibility bus, found as AT-SPI prescribes:
// AT_SPI_BUS_ADDRESS where it is set, else the address the session bus's org.a11y.Bus
// gives. Requests go out at once and are answered later (Request), so that a walk sends
// every request of a level before it waits for any answer; each waits at most the bound
// given, however the application it asks behaves. The connection only reads: nothing here
// calls an action or sets a value.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVariant>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win16::atspi {

// An accessible object: the bus name of its application and its object path.
struct ObjectRef {
    QString bus;
    QString path;
    friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};

// How a request ended.
enum class Answer {
    Given,       // the reply is there
    Gone,        // the object or its application has gone (or never was)
    NotAnswered, // the application did not answer within the bound: it hangs or is busy
    BusLost,     // the connection to the accessibility bus has gone
};

class Request {
public:
    Request(QDBusPendingCall call, qint64 boundMs, bool pumpEvents);
    // Waits for the reply (at most the bound it was sent with) and says how it ended.
    Answer wait();
    // How it ended, without waiting: empty while it is on its way.
    std::optional<Answer> answered();
    // The reply's arguments, once wait() said Given.
    const QDBusMessage& reply() const { return reply_; }

private:
    QDBusPendingCall call_;
    QElapsedTimer sent_;
    QDBusMessage reply_;
    std::optional<Answer> answer_;
    qint64 boundMs_;
    bool pumpEvents_;
};

class AtspiBus {
public:
    // Connects; raises WindowSystemError with one line saying how to turn accessibility on
    // when there is no accessibility bus.
    explicit AtspiBus(std::chrono::milliseconds bound);
    ~AtspiBus();
    AtspiBus(const AtspiBus&) = delete;
    AtspiBus& operator=(const AtspiBus&) = delete;

    std::chrono::milliseconds bound() const { return bound_; }
    const std::string& address() const { return address_; }
    bool connected() const;

    // The application whose requests are answered by this very process's event loop (the
    // program's own windows, when it shows them): waiting for them lets that loop run,
    // user input aside, or they could never be answered.
    void setOwnBusName(const QString& bus) { ownBus_ = bus; }

    // A method of an accessible object's interface ("org.a11y.atspi.Accessible").
    Request call(const ObjectRef& object, const QString& interface, const QString& method,
                 const QVariantList& arguments = {});
    // A property of an accessible object (org.freedesktop.DBus.Properties.Get).
    Request property(const ObjectRef& object, const QString& interface, const QString& name);
    // The same, with a bound of its own: a question that is never waited for, only looked at.
    Request propertyWithin(const ObjectRef& object, const QString& interface, const QString& name,
                           std::chrono::milliseconds bound);
    // A method of the bus daemon itself (GetConnectionUnixProcessID).
    Request busDaemon(const QString& method, const QVariantList& arguments);

private:
    Request send(QDBusMessage message, std::chrono::milliseconds bound);
    void close();

    std::chrono::milliseconds bound_;
    QString name_;
    std::string address_;
    QDBusConnection connection_;
    QString ownBus_;
    QObject closer_; // closes the connection with the application object
};

// Readers of replies: each gives an empty result for a reply of another shape.
std::optional<std::vector<ObjectRef>> objectList(const QDBusMessage& reply);
std::optional<ObjectRef> objectOf(const QDBusMessage& reply);
std::optional<QVariant> variantOf(const QDBusMessage& reply); // a property's value
std::optional<std::uint32_t> unsignedOf(const QDBusMessage& reply);

// The path AT-SPI uses for "no object".
inline constexpr const char* kNullPath = "/org/a11y/atspi/null";

} // namespace win16::atspi
