/*
 * Shows the events of one window, or of the whole desktop, as lines of text while they happen. The
 * socket notifier and the timer both lead to readEvents, which takes a batch from the watch and
 * passes it to append, or puts it into held_ while the log is paused. What append stores in
 * events_ is the full record and the text view only a filtered picture of it, so a changed check
 * box rebuilds the view from events_. Once the watch fails or ends, stop shuts off the notifier,
 * the timer and Pause, and the lines stay readable.
 */
#include "inspect/Quarrow_evlog.h"

#include "vcl/Application.h"
#include "vcl/CopyCommand.h"
#include "vcl/DefaultButton.h"
#include "vcl/DisabledEdit.h"
#include "vcl/WindowFrame.h"
#include "win16/UnicodeText.h"
#include "win16/WindowSystem.h"
#include "winlist/WatchOutput.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>

// The kinds of event a check box shows or hides.
struct TEventLog::Kind {
    const char* caption;
    const char* name;
    // Compared with WindowEvent::kind as whole names. A kind with fewer than six names leaves the
    // remaining places as empty views.
    std::array<std::string_view, 6> events;
};

namespace {

// The order matters: row i belongs to the check box kinds_[i], and that array in the class has the
// same five places.
constexpr std::array<TEventLog::Kind, 5> kKinds = {{
    {"&Structure", "chkStructure", {"create", "destroy", "map", "unmap", "reparent", "configure"}},
    {"&Properties", "chkProperties", {"property", "name-change"}},
    {"&Focus", "chkFocus", {"focus-in", "focus-out"}},
    {"P&ointer", "chkPointer", {"enter", "leave"}},
    {"&Visibility", "chkVisibility", {"visibility"}},
}};

// How many events one turn of the event loop takes from the watch, so that a window that
// sends events without end cannot hold the program up; the rest wait for the next turn. A
// line costs the view some 40 us: a turn stays near 10 ms.
constexpr std::size_t kEventsATurn = 250;

// The length goes along because a string_view need not end in a zero byte.
QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A text of the window as the program's windows show it: its controls as visible marks.
std::string marked(std::string_view utf8) {
    return win16::withVisibleMarks(fromUtf8(utf8)).toStdString();
}

// The line of an event as the log shows it.
QString shownLine(const win16::WindowEvent& event) {
    return fromUtf8(winlist::eventLine(event, marked));
}

} // namespace

