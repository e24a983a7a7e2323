/*
 * Turns each bus reply about an accessible object into facts appended to the caller's vector. A
 * reader first checks that the reply is a normal return with an argument of a usable type. If it
 * is not, the reader adds one missing fact whose reason comes from whyNot. Compound values are
 * unpacked from a QDBusArgument only once their D-Bus signature matches, because extraction
 * follows the wire layout step by step. The readers share no state and can run in any order, which
 * sets only the order of the facts.
 */
#include "win16/atspi/AtspiFacts.h"

#include "win16/atspi/AtspiNames.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>

#include <algorithm>
#include <utility>

namespace win16::atspi {

namespace {

// The reason for a message that is neither a reply nor an error, as a default-constructed
// QDBusMessage is.
constexpr const char* kNotAnswered = "not given by the application";

using facts::fact;
using facts::missing;
using facts::number;

// Must be tested before arguments().constFirst(), which needs a non-empty list. An error message
// can carry arguments too, so the message type is checked as well.
bool answered(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

// Why a reply holds no value.
std::string whyNot(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // Both errors mean that the object lacks the method or interface asked for, which is
        // ordinary for many objects, so they get plain words instead of the error's name.
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface")) {
            return "not offered by the object";
        }
        return "not given: " + reply.errorName().toStdString();
    }
    // Callers come here only after failing to find a usable value, so a normal reply at this point
    // has no argument or one of the wrong type.
    return reply.type() == QDBusMessage::ReplyMessage ? "malformed" : kNotAnswered;
}

// A key for scripts: lower-case words joined by '_'.
std::string keyOf(std::string words) {
    std::replace(words.begin(), words.end(), ' ', '_');
    return words;
}

// Reads one (so) pair at the argument's current position and moves past it. On a mismatch it
// returns false before reading anything, leaving bus and path untouched.
bool readObject(const QDBusArgument& argument, QString& bus, QString& path) {
    if (argument.currentType() != QDBusArgument::StructureType ||
        argument.currentSignature() != QLatin1String("(so)")) {
        return false;
    }
    QDBusObjectPath objectPath;
    argument.beginStructure();
    argument >> bus >> objectPath;
    argument.endStructure();
    path = objectPath.path();
    return true;
}

// Qt hands over compound D-Bus values undecoded, as a QDBusArgument inside the QVariant, while
// basic types arrive already converted. The signature must match exactly, so that the caller's
// begin, read and end calls fit the data.
std::optional<QDBusArgument> argumentOf(const QVariant& value, const char* signature) {
    if (value.metaType() != QMetaType::fromType<QDBusArgument>()) {
        return std::nullopt;
    }
    auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String(signature)) {
        return std::nullopt;
    }
    return argument;
}

// A property read answers with a variant, which arrives as a QDBusVariant. Its content is
// unwrapped here: a string or integer is then ready to use, while a structure still has to go
// through argumentOf.
std::optional<QVariant> propertyOf(const QDBusMessage& reply) {
    if (!answered(reply) ||
        reply.arguments().constFirst().metaType() != QMetaType::fromType<QDBusVariant>()) {
        return std::nullopt;
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

} // namespace

// The two parts are joined without a separator, since an object path begins with '/': ":1.5" and
// "/a/b" give ":1.5/a/b".
std::string linkOf(const QString& bus, const QString& path) {
    return bus.toStdString() + path.toStdString();
}

void addTextProperty(const QDBusMessage& reply, FactGroup group, const char* key, const char* label,
                     std::vector<Fact>& facts) {
    const auto value = propertyOf(reply);
    if (!value) {
        facts.push_back(missing(group, key, label, whyNot(reply)));
        return;
    }
    const QString text = value->toString();
    // An empty string is an answer, so it is reported as "not set", apart from the reasons whyNot
    // gives for a failed request.
    facts.push_back(text.isEmpty() ? missing(group, key, label, "not set")
                                   : fact(group, key, label, text.toStdString()));
}

void addParent(const QDBusMessage& reply, std::vector<Fact>& facts) {
    const auto value = propertyOf(reply);
    QString bus;
    QString path;
    const auto object = value ? argumentOf(*value, "(so)") : std::nullopt;
    if (!object || !readObject(*object, bus, path)) {
        facts.push_back(missing(FactGroup::Links, "parent", "Parent", whyNot(reply)));
    } else if (path == QLatin1String("/org/a11y/atspi/null")) {
        // The null path is how AT-SPI says that there is no object, so it must not become a link.
        facts.push_back(missing(FactGroup::Links, "parent", "Parent", "none"));
    } else {
        Fact link = fact(FactGroup::Links, "parent", "Parent", linkOf(bus, path));
        link.link = link.value;
        facts.push_back(std::move(link));
    }
}

void addChildCount(const QDBusMessage& reply, std::vector<Fact>& facts) {
    const auto value = propertyOf(reply);
    if (!value || !value->canConvert<int>()) {
        facts.push_back(missing(FactGroup::Links, "child_count", "Children", whyNot(reply)));
        return;
    }
    facts.push_back(number(FactGroup::Links, "child_count", "Children", value->toInt()));
}

void addRole(const QDBusMessage& reply, std::vector<Fact>& facts) {
    if (!answered(reply) ||
        reply.arguments().constFirst().metaType() != QMetaType::fromType<uint>()) {
        facts.push_back(missing(FactGroup::General, "role", "Role", whyNot(reply)));
        return;
    }
    const uint role = reply.arguments().constFirst().toUInt();
    Fact made = fact(FactGroup::General, "role", "Role", roleName(role));
    // The number is kept beside the name, so the role stays exact even where roleName has only a
    // fallback such as "role 130".
    made.number = role;
    facts.push_back(std::move(made));
}

void addStates(const QDBusMessage& reply, std::vector<Fact>& facts) {
    if (!answered(reply)) {
        facts.push_back(missing(FactGroup::Styles, "states", "States", whyNot(reply)));
        return;
    }
    const auto words = qdbus_cast<QList<uint>>(reply.arguments().constFirst());
    std::string names;
    // The states are a bit set spread over 32-bit words, lowest word first. Words past the fourth
    // are ignored, so the highest bit number looked up is 3 * 32 + 31 = 127.
    for (qsizetype word = 0; word < words.size() && word < 4; ++word) {
        for (std::uint32_t bit = 0; bit < 32; ++bit) {
            if ((words[word] & (1U << bit)) != 0) {
                if (!names.empty()) {
                    names += ", ";
                }
                // Bit 1 of word 1 is state 1 * 32 + 1 = 33, "required".
                names += stateName(static_cast<std::uint32_t>(word) * 32 + bit);
            }
        }
    }
    facts.push_back(names.empty() ? missing(FactGroup::Styles, "states", "States", "none")
                                  : fact(FactGroup::Styles, "states", "States", names));
}

void addAttributes(const QDBusMessage& reply, std::vector<Fact>& facts) {
    const auto map =
        answered(reply) ? argumentOf(reply.arguments().constFirst(), "a{ss}") : std::nullopt;
    if (!map) {
        facts.push_back(missing(FactGroup::Properties, "attributes", "Attributes", whyNot(reply)));
        return;
    }
    const auto attributes = qdbus_cast<QMap<QString, QString>>(*map);
    if (attributes.isEmpty()) {
        facts.push_back(missing(FactGroup::Properties, "attributes", "Attributes", "none"));
    }
    // One fact for each attribute, with the application's own key as both key and label. QMap
    // iterates in key order, so the facts are sorted by key, whatever the order in the reply.
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it) {
        facts.push_back(fact(FactGroup::Properties, it.key().toStdString(), it.key().toStdString(),
                             it.value().toStdString()));
    }
}

