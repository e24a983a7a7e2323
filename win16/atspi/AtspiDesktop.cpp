#include "win16/atspi/AtspiDesktop.h"

#include "win16/LocalProcess.h"
#include "win16/atspi/AtspiFacts.h"
#include "win16/atspi/AtspiNames.h"

#include <QDBusArgument>

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace win16::atspi {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kName = QStringLiteral("Name");
const QString kGetRole = QStringLiteral("GetRole");
const QString kGetChildren = QStringLiteral("GetChildren");

// Objects whose requests are on their way at once in a walk.
constexpr std::size_t kObjectsInFlight = 512;
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";

std::string nativeIdOf(const ObjectRef& ref) {
    return ref.bus.toStdString() + ref.path.toStdString();
}

bool isPathElement(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A bus name followed by an object path, as nativeId() spells them; empty when the text is
// not one.
std::optional<ObjectRef> parseNativeId(std::string_view id) {
    const auto slash = id.find('/');
    if (slash == 0 || slash == std::string_view::npos || id.size() > 1024) {
        return std::nullopt;
    }
    const std::string_view bus = id.substr(0, slash);
    const std::string_view path = id.substr(slash);
    const bool busOk = std::all_of(bus.begin(), bus.end(), [](char c) {
        return isPathElement(c) || c == ':' || c == '.' || c == '-';
    });
    bool pathOk = path.size() == 1 || path.back() != '/';
    for (std::size_t i = 1; i < path.size() && pathOk; ++i) {
        pathOk = isPathElement(path[i]) || (path[i] == '/' && path[i - 1] != '/');
    }
    if (!busOk || !pathOk) {
        return std::nullopt;
    }
    return ObjectRef{QString::fromLatin1(bus.data(), static_cast<qsizetype>(bus.size())),
                     QString::fromLatin1(path.data(), static_cast<qsizetype>(path.size()))};
}

std::string textOf(const QVariant& value) {
    return value.toString().toStdString();
}

} // namespace

// While a walk's callbacks run, the texts they ask are answered from what the walk read;
// outside walks (and whole-desktop reads) every text is asked afresh.
class AtspiDesktop::WalkScope {
public:
    explicit WalkScope(AtspiDesktop& desktop) : desktop_(desktop) { ++desktop_.walksRunning_; }
    ~WalkScope() { --desktop_.walksRunning_; }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

private:
    AtspiDesktop& desktop_;
};

AtspiDesktop::AtspiDesktop(Notice notice, std::chrono::milliseconds answerBound)
    : bus_(answerBound), notice_(std::move(notice)) {}

AtspiDesktop::~AtspiDesktop() = default;

AtspiDesktop::Node* AtspiDesktop::node(HWND hwnd) {
    const auto found = nodes_.find(hwnd);
    return found == nodes_.end() ? nullptr : &found->second;
}

const AtspiDesktop::Node* AtspiDesktop::node(HWND hwnd) const {
    const auto found = nodes_.find(hwnd);
    return found == nodes_.end() ? nullptr : &found->second;
}

HWND AtspiDesktop::handleOf(const ObjectRef& ref, HWND) {
    const auto handle = handles_.handleFor(nativeIdOf(ref));
    if (!handle) {
        return 0; // every handle is taken: the object cannot be named
    }
    if (const auto [made, fresh] = nodes_.try_emplace(*handle); fresh || made->second.gone) {
        made->second = Node{}; // a handle given back names only the object given it now
        made->second.ref = ref;
    }
    return *handle;
}

void AtspiDesktop::retire(HWND hwnd) const {
    std::vector<HWND> pending{hwnd};
    while (!pending.empty()) {
        const auto found = nodes_.find(pending.back());
        pending.pop_back();
        if (found == nodes_.end() || found->second.gone) {
            continue;
        }
        Node& object = found->second;
        object.gone = true;
        handles_.retire(nativeIdOf(object.ref));
        pending.insert(pending.end(), object.children.begin(), object.children.end());
        object.children.clear();
    }
}

void AtspiDesktop::retireLeft(const std::vector<std::string>& buses) {
    std::vector<std::string> left;
    for (const auto& [bus, application] : applications_) {
        if (std::find(buses.begin(), buses.end(), bus) == buses.end()) {
            left.push_back(bus);
        }
    }
    if (left.empty()) {
        return;
    }
    for (const auto& [hwnd, object] : nodes_) {
        if (!object.gone &&
            std::find(left.begin(), left.end(), object.ref.bus.toStdString()) != left.end()) {
            retire(hwnd);
        }
    }
    for (const std::string& bus : left) {
        applications_.erase(bus);
    }
}

void AtspiDesktop::collect() {
    std::vector<HWND> freed;
    handles_.collect([&](HWND hwnd) {
        nodes_.erase(hwnd);
        freed.push_back(hwnd);
    });
    if (freed.empty()) {
        return;
    }
    // A living object's list may still name a child learnt gone by a request of its own.
    std::sort(freed.begin(), freed.end());
    for (auto& [hwnd, object] : nodes_) {
        std::erase_if(object.children, [&](HWND child) {
            return std::binary_search(freed.begin(), freed.end(), child);
        });
    }
}

AtspiDesktop::Application* AtspiDesktop::applicationOf(const Node& node) {
    const auto found = applications_.find(node.ref.bus.toStdString());
    return found == applications_.end() ? nullptr : &found->second;
}

const AtspiDesktop::Application* AtspiDesktop::applicationOf(const Node& node) const {
    const auto found = applications_.find(node.ref.bus.toStdString());
    return found == applications_.end() ? nullptr : &found->second;
}

void AtspiDesktop::lost(Answer answer) const {
    if (answer == Answer::BusLost && !lostTold_) {
        lostTold_ = true;
        throw WindowSystemError("the connection to the accessibility bus was lost");
    }
}

std::vector<std::string> AtspiDesktop::applications() {
    static const ObjectRef registry{QStringLiteral("org.a11y.atspi.Registry"),
                                    QString::fromLatin1(kRootPath)};
    Request children = bus_.call(registry, kAccessible, kGetChildren);
    const Answer answer = children.wait();
    ++roundTrips_;
    lost(answer);
    if (answer != Answer::Given) {
        throw WindowSystemError("the accessibility registry did not answer");
    }
    const auto listed = objectList(children.reply());
    if (!listed) {
        throw WindowSystemError("the accessibility registry answered with no list of "
                                "applications");
    }
    std::vector<std::string> buses;
    for (const ObjectRef& ref : *listed) {
        std::string bus = ref.bus.toStdString();
        if (std::find(buses.begin(), buses.end(), bus) != buses.end()) {
            continue;
        }
        Application& application = applications_[bus];
        if (const Node* root = node(application.root); root == nullptr || root->gone) {
            application.root = handleOf(ref, 0);
        }
        if (!application.answering && answersAgain(application)) {
            application.answering = true;
        }
        buses.push_back(std::move(bus));
    }
    retireLeft(buses);
    askProcesses(buses);
    return buses;
}

void AtspiDesktop::askProcesses(const std::vector<std::string>& buses) {
    std::vector<std::pair<std::string, Request>> processes;
    for (const std::string& bus : buses) {
        if (!applications_[bus].asked) {
            processes.emplace_back(bus, bus_.busDaemon(QStringLiteral("GetConnectionUnixProcessID"),
                                                       {QString::fromStdString(bus)}));
        }
    }
    if (!processes.empty()) {
        ++roundTrips_;
    }
    for (auto& [bus, request] : processes) {
        const Answer given = request.wait();
        lost(given);
        Application& application = applications_[bus];
        application.asked = true;
        if (const auto pid = unsignedOf(request.reply()); given == Answer::Given && pid) {
            application.pid = *pid;
            application.started = processStartTime(*pid);
            if (*pid == static_cast<std::uint32_t>(::getpid())) {
                bus_.setOwnBusName(QString::fromStdString(bus));
            }
        }
    }
}

void AtspiDesktop::read(std::vector<HWND> level, int depth) {
    struct Asked {
        HWND hwnd;
        Request name;
        Request role;
        std::optional<Request> children;
    };
    const std::uint64_t walk = ++walks_;
    std::vector<HWND> next;
    std::vector<HWND> unlisted; // children that a parent's walk no longer lists
    // Reads one object's answers; its children go to the next level.
    const auto finish = [&](Asked& one) {
        const Answer answers[] = {one.name.wait(), one.role.wait(),
                                  one.children ? one.children->wait() : Answer::Given};
        for (const Answer answer : answers) {
            lost(answer);
        }
        Node& object = nodes_.at(one.hwnd);
        if (object.gone) {
            return; // it went with an object read before it in this walk
        }
        const auto has = [&](Answer wanted) {
            return std::find(std::begin(answers), std::end(answers), wanted) != std::end(answers);
        };
        if (has(Answer::NotAnswered) && !ended(object)) {
            if (Application* application = applicationOf(object);
                application != nullptr && application->answering) {
                giveUp(*application);
            }
            object.walk = 0;
            return;
        }
        const auto name = variantOf(one.name.reply());
        const auto role = unsignedOf(one.role.reply());
        const auto children = one.children ? objectList(one.children->reply()) : std::nullopt;
        if (has(Answer::Gone) || !name || !role || (one.children && !children)) {
            retire(one.hwnd);
            return;
        }
        object.name = textOf(*name);
        object.role = *role;
        if (children) {
            std::vector<HWND> before = std::move(object.children);
            object.children.clear();
            object.children.reserve(children->size());
            for (const ObjectRef& ref : *children) {
                if (const HWND child = handleOf(ref, one.hwnd)) {
                    nodes_.at(child).listed = walk;
                    object.children.push_back(child);
                    next.push_back(child);
                }
            }
            unlisted.insert(unlisted.end(), before.begin(), before.end());
        }
    };
    // The requests of a level go out while the answers of the first come in; a bounded
    // number are on their way at any time, which keeps the bus busy without the cost of
    // thousands of calls waiting at once.
    std::deque<Asked> inFlight;
    while (!level.empty()) {
        for (const HWND hwnd : level) {
            Node* object = node(hwnd);
            const Application* application = object ? applicationOf(*object) : nullptr;
            if (object == nullptr || object->walk == walk ||
                (application != nullptr && !answering(*object))) {
                continue; // read already (a loop in the tree), or its application hangs
            }
            object->walk = walk; // taken back if it is not read
            inFlight.push_back({hwnd, bus_.property(object->ref, kAccessible, kName),
                                bus_.call(object->ref, kAccessible, kGetRole),
                                depth != 0 ? std::optional<Request>(
                                                 bus_.call(object->ref, kAccessible, kGetChildren))
                                           : std::nullopt});
            if (inFlight.size() >= kObjectsInFlight) {
                finish(inFlight.front());
                inFlight.pop_front();
            }
        }
        if (inFlight.empty()) {
            break;
        }
        ++roundTrips_;
        while (!inFlight.empty()) {
            finish(inFlight.front());
            inFlight.pop_front();
        }
        level = std::move(next);
        next.clear();
        if (depth > 0) {
            --depth;
        }
    }
    // Gone, unless another parent listed it in this walk (an object moved).
    for (const HWND child : unlisted) {
        if (const Node* object = node(child); object != nullptr && object->listed != walk) {
            retire(child);
        }
    }
}

void AtspiDesktop::readAlone(HWND hwnd) const {
    const Node* object = node(hwnd);
    if (object == nullptr || object->gone) {
        return; // a gone object's path may name another object now: it is never asked
    }
    if (!answering(*object)) {
        return; // what the last walk read stands until the application answers again
    }
    Request name = bus_.property(object->ref, kAccessible, kName);
    Request role = bus_.call(object->ref, kAccessible, kGetRole);
    const Answer nameAnswer = name.wait();
    const Answer roleAnswer = role.wait();
    ++roundTrips_;
    lost(nameAnswer);
    lost(roleAnswer);
    Node& changed = nodes_.at(hwnd);
    const auto text = variantOf(name.reply());
    const auto number = unsignedOf(role.reply());
    if (nameAnswer == Answer::Given && roleAnswer == Answer::Given && text && number) {
        changed.name = textOf(*text);
        changed.role = *number;
    } else if ((nameAnswer != Answer::NotAnswered && roleAnswer != Answer::NotAnswered) ||
               ended(changed)) {
        retire(hwnd);
    }
}

bool AtspiDesktop::visitAll(const std::vector<HWND>& handles, const Visitor& visit) {
    bool completed = true;
    for (const HWND hwnd : handles) {
        if (!visit(hwnd)) {
            completed = false;
            break;
        }
    }
    if (handles_.refusedAny() && !tooManyTold_) {
        tooManyTold_ = true;
        if (notice_) {
            notice_("the accessibility bus has more objects than the 65,535 handles that can "
                    "name them; the objects met after those are not listed");
        }
    }
    return completed;
}

void AtspiDesktop::giveUp(Application& application) {
    application.answering = false;
    if (const Node* root = node(application.root)) {
        application.probe = bus_.propertyWithin(root->ref, kAccessible, kName, kProbeBound);
    }
}

bool AtspiDesktop::answersAgain(Application& application) {
    const std::optional<Answer> answer =
        application.probe ? application.probe->answered() : std::nullopt;
    if (application.probe && !answer) {
        return false; // still on its way: it has not answered yet
    }
    if (answer && *answer != Answer::NotAnswered) {
        application.probe.reset(); // it answered (or left): the walk reads what there is
        return true;
    }
    giveUp(application); // the question ran out: it is asked anew, still without a wait
    return false;
}

bool AtspiDesktop::ended(const Node& node) const {
    const Application* application = applicationOf(node);
    return application != nullptr && application->pid != 0 &&
           processStartTime(application->pid) != application->started;
}

bool AtspiDesktop::answering(const Node& node) const {
    const Application* application = applicationOf(node);
    // One that ended is asked again, to find its objects gone.
    return application == nullptr || application->answering || ended(node);
}

bool AtspiDesktop::isUnansweredRoot(HWND hwnd, const Node& node) const {
    const Application* application = applicationOf(node);
    return application != nullptr && application->root == hwnd && !answering(node);
}

std::string AtspiDesktop::unansweredText(const Node& node) const {
    const Application* application = applicationOf(node);
    std::string program = node.name;
    if (program.empty() && application != nullptr && application->pid != 0) {
        program = std::filesystem::path(processFileName(application->pid)).filename().string();
    }
    if (program.empty()) {
        program = node.ref.bus.toStdString();
    }
    if (application != nullptr && application->pid != 0) {
        program += " (process " + std::to_string(application->pid) + ")";
    }
    const auto bound = bus_.bound().count();
    return program + ": did not answer within " +
           (bound % 1000 == 0 ? std::to_string(bound / 1000) + " s"
                              : std::to_string(bound) + " ms");
}

bool AtspiDesktop::enumWindows(const Visitor& visit) {
    if (lostTold_) {
        return true;
    }
    if (walksRunning_ == 0) {
        collect();
    }
    const WalkScope scope(*this);
    const std::vector<std::string> buses = applications();
    std::vector<HWND> roots;
    for (const std::string& bus : buses) {
        if (const HWND root = applications_[bus].root) {
            roots.push_back(root);
        }
    }
    const bool whole = wholeReads_ > 0;
    read(roots, whole ? -1 : 1);
    if (whole) {
        wholeWalk_ = walks_;
    }
    std::vector<HWND> top;
    for (const std::string& bus : buses) {
        const Application& application = applications_[bus];
        const Node* root = node(application.root);
        if (root == nullptr) {
            continue;
        }
        if (root->walk != walks_) {
            if (!application.answering) {
                top.push_back(application.root); // its entry says that it did not answer
            }
            continue;
        }
        for (const HWND window : root->children) {
            const Node* object = node(window);
            if (object != nullptr && !object->gone &&
                (object->walk == walks_ || !application.answering)) {
                top.push_back(window);
            }
        }
    }
    return visitAll(top, visit);
}

bool AtspiDesktop::enumChildWindows(HWND parent, const Visitor& visit) {
    const Node* start = node(parent);
    if (lostTold_ || start == nullptr || start->gone || isUnansweredRoot(parent, *start)) {
        return true;
    }
    const WalkScope scope(*this);
    if (wholeReads_ == 0 || wholeWalk_ == 0 || start->walk != wholeWalk_) {
        read({parent}, -1);
    }
    // Each object before its children, in the order the toolkit gives them.
    std::vector<HWND> descendants;
    std::vector<bool> seen(HandleTable<std::string>::kCapacity + 1);
    seen[parent] = true;
    std::vector<HWND> pending;
    const auto pushChildren = [&](const Node& object) {
        pending.insert(pending.end(), object.children.rbegin(), object.children.rend());
    };
    if (const Node* object = node(parent); object != nullptr && !object->gone) {
        pushChildren(*object);
    }
    while (!pending.empty()) {
        const HWND next = pending.back();
        pending.pop_back();
        const Node* object = node(next);
        if (seen[next] || object == nullptr || object->gone || object->walk == 0) {
            continue;
        }
        seen[next] = true;
        descendants.push_back(next);
        pushChildren(*object);
    }
    return visitAll(descendants, visit);
}

std::uint32_t AtspiDesktop::processOf(HWND hwnd) const {
    const Node* object = node(hwnd);
    const Application* application = object ? applicationOf(*object) : nullptr;
    return application == nullptr ? 0 : application->pid;
}

std::vector<HWND> AtspiDesktop::childrenOf(HWND hwnd) const {
    std::vector<HWND> children;
    if (const Node* object = node(hwnd); object != nullptr && !object->gone) {
        for (const HWND child : object->children) {
            const Node* known = node(child);
            if (known != nullptr && !known->gone && known->walk != 0) {
                children.push_back(child);
            }
        }
    }
    return children;
}

std::string AtspiDesktop::windowText(HWND hwnd) const {
    const Node* object = node(hwnd);
    if (object == nullptr) {
        return {};
    }
    if (isUnansweredRoot(hwnd, *object)) {
        return unansweredText(*object);
    }
    if (!remembered() || object->walk == 0) {
        readAlone(hwnd);
    }
    return object->gone ? std::string() : object->name;
}

std::string AtspiDesktop::className(HWND hwnd) const {
    const Node* object = node(hwnd);
    if (object == nullptr) {
        return {};
    }
    if (isUnansweredRoot(hwnd, *object)) {
        return roleName(75); // application
    }
    if (!remembered() || object->walk == 0) {
        readAlone(hwnd);
    }
    return object->gone ? std::string() : roleName(object->role);
}

WORD AtspiDesktop::classWord(HWND hwnd, int index) const {
    const Node* object = node(hwnd);
    if (object == nullptr || object->gone || index != GCW_HMODULE) {
        return 0; // no class styles, extra bytes or icons
    }
    const Application* application = applicationOf(*object);
    return application == nullptr ? 0 : modules_.moduleOf(application->pid, application->started);
}

WORD AtspiDesktop::windowWord(HWND, int) const {
    return 0;
}

std::string AtspiDesktop::moduleFileName(HINSTANCE module) const {
    return modules_.fileName(module);
}

HICON AtspiDesktop::copyIcon(HINSTANCE, HICON icon) {
    if (icon == 0) {
        return 0;
    }
    throw WindowSystemError("no icon has the handle " + std::to_string(icon));
}

bool AtspiDesktop::destroyIcon(HICON) {
    return false;
}

Picture AtspiDesktop::iconImage(HICON) const {
    return {};
}

void AtspiDesktop::beginWholeDesktopRead() {
    if (wholeReads_++ == 0) {
        wholeWalk_ = 0;
    }
}

void AtspiDesktop::endWholeDesktopRead() {
    if (--wholeReads_ == 0) {
        wholeWalk_ = 0;
    }
}

std::string AtspiDesktop::nativeId(HWND hwnd) const {
    const Node* object = node(hwnd);
    return object == nullptr || object->gone ? std::string() : nativeIdOf(object->ref);
}

HWND AtspiDesktop::windowOfNativeId(std::string_view id) {
    const auto ref = parseNativeId(id);
    if (!ref) {
        return 0;
    }
    if (const auto known = handles_.find(std::string(id))) {
        readAlone(*known);
        return node(*known)->gone ? 0 : *known;
    }
    if (const auto application = applications_.find(ref->bus.toStdString());
        application != applications_.end() && !application->second.answering) {
        return 0; // it is not asked while it does not answer
    }
    // A handle only for an object that answers.
    Request name = bus_.property(*ref, kAccessible, kName);
    const Answer answer = name.wait();
    ++roundTrips_;
    lost(answer);
    if (answer != Answer::Given) {
        return 0;
    }
    // Its application is known from then on, as a walk would have found it.
    const std::string bus = ref->bus.toStdString();
    if (Application& application = applications_[bus]; application.root == 0) {
        application.root = handleOf({ref->bus, QString::fromLatin1(kRootPath)}, 0);
    }
    askProcesses({bus});
    const HWND hwnd = handleOf(*ref, 0);
    if (hwnd != 0) {
        readAlone(hwnd);
    }
    return hwnd;
}

namespace {

// A process whose windows are on a Wayland compositor, as its environment tells.
bool waylandClient(std::uint32_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    const std::string environment((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    bool wayland = false;
    bool x11 = false;
    bool forced = false;
    std::size_t start = 0;
    while (start < environment.size()) {
        std::size_t end = environment.find('\0', start);
        if (end == std::string::npos) {
            end = environment.size();
        }
        const std::string_view entry(environment.data() + start, end - start);
        wayland = wayland || entry.starts_with("WAYLAND_DISPLAY=");
        x11 = x11 || (entry.starts_with("DISPLAY=") && entry.size() > 8);
        forced = forced || entry == "GDK_BACKEND=wayland" ||
                 entry.starts_with("QT_QPA_PLATFORM=wayland");
        start = end + 1;
    }
    return forced || (wayland && !x11);
}

Fact textFact(FactGroup group, std::string key, std::string label, std::string value) {
    Fact made;
    made.group = group;
    made.key = std::move(key);
    made.label = std::move(label);
    if (value.empty()) {
        made.missing = "not set";
    } else {
        made.value = std::move(value);
    }
    return made;
}

// The reply to read: the application's own, or none when it did not answer in time.
const QDBusMessage& replyOf(Request& request) {
    static const QDBusMessage none;
    return request.wait() == Answer::NotAnswered ? none : request.reply();
}

} // namespace

bool AtspiDesktop::onWayland(const Application& application) const {
    if (!application.wayland) {
        const_cast<Application&>(application).wayland =
            application.pid != 0 && waylandClient(application.pid);
    }
    return *application.wayland;
}

NativeFacts AtspiDesktop::nativeFacts(HWND hwnd) const {
    return std::move(nativeFactsOf(std::span<const HWND>(&hwnd, 1)).front());
}

std::vector<NativeFacts> AtspiDesktop::nativeFactsOf(std::span<const HWND> windows) const {
    static const QString application = QStringLiteral("org.a11y.atspi.Application");
    struct Asked {
        std::optional<Request> name, description, id, parent, count;
        std::optional<Request> role, states, attributes, interfaces, relations, extents;
        std::optional<Request> toolkit, version; // the first object of its application asks
        Application* application = nullptr;
    };
    std::vector<Asked> asked(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Node* object = node(windows[i]);
        if (object == nullptr || object->gone) {
            continue;
        }
        Asked& one = asked[i];
        one.application = const_cast<Application*>(applicationOf(*object));
        if (!answering(*object)) {
            continue;
        }
        const ObjectRef& ref = object->ref;
        one.name = bus_.property(ref, kAccessible, kName);
        one.description = bus_.property(ref, kAccessible, QStringLiteral("Description"));
        one.id = bus_.property(ref, kAccessible, QStringLiteral("AccessibleId"));
        one.parent = bus_.property(ref, kAccessible, QStringLiteral("Parent"));
        one.count = bus_.property(ref, kAccessible, QStringLiteral("ChildCount"));
        one.role = bus_.call(ref, kAccessible, kGetRole);
        one.states = bus_.call(ref, kAccessible, QStringLiteral("GetState"));
        one.attributes = bus_.call(ref, kAccessible, QStringLiteral("GetAttributes"));
        one.interfaces = bus_.call(ref, kAccessible, QStringLiteral("GetInterfaces"));
        one.relations = bus_.call(ref, kAccessible, QStringLiteral("GetRelationSet"));
        const bool inWindow = one.application != nullptr && onWayland(*one.application);
        one.extents =
            bus_.call(ref, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"),
                      {QVariant::fromValue(inWindow ? 1U : 0U)});
        if (one.application != nullptr && !one.application->toolkit) {
            const ObjectRef root{ref.bus, QString::fromLatin1(kRootPath)};
            one.toolkit = bus_.property(root, application, QStringLiteral("ToolkitName"));
            one.version = bus_.property(root, application, QStringLiteral("Version"));
            one.application->toolkit = std::string(); // asked once
        }
    }
    ++roundTrips_;
    std::vector<NativeFacts> all(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        NativeFacts& facts = all[i];
        Asked& one = asked[i];
        const Node* object = node(windows[i]);
        if (object == nullptr) {
            facts.status = NativeFacts::Status::Gone;
            facts.reason = "no object has this handle";
            continue;
        }
        facts.nativeId = nativeIdOf(object->ref);
        if (one.toolkit) {
            const auto name = variantOf(replyOf(*one.toolkit));
            const auto version = variantOf(replyOf(*one.version));
            if (name) {
                one.application->toolkit =
                    textOf(*name) + (version ? " " + textOf(*version) : std::string());
            }
        }
        if (!one.role) {
            facts.status =
                object->gone ? NativeFacts::Status::Gone : NativeFacts::Status::Available;
            facts.reason = object->gone ? "the object has gone"
                                        : "the application did not answer within " +
                                              std::to_string(bus_.bound().count()) + " ms";
            if (!object->gone) {
                facts.facts.push_back(textFact(FactGroup::General, "title", "Title", object->name));
            }
            continue;
        }
        const Answer roleAnswer = one.role->wait();
        lost(roleAnswer);
        if (roleAnswer == Answer::Gone) {
            retire(windows[i]);
            facts.status = NativeFacts::Status::Gone;
            facts.reason = "the object has gone";
            for (auto* request :
                 {&one.name, &one.description, &one.id, &one.parent, &one.count, &one.states,
                  &one.attributes, &one.interfaces, &one.relations, &one.extents}) {
                (*request)->wait();
            }
            continue;
        }
        facts.status = NativeFacts::Status::Available;
        std::vector<Fact>& list = facts.facts;
        list.push_back(
            textFact(FactGroup::General, "native_id", "Bus name and path", facts.nativeId));
        addRole(replyOf(*one.role), list);
        addTextProperty(replyOf(*one.name), FactGroup::General, "title", "Name", list);
        addTextProperty(replyOf(*one.description), FactGroup::General, "description", "Description",
                        list);
        addTextProperty(replyOf(*one.id), FactGroup::General, "accessible_id", "Accessible id",
                        list);
        addParent(replyOf(*one.parent), list);
        addChildCount(replyOf(*one.count), list);
        addExtents(replyOf(*one.extents), one.application != nullptr && onWayland(*one.application),
                   list);
        addStates(replyOf(*one.states), list);
        addRelations(replyOf(*one.relations), list);
        addInterfaces(replyOf(*one.interfaces), list);
        addAttributes(replyOf(*one.attributes), list);
        if (one.application != nullptr) {
            Fact toolkit = textFact(FactGroup::Class, "toolkit", "Toolkit",
                                    one.application->toolkit.value_or(std::string()));
            if (!toolkit.hasValue()) {
                toolkit.missing = "not given by the application";
            }
            list.push_back(std::move(toolkit));
            list.push_back(textFact(FactGroup::Process, "bus_name", "Bus name",
                                    object->ref.bus.toStdString()));
            if (one.application->pid != 0) {
                Fact pid = textFact(FactGroup::Process, "pid", "Process id",
                                    std::to_string(one.application->pid));
                pid.number = one.application->pid;
                list.push_back(std::move(pid));
                list.push_back(textFact(FactGroup::Process, "executable", "Executable",
                                        processFileName(one.application->pid)));
            }
        }
    }
    return all;
}

namespace {

std::optional<ScreenBox> boxOf(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    const QVariant& first = reply.arguments().constFirst();
    if (first.metaType() != QMetaType::fromType<QDBusArgument>()) {
        return std::nullopt;
    }
    const auto argument = first.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("(iiii)")) {
        return std::nullopt;
    }
    ScreenBox box;
    argument.beginStructure();
    argument >> box.x >> box.y >> box.width >> box.height;
    argument.endStructure();
    if (box.width <= 0 || box.height <= 0) {
        return std::nullopt; // not on screen
    }
    return box;
}

const QString kComponent = QStringLiteral("org.a11y.atspi.Component");

} // namespace

ScreenCapabilities AtspiDesktop::screenCapabilities() const {
    return AtspiScreen::capabilities();
}

AtspiScreen& AtspiDesktop::screen() {
    if (!screen_) {
        screen_ = std::make_unique<AtspiScreen>();
    }
    return *screen_;
}

std::optional<ScreenBox> AtspiDesktop::screenBoxOf(HWND hwnd) {
    const Node* object = node(hwnd);
    if (object == nullptr || object->gone || !answering(*object)) {
        return std::nullopt;
    }
    Request extents =
        bus_.call(object->ref, kComponent, QStringLiteral("GetExtents"), {QVariant::fromValue(0U)});
    const Answer answer = extents.wait();
    ++roundTrips_;
    lost(answer);
    return answer == Answer::Given ? boxOf(extents.reply()) : std::nullopt;
}

PickedWindow AtspiDesktop::objectAt(int x, int y) {
    std::vector<HWND> windows;
    enumWindows([&](HWND hwnd) {
        if (answering(*node(hwnd))) {
            windows.push_back(hwnd);
        }
        return true;
    });
    std::vector<Request> boxes;
    boxes.reserve(windows.size());
    for (const HWND window : windows) {
        boxes.push_back(bus_.call(node(window)->ref, kComponent, QStringLiteral("GetExtents"),
                                  {QVariant::fromValue(0U)}));
    }
    ++roundTrips_;
    HWND top = 0;
    long long smallest = 0;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        lost(boxes[i].wait());
        const auto box = boxOf(boxes[i].reply());
        const long long area = box ? static_cast<long long>(box->width) * box->height : 0;
        if (box && box->contains(x, y) && (top == 0 || area < smallest)) {
            top = windows[i];
            smallest = area;
        }
    }
    if (top == 0) {
        return {};
    }
    HWND deepest = top;
    for (int depth = 0; depth < 64; ++depth) {
        Request at =
            bus_.call(node(deepest)->ref, kComponent, QStringLiteral("GetAccessibleAtPoint"),
                      {QVariant::fromValue(x), QVariant::fromValue(y), QVariant::fromValue(0U)});
        const Answer answer = at.wait();
        ++roundTrips_;
        lost(answer);
        const auto child = answer == Answer::Given ? objectOf(at.reply()) : std::nullopt;
        if (!child || child->path == QLatin1String(kNullPath)) {
            break;
        }
        const HWND next = handleOf(*child, deepest);
        if (next == 0 || next == deepest) {
            break;
        }
        deepest = next;
    }
    // The walk that lists the entry's children reads what lies between.
    return {top, deepest};
}

void AtspiDesktop::pickWindow(PickDone done) {
    if (!screenCapabilities().canPick) {
        done({});
        return;
    }
    screen().pick([this](int x, int y) { return objectAt(x, y); }, std::move(done));
}

std::string AtspiDesktop::highlightWindow(HWND hwnd) {
    if (!screenCapabilities().canHighlight) {
        return screenCapabilities().why;
    }
    const Node* object = node(hwnd);
    if (object == nullptr || object->gone) {
        return "the object has gone";
    }
    if (!answering(*object)) {
        return "its application does not answer";
    }
    const auto box = screenBoxOf(hwnd);
    if (!box) {
        return "the object is not on screen";
    }
    screen().flash(*box);
    return {};
}

} // namespace win16::atspi