// The widgets are built first and the watch is started near the end, because stop and showStatus
// use timer_, btnPause_ and status_. If watchEvents raises, the constructor is left before show,
// so no window appears.
TEventLog::TEventLog(std::string entryText, win16::HWND handle, QWidget* parent)
    : QWidget(parent, vcl::kCaptionWithoutSystemMenu | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint) {
    setObjectName(QStringLiteral("TEventLog"));
    setFont(QFont(QStringLiteral("System"), 10));
    resize(640, 420);
    const std::string nativeId = win16::InstalledWindowSystem().nativeId(handle);
    setWindowTitle(handle == 0 ? QStringLiteral("Events: the whole desktop")
                               : QStringLiteral("Events: ") + fromUtf8(nativeId));

    title_ =
        vcl::disabledEditBox(QStringLiteral("Window Title"), QStringLiteral("lblWinName"), this);
    // The edit comes inside a box of its own, and it is this box that the layout takes.
    QWidget* const titleBox = title_->parentWidget();
    title_->setText(handle == 0 ? QStringLiteral("The whole desktop")
                                : win16::shownText(entryText));

    auto* kindsBox = new QGroupBox(QStringLiteral("Show"), this);
    auto* kindsRow = new QHBoxLayout(kindsBox);
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        kinds_[i] = new QCheckBox(QString::fromLatin1(kKinds[i].caption), kindsBox);
        kinds_[i]->setObjectName(QString::fromLatin1(kKinds[i].name));
        // Checked before the handler is connected: filterChanged would otherwise run here and use
        // lines_, which is created only further down.
        kinds_[i]->setChecked(true);
        kindsRow->addWidget(kinds_[i]);
        vcl::onEvent(kinds_[i], &QCheckBox::toggled, this, &TEventLog::filterChanged);
    }
    kindsRow->addStretch();

    lines_ = new QPlainTextEdit(this);
    lines_->setObjectName(QStringLiteral("Events"));
    lines_->setAccessibleName(QStringLiteral("Events"));
    lines_->setReadOnly(true);
    lines_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The same limit as events_ has, so the view also lets go of its oldest line when a new one
    // would exceed 10000.
    lines_->setMaximumBlockCount(static_cast<int>(kKeptEvents));
    lines_->setFont(QFont(QStringLiteral("Monospace"), 9));

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("lblStatus"));
    status_->setWordWrap(true);

    btnPause_ = new QPushButton(QStringLiteral("&Pause"), this);
    btnPause_->setObjectName(QStringLiteral("btnPause"));
    btnClear_ = new QPushButton(QStringLiteral("C&lear"), this);
    btnClear_->setObjectName(QStringLiteral("btnClear"));
    btnSave_ = new QPushButton(QStringLiteral("&Save\u2026"), this);
    btnSave_->setObjectName(QStringLiteral("btnSave"));
    btnClose_ = new QPushButton(QStringLiteral("Close"), this);
    btnClose_->setObjectName(QStringLiteral("btnClose"));
    btnClose_->setDefault(true);
    for (QPushButton* button : {btnPause_, btnClear_, btnSave_, btnClose_}) {
        button->setAutoDefault(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnPause_);
    buttons->addWidget(btnClear_);
    buttons->addWidget(btnSave_);
    buttons->addStretch();
    buttons->addWidget(btnClose_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);
    layout->addWidget(titleBox);
    layout->addWidget(kindsBox);
    layout->addWidget(lines_, 1);
    layout->addWidget(status_);
    layout->addLayout(buttons);

    vcl::onEvent(btnPause_, &QPushButton::clicked, this, &TEventLog::btnPauseClick);
    vcl::onEvent(btnClear_, &QPushButton::clicked, this, &TEventLog::btnClearClick);
    vcl::onEvent(btnSave_, &QPushButton::clicked, this, &TEventLog::btnSaveClick);
    vcl::onEvent(btnClose_, &QPushButton::clicked, this, &TEventLog::btnCloseClick);
    vcl::addCopyCommand(*this, [this] { return shownText(); });

    // Events are read when the watch's connection has something, and every quarter of a
    // second besides: what a turn left waiting, and the news that the display went.
    timer_ = new QTimer(this);
    timer_->setInterval(250);
    vcl::onEvent(timer_, &QTimer::timeout, this, &TEventLog::readEvents);
    watch_ = win16::InstalledWindowSystem().watchEvents(handle);
    // No watch means that there was no window left to watch. The log still opens and says so, and
    // readEvents returns at once from then on.
    if (!watch_) {
        stop(QStringLiteral("The window has gone: there is nothing to watch."));
    } else {
        // A negative descriptor means that there is nothing to wait on; the timer alone then
        // reads, four times a second.
        if (const int fd = watch_->descriptor(); fd >= 0) {
            notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            vcl::onEvent(notifier_, &QSocketNotifier::activated, this, &TEventLog::readEvents);
        }
        timer_->start();
        showStatus();
    }
    lines_->setFocus();
    show();
    activateWindow();
}

TEventLog::~TEventLog() = default;

// Looks the event's kind up in kKinds and answers with the state of that row's box. A kind that no
// row names has no box to hide it, so it is shown.
bool TEventLog::shown(const win16::WindowEvent& event) const {
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        const auto& names = kKinds[i].events;
        if (std::find(names.begin(), names.end(), event.kind) != names.end()) {
            return kinds_[i]->isChecked();
        }
    }
    return true;
}

void TEventLog::append(std::span<const win16::WindowEvent> events) {
    for (const win16::WindowEvent& event : events) {
        // Stored even when its kind is hidden, so that checking the box later can bring the line
        // back.
        events_.push_back(event);
        if (events_.size() > kKeptEvents) {
            events_.pop_front();
        }
        if (shown(event)) {
            lines_->appendPlainText(shownLine(event));
        }
    }
}

// Builds the whole text first and sets it once, which spares the view up to 10000 single appends.
void TEventLog::showAll() {
    QString text;
    for (const win16::WindowEvent& event : events_) {
        if (shown(event)) {
            text += shownLine(event);
            text += QLatin1Char('\n');
        }
    }
    // Takes off the last line break, which would show as an empty line at the end. With no event
    // shown the text is empty and chop does nothing.
    text.chop(1);
    lines_->setPlainText(text);
    // setPlainText leaves the cursor at the top; the newest line is at the bottom.
    lines_->moveCursor(QTextCursor::End);
}