void addInterfaces(const QDBusMessage& reply, std::vector<Fact>& facts) {
    if (!answered(reply)) {
        facts.push_back(missing(FactGroup::Class, "interfaces", "Interfaces", whyNot(reply)));
        return;
    }
    QStringList names = reply.arguments().constFirst().toStringList();
    for (QString& name : names) {
        // Shortens "org.a11y.atspi.Component" to "Component"; names outside that prefix stay
        // whole.
        name.remove(QStringLiteral("org.a11y.atspi."));
    }
    facts.push_back(fact(FactGroup::Class, "interfaces", "Interfaces",
                         names.join(QStringLiteral(", ")).toStdString()));
}

void addRelations(const QDBusMessage& reply, std::vector<Fact>& facts) {
    const auto list =
        answered(reply) ? argumentOf(reply.arguments().constFirst(), "a(ua(so))") : std::nullopt;
    if (!list) {
        facts.push_back(missing(FactGroup::Links, "relations", "Relations", whyNot(reply)));
        return;
    }
    // The begin and end calls must mirror the signature a(ua(so)): an array of structures, each
    // holding a relation number and an array of target objects.
    list->beginArray();
    while (!list->atEnd()) {
        uint type = 0;
        list->beginStructure();
        *list >> type;
        std::vector<std::string> targets;
        list->beginArray();
        while (!list->atEnd()) {
            QString bus;
            QString path;
            if (!readObject(*list, bus, path)) {
                // The targets of this relation are dropped, as they become facts only after its
                // structure is closed; relations read before it keep theirs.
                return;
            }
            targets.push_back(linkOf(bus, path));
        }
        list->endArray();
        list->endStructure();
        const std::string name = relationName(type);
        std::string label = name;
        // Capitalises by ASCII arithmetic, which needs a non-empty name starting with a lower-case
        // letter; the table's names and the fallback "relation N" both do. Relation 2 gives the
        // label "Labelled by" and the key "labelled_by".
        label[0] = static_cast<char>(label[0] - 'a' + 'A');
        // One fact a target, so that each can be followed.
        for (const std::string& target : targets) {
            Fact made = fact(FactGroup::Links, keyOf(name), label, target);
            made.link = target;
            facts.push_back(std::move(made));
        }
    }
    list->endArray();
}

void addExtents(const QDBusMessage& reply, bool inWindow, std::vector<Fact>& facts) {
    // Only X and Y carry the note, because width and height do not depend on the origin.
    const std::string where = inWindow ? " (in its window)" : "";
    const auto box =
        answered(reply) ? argumentOf(reply.arguments().constFirst(), "(iiii)") : std::nullopt;
    if (!box) {
        // One missing fact under "x" stands for all four values.
        facts.push_back(missing(FactGroup::General, "x", "X" + where, whyNot(reply)));
        return;
    }
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    box->beginStructure();
    *box >> x >> y >> width >> height;
    box->endStructure();
    facts.push_back(number(FactGroup::General, "x", "X" + where, x));
    facts.push_back(number(FactGroup::General, "y", "Y" + where, y));
    facts.push_back(number(FactGroup::General, "width", "Width", width));
    facts.push_back(number(FactGroup::General, "height", "Height", height));
    if (inWindow) {
        facts.push_back(missing(FactGroup::General, "screen_position", "Position on screen",
                                "not available on Wayland, which gives no screen coordinates"));
    }
}

} // namespace win16::atspi
