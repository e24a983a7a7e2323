#pragma once

// The application object: the program's title, the owner of every window, and the guard
// that every event handler runs inside. An error that escapes a handler is shown in the
// standard error box and the program goes on with the next event.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QApplication;
class QKeyEvent;

namespace vcl {

class Application : public QObject {
    Q_OBJECT

public:
    // Wraps the process's QApplication; one at a time. Installs the font substitutes the
    // forms' font names need.
    explicit Application(QApplication& app);
    ~Application() override; // destroys every window still owned

    static Application* instance();

    void setTitle(const QString& title);
    QString title() const { return title_; }

    // Creates a window owned by the application. The first one registered as the main
    // form ends the program when it closes.
    template <typename Form, typename... Args> Form* createForm(Args&&... args) {
        auto* form = new Form(std::forward<Args>(args)...);
        adopt(form);
        return form;
    }
    void adopt(QWidget* window);
    void setMainForm(QWidget* window);
    QWidget* mainForm() const { return mainForm_; }

    // Destroys the window once the current event has been handled.
    void release(QWidget* window);

    // Every window the application owns and has not released, hidden ones included.
    std::vector<QWidget*> ownedWindows() const;

    // Runs the message loop until the main form is closed, then destroys every window.
    int run();

    // Runs a handler; an error that escapes it is shown in the error box.
    static void guard(const std::function<void()>& handler) noexcept;

    // The standard error box: the message and a full stop, the title as caption, the stop
    // icon, one OK button, modal to the whole program; the window active before it is
    // active again afterwards.
    void showError(const std::string& message);

    // Reports an exception as the guard does. Call from inside a catch block.
    void showCurrentException();

signals:
    // After the error box has closed; tests and the soak count these.
    void errorShown(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void destroyAll();
    // Whether a key event is a held key's repeat that reached another window than its press.
    bool dropsKey(const QWidget& window, const QKeyEvent& key);
    // Activates the window that `closing`, the last active one, was opened from.
    void giveKeyboardBack(const QWidget& closing);
    QWidget* windowStillOpening() const;

    QApplication& app_;
    QString title_;
    QPointer<QWidget> mainForm_;
    std::vector<QPointer<QWidget>> owned_;
    // The window that was active when each window was adopted.
    std::unordered_map<const QWidget*, QPointer<QWidget>> openers_;
    QPointer<const QWidget> lastActive_; // the last window of the program to be active
    // The window that the last key press not repeated by the keyboard went to, and the key
    // and time of the last release.
    QPointer<const QWidget> keyPressedIn_;
    using KeyTime = std::pair<int, quint64>;
    KeyTime lastRelease_{0, 0};
};

// Connects a signal to a handler that runs inside the application's guard.
template <typename Sender, typename Signal, typename Receiver, typename Handler>
QMetaObject::Connection onEvent(Sender* sender, Signal signal, Receiver* receiver,
                                Handler handler) {
    return QObject::connect(sender, signal, receiver, [receiver, handler] {
        Application::guard([&] { (receiver->*handler)(); });
    });
}

} // namespace vcl