void TEventLog::readEvents() {
    if (!watch_) {
        return;
    }
    const std::vector<win16::WindowEvent> events = watch_->take(kEventsATurn);
    // Counts what was taken, before Pause or a check box has any say, so the total can be larger
    // than the number of lines.
    received_ += events.size();
    if (paused_) {
        for (const win16::WindowEvent& event : events) {
            held_.push_back(event);
            // Held events have the same limit as kept ones. If 10250 come during one pause, the
            // oldest 250 go, heldDropped_ grows by 250 and the status line says 10000 waiting.
            if (held_.size() > kKeptEvents) {
                held_.pop_front();
                ++heldDropped_;
            }
        }
    } else {
        append(events);
    }
    // A full batch suggests that more is waiting. If there were exactly 250, the extra turn merely
    // finds nothing. With this window as the timer's context, the call lapses if the window is
    // destroyed first.
    if (events.size() == kEventsATurn) {
        // The rest after what else waits for the event loop (a timer, input, a paint).
        QTimer::singleShot(1, this, [this] { vcl::Application::guard([this] { readEvents(); }); });
    }
    // Checked after the batch has been stored, so the last events before a failure or a
    // destruction still reach the log.
    if (!watch_->failure().empty()) {
        stop(fromUtf8(watch_->failure()) + QStringLiteral(": the log has stopped."));
    } else if (watch_->ended()) {
        stop(QStringLiteral("The window has been destroyed: the log has stopped."));
    } else {
        showStatus();
    }
}

// Puts the line together from the counters, for example "12 events; paused, 3 waiting." After the
// end the reason comes first: "The window has been destroyed: the log has stopped. 12 events."
void TEventLog::showStatus() {
    QString text = QStringLiteral("%1 events").arg(received_);
    // watch_ is null if the watch never started, and then has no count to add.
    if (const std::uint64_t dropped = (watch_ ? watch_->dropped() : 0) + heldDropped_;
        dropped > 0) {
        text +=
            QStringLiteral("; %1 not kept: they came faster than they could be read").arg(dropped);
    }
    if (paused_) {
        text += QStringLiteral("; paused, %1 waiting").arg(held_.size());
    }
    if (!ended_.isEmpty()) {
        text = ended_ + QStringLiteral(" ") + text + QStringLiteral(".");
    } else {
        text += QStringLiteral(".");
    }
    status_->setText(text);
    status_->setAccessibleName(text);
}

// Keeps watch_ itself, since showStatus still asks it for the number of dropped events.
void TEventLog::stop(const QString& why) {
    ended_ = why;
    delete notifier_;
    notifier_ = nullptr;
    timer_->stop();
    btnPause_->setEnabled(false);
    // Pause is disabled by now, so no click could release the held events any more; they are added
    // here.
    if (paused_) {
        paused_ = false;
        append(std::vector<win16::WindowEvent>(held_.begin(), held_.end()));
        held_.clear();
    }
    showStatus();
}

void TEventLog::btnPauseClick() {
    paused_ = !paused_;
    btnPause_->setText(paused_ ? QStringLiteral("&Resume") : QStringLiteral("&Pause"));
    if (!paused_) {
        // append takes a span, which needs its elements in one block. A deque does not store them
        // so, hence the copy into a vector.
        append(std::vector<win16::WindowEvent>(held_.begin(), held_.end()));
        held_.clear();
    }
    showStatus();
}

void TEventLog::btnClearClick() {
    events_.clear();
    // Otherwise Resume would bring back events from before the Clear. The counters are left alone
    // and run on.
    held_.clear();
    lines_->clear();
    showStatus();
}

void TEventLog::filterChanged() {
    showAll();
}

void TEventLog::btnSaveClick() {
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save the Log"),
                                                      QString(), QStringLiteral("Text (*.txt)"));
    // An empty name means that the dialog was cancelled.
    if (file.isEmpty()) {
        return;
    }
    QFile out(file);
    // Taken after the dialog has closed, so lines that arrived while it was open are saved too.
    const QByteArray text = shownText().toUtf8() + '\n';
    // Output is buffered, so a full disk may show only at the flush; open, the written length and
    // flush must all succeed. Truncate empties an existing file as soon as it is opened.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size() ||
        !out.flush()) {
        throw win16::WindowSystemError(file.toStdString() + ": cannot be written (" +
                                       out.errorString().toStdString() + ")");
    }
}

void TEventLog::btnCloseClick() {
    vcl::Application::instance()->release(this);
}

QString TEventLog::shownText() const {
    return lines_->toPlainText();
}
