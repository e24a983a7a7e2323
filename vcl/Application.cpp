#include "vcl/Application.h"

#include "vcl/ProgramModal.h"
#include "win16/Codepage.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>

namespace vcl {

namespace {

Application* theApplication = nullptr;

// Set on a window of the program once it has been the active one.
constexpr const char* kHasBeenActive = "vcl_has_been_active";

// The forms name the fonts of the desktop they were drawn for; these free fonts from
// Debian's packages stand closest to them.
void installFontSubstitutes() {
    QFont::insertSubstitution(QStringLiteral("System"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("MS SystemEx"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
}

} // namespace

Application::Application(QApplication& app) : app_(app) {
    theApplication = this;
    installFontSubstitutes();
    // Closing the main form ends the program, whatever else is open or hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    // Sees the events of every window: the main form's Close, every key press.
    app_.installEventFilter(this);
}

Application::~Application() {
    app_.removeEventFilter(this);
    destroyAll();
    if (theApplication == this) {
        theApplication = nullptr;
    }
}

Application* Application::instance() {
    return theApplication;
}

void Application::setTitle(const QString& title) {
    title_ = title;
    QCoreApplication::setApplicationName(title);
}

void Application::adopt(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    owned_.emplace_back(window);
    if (!mainForm_) {
        setMainForm(window);
    }
    // A window is adopted as it opens, while the one it was opened from is still active.
    if (window != mainForm_) {
        QWidget* active = QApplication::activeWindow();
        openers_[window] = active != nullptr && active != window ? active : mainForm_.data();
        connect(window, &QObject::destroyed, this, [this, window] { openers_.erase(window); });
    }
}

void Application::setMainForm(QWidget* window) {
    mainForm_ = window; // its Close reaches the application's event filter
}

bool Application::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        watched->isWidgetType() &&
        dropsKey(*static_cast<QWidget*>(watched)->window(), *static_cast<QKeyEvent*>(event))) {
        return true;
    }
    if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
        auto* window = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::WindowActivate) {
            lastActive_ = window;
            window->setProperty(kHasBeenActive, true);
        } else if (event->type() == QEvent::Hide && window == lastActive_) {
            giveKeyboardBack(*window);
        }
    }
    if (watched == mainForm_ && event->type() == QEvent::Close) {
        // Let the main form see the close first; once accepted, the loop ends.
        QMetaObject::invokeMethod(
            this,
            [this, form = QPointer<QWidget>(mainForm_)] {
                if (!form || !form->isVisible()) {
                    QCoreApplication::quit();
                }
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

bool Application::dropsKey(const QWidget& window, const QKeyEvent& key) {
    // A key held down repeats into whichever window has the keyboard, and the window its
    // press opened (Enter in the tree, on a Show button) takes the keyboard at once: there
    // the repeats would press its default button, closing it, and the window below would
    // open another. A key's repeats count only in the window it was pressed in. X sends a
    // repeat as a release and a press of one time stamp, which Qt marks as a repeat only
    // when the press has come in by the time it reads the release; a press at the time of
    // the key's release is a repeat all the same. (Keys made by a program have no time.)
    if (key.type() == QEvent::KeyRelease) {
        lastRelease_ = {key.key(), key.timestamp()};
        return false;
    }
    const bool repeat = key.isAutoRepeat() || (key.timestamp() != 0 &&
                                               lastRelease_ == KeyTime{key.key(), key.timestamp()});
    if (!repeat) {
        keyPressedIn_ = &window;
        return false;
    }
    return &window != keyPressedIn_;
}

void Application::giveKeyboardBack(const QWidget& closing) {
    // Where the keyboard goes when the active window goes is the window manager's choice,
    // and some (twm) give it to none, or to whatever window the pointer is over: the keys
    // that follow would be lost, or typed into another program. The window it was opened
    // from takes it back, or the main form when that one has gone too.
    const auto found = openers_.find(&closing);
    if (found == openers_.end()) {
        return; // not one of the program's windows (an error box gives it back itself)
    }
    QWidget* next =
        found->second && found->second->isVisible() ? found->second.data() : mainForm_.data();
    if (next == nullptr || next == &closing) {
        return;
    }
    // Once the window system has taken the keyboard from the window that went.
    QMetaObject::invokeMethod(
        next,
        [next = QPointer<QWidget>(next)] {
            const QWidget* active = QApplication::activeWindow();
            if (next && next->isVisible() && (active == nullptr || !active->isVisible())) {
                next->activateWindow();
            }
        },
        Qt::QueuedConnection);
}

// The program's newest window, when the event being handled opened it and it has not had
// the keyboard yet (Show that opens the extra-data window, then finds too many bytes): it
// asked for the keyboard, and takes it when the error box goes.
QWidget* Application::windowStillOpening() const {
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) {
        if (*it) {
            QWidget* newest = it->data();
            return newest->isVisible() && !newest->property(kHasBeenActive).toBool() ? newest
                                                                                     : nullptr;
        }
    }
    return nullptr;
}

void Application::release(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    owned_.erase(std::remove(owned_.begin(), owned_.end(), window), owned_.end());
    window->hide();
    window->deleteLater();
}

std::vector<QWidget*> Application::ownedWindows() const {
    std::vector<QWidget*> windows;
    for (const auto& window : owned_) {
        if (window) {
            windows.push_back(window.data());
        }
    }
    return windows;
}

int Application::run() {
    const int status = QApplication::exec();
    destroyAll();
    return status;
}

void Application::destroyAll() {
    auto windows = std::move(owned_);
    owned_.clear();
    // Newest first, so that windows made by others go before their makers.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        delete it->data();
    }
}

void Application::guard(const std::function<void()>& handler) noexcept {
    try {
        handler();
    } catch (...) {
        if (theApplication != nullptr) {
            theApplication->showCurrentException();
        } else {
            std::fputs("Quarrow: an error escaped with no application to report it\n", stderr);
        }
    }
}

void Application::showCurrentException() {
    try {
        throw;
    } catch (const std::exception& e) {
        showError(e.what());
    } catch (...) {
        showError("Unknown error");
    }
}

void Application::showError(const std::string& message) {
    try {
        // Messages are UTF-8 from end to end: file names, window titles, what a peer said.
        const QString text = win16::toUnicode(message, win16::CodePage::Utf8) + QLatin1Char('.');
        QMessageBox box(QMessageBox::Critical, title_, text, QMessageBox::Ok);
        box.setObjectName(QStringLiteral("vcl_error_box"));
        execProgramModal(box, windowStillOpening());
        emit errorShown(text);
    } catch (...) {
        // Nothing may escape the guard into the event loop.
        std::fprintf(stderr, "Quarrow: %s.\n", message.c_str());
    }
}

} // namespace vcl
