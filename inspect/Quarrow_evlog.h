#pragma once

// The event log: what one window, or the whole desktop, does while the log is open, one
// line an event, newest at the bottom (the time in seconds since the log began, the window's
// native id and title, the event and its details, as `--watch` prints them, the controls
// of its texts shown as visible marks as the tree shows them). Kinds of event
// are shown or hidden by their check boxes; Pause holds the lines (events still come and
// wait), Clear empties the log, Ctrl+C copies what is shown, Save writes it to a file. The
// log keeps the last kKeptEvents events; events that came faster than the watch could keep
// them are counted in its status line, never dropped without a count. A watched window that
// is destroyed, or a display that goes, ends the log with a line that says so.

#include "win16/WindowEvents.h"
#include "win16/win16.h"

#include <QWidget>

#include <array>
#include <deque>
#include <memory>
#include <span>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSocketNotifier;
class QTimer;

class TEventLog : public QWidget {
    Q_OBJECT

public:
    static constexpr std::size_t kKeptEvents = 10000;

    // Watches `handle` (0: the whole desktop), listed as `entryText`, and shows itself.
    // Raises WindowSystemError when the desktop cannot start a watch; a window that has gone
    // opens a log that says so.
    TEventLog(std::string entryText, win16::HWND handle, QWidget* parent = nullptr);
    ~TEventLog() override;

    // Event handlers, each run inside the application's guard.
    void readEvents();
    void btnPauseClick();
    void btnClearClick();
    void btnSaveClick();
    void btnCloseClick();
    void filterChanged();

    // What Ctrl+C copies and Save writes: the lines shown.
    QString shownText() const;

    // The kinds of event a check box shows or hides.
    struct Kind;

private:
    bool shown(const win16::WindowEvent& event) const;
    void append(std::span<const win16::WindowEvent> events);
    void showAll();
    void showStatus();
    void stop(const QString& why);

    std::unique_ptr<win16::EventWatch> watch_;
    std::deque<win16::WindowEvent> events_;
    std::deque<win16::WindowEvent> held_; // came while paused
    std::uint64_t heldDropped_ = 0;
    std::uint64_t received_ = 0;
    bool paused_ = false;
    QString ended_;

    QLineEdit* title_;
    QLabel* status_;
    std::array<QCheckBox*, 5> kinds_{};
    QPlainTextEdit* lines_;
    QPushButton* btnPause_;
    QPushButton* btnClear_;
    QPushButton* btnSave_;
    QPushButton* btnClose_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* timer_;
};
