#pragma once

// The native facts of an accessible object, made from the answers of the bus: what the
// Properties window shows of it. Each reader takes a reply as it came (an error or a reply
// of another shape included) and adds the facts it holds, or a fact that says why it has
// none.

#include "win16/NativeFacts.h"

#include <QDBusMessage>

#include <string>
#include <vector>

namespace win16::atspi {

// The native id of an object, as a fact's link names it.
std::string linkOf(const QString& bus, const QString& path);

// A text property of org.a11y.atspi.Accessible (Name, Description, AccessibleId), each
// asked alone: GetAll makes a Qt 6.4 program leave the accessibility bus.
void addTextProperty(const QDBusMessage& reply, FactGroup group, const char* key, const char* label,
                     std::vector<Fact>& facts);
void addParent(const QDBusMessage& reply, std::vector<Fact>& facts);
void addChildCount(const QDBusMessage& reply, std::vector<Fact>& facts);
void addRole(const QDBusMessage& reply, std::vector<Fact>& facts);
void addStates(const QDBusMessage& reply, std::vector<Fact>& facts);
void addAttributes(const QDBusMessage& reply, std::vector<Fact>& facts);
void addInterfaces(const QDBusMessage& reply, std::vector<Fact>& facts);
void addRelations(const QDBusMessage& reply, std::vector<Fact>& facts);
// Component.GetExtents: on screen (X11), or in the object's window (Wayland, where there
// are no screen coordinates: `inWindow`, and the fact says so).
void addExtents(const QDBusMessage& reply, bool inWindow, std::vector<Fact>& facts);

} // namespace win16::atspi
