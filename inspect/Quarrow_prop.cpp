/*
 * Lists the native facts of one window in a tree, grouped under headings, and lets the user go
 * from a fact that names another window to that window in the main tree. readFacts brings facts_
 * up to date and showFacts rebuilds the title, status line and rows from it; the constructor and
 * each refresh run them in that order. A row carries the native id it refers to as item data,
 * which currentLink reads back for the Select button, a double-click and Enter. Ctrl+C takes its
 * text from facts_, not from the rows.
 */
#include "inspect/Quarrow_prop.h"

#include "inspect/FactText.h"
#include "inspect/Quarrow_evlog.h"
#include "vcl/Application.h"
#include "vcl/CopyCommand.h"
#include "vcl/DefaultButton.h"
#include "vcl/DisabledEdit.h"
#include "vcl/WindowFrame.h"
#include "win16/UnicodeText.h"
#include "win16/WindowSystem.h"
#include "winlist/WindowList.h"
#include "winlist/WindowSearch.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Fact texts are UTF-8, whatever the backend's code page.
QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Item data in column 0: the native id of the window a row refers to. Rows without a link, and the
// group headings, have nothing stored under it.
constexpr int kLinkRole = Qt::UserRole;

// The window opens this large; the fact column takes what its names need, up to a part of
// the width, so that long property names leave room for the values.
constexpr int kWidth = 560;
constexpr int kHeight = 520;
constexpr int kWidestFactColumn = 250;

QString linkHint() {
    return QStringLiteral("Enter or a double-click selects this window in the tree");
}

} // namespace

// Builds the widgets and connects them before the first read, so that showFacts can fill the tree
// and set the Select button through the same path as a later refresh.
TWindowProperties::TWindowProperties(std::string entryText, win16::HWND handle, QWidget* parent)
    : QWidget(parent, vcl::kCaptionWithoutSystemMenu | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint),
      entryText_(std::move(entryText)), handle_(handle) {
    held_.add(handle_);
    setObjectName(QStringLiteral("TWindowProperties"));
    setFont(QFont(QStringLiteral("System"), 10));
    resize(kWidth, kHeight);

    title_ =
        vcl::disabledEditBox(QStringLiteral("Window Title"), QStringLiteral("lblWinName"), this);
    QWidget* const titleBox = title_->parentWidget();

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("lblStatus"));
    status_->setWordWrap(true);

    auto* factsBox = new QGroupBox(QStringLiteral("Native Facts"), this);
    tree_ = new QTreeWidget(factsBox);
    tree_->setObjectName(QStringLiteral("Facts"));
    tree_->setAccessibleName(QStringLiteral("Native Facts"));
    tree_->setColumnCount(2);
    tree_->setHeaderLabels({QStringLiteral("Fact"), QStringLiteral("Value")});
    tree_->setRootIsDecorated(true);
    tree_->setUniformRowHeights(true);
    tree_->setWordWrap(false);
    tree_->header()->setStretchLastSection(true);
    tree_->installEventFilter(this);
    (new QVBoxLayout(factsBox))->addWidget(tree_);

    btnSelect_ = new QPushButton(QStringLiteral("Select in Tree"), this);
    btnSelect_->setObjectName(QStringLiteral("btnSelect"));
    btnSelect_->setToolTip(QStringLiteral("Select the window the current row names in the main "
                                          "window's tree"));
    btnWatch_ = new QPushButton(QStringLiteral("Watch events\u2026"), this);
    btnWatch_->setObjectName(QStringLiteral("btnWatch"));
    // Asked once, here: the button keeps this state for as long as the window is open.
    const bool reportsEvents = win16::InstalledWindowSystem().reportsEvents();
    btnWatch_->setEnabled(reportsEvents);
    btnWatch_->setToolTip(reportsEvents
                              ? QStringLiteral("Log what this window does: created, mapped, "
                                               "moved, renamed, destroyed...")
                              : QStringLiteral("Not available: this desktop reports nothing its "
                                               "windows do."));
    // The tooltip says why the button is disabled, so a screen reader is given the same words.
    btnWatch_->setAccessibleDescription(btnWatch_->toolTip());
    btnRefresh_ = new QPushButton(QStringLiteral("Refresh"), this);
    btnRefresh_->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh_->setToolTip(QStringLiteral("Read the window again (F5)"));
    btnClose_ = new QPushButton(QStringLiteral("Close"), this);
    btnClose_->setObjectName(QStringLiteral("btnClose"));
    btnClose_->setDefault(true);
    for (QPushButton* button : {btnSelect_, btnWatch_, btnRefresh_, btnClose_}) {
        button->setAutoDefault(false);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSelect_);
    buttons->addWidget(btnWatch_);
    buttons->addStretch();
    buttons->addWidget(btnRefresh_);
    buttons->addWidget(btnClose_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);
    layout->addWidget(titleBox);
    layout->addWidget(status_);
    layout->addWidget(factsBox, 1);
    layout->addLayout(buttons);

    auto* refresh = new QAction(QStringLiteral("Refresh"), this);
    refresh->setObjectName(QStringLiteral("actRefresh"));
    refresh->setShortcut(Qt::Key_F5);
    // F5 works wherever the focus is in this window, not just in the tree.
    refresh->setShortcutContext(Qt::WindowShortcut);
    addAction(refresh);
    vcl::onEvent(refresh, &QAction::triggered, this, &TWindowProperties::actRefreshExecute);
    vcl::onEvent(btnRefresh_, &QPushButton::clicked, this, &TWindowProperties::actRefreshExecute);
    vcl::onEvent(btnSelect_, &QPushButton::clicked, this, &TWindowProperties::btnSelectClick);
    vcl::onEvent(btnWatch_, &QPushButton::clicked, this, &TWindowProperties::btnWatchClick);
    vcl::onEvent(btnClose_, &QPushButton::clicked, this, &TWindowProperties::btnCloseClick);
    // The handler works on the current row, which the first press of the double-click has already
    // set.
    vcl::onEvent(tree_, &QTreeWidget::itemDoubleClicked, this, &TWindowProperties::btnSelectClick);
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this] { vcl::Application::guard([this] { currentRowChanged(); }); });
    vcl::addCopyCommand(*this, [this] { return shownText(); });

    title_->setText(win16::shownText(entryText_));
    // Only the read is inside this guard. If it raises, showFacts still runs with facts_ as it
    // was, and the window opens.
    vcl::Application::guard([this] { readFacts(); });
    showFacts();
    tree_->setFocus();
    show();
    // The active window on any window manager, also on one that does not focus new
    // windows: the next key is this window's.
    activateWindow();
}

TWindowProperties::~TWindowProperties() = default;

// Reads into a local and replaces facts_ last, so an error raised by nativeFacts leaves the
// previous facts whole.
void TWindowProperties::readFacts() {
    win16::NativeFacts read = win16::InstalledWindowSystem().nativeFacts(handle_);
    // Without an earlier successful read there is nothing worth keeping, and the Gone answer is
    // taken as it comes.
    if (read.status == win16::NativeFacts::Status::Gone && everRead_) {
        // What was read before stays, under the news that the window has gone.
        read.facts = std::move(facts_.facts);
        // An id that came with the new answer wins; the old one only fills a gap, so that the
        // title still names the window.
        if (read.nativeId.empty()) {
            read.nativeId = facts_.nativeId;
        }
        read.recorded = facts_.recorded;
    }
    // Once true it stays true, so a second refresh after the window has gone keeps the old facts
    // as well.
    everRead_ = everRead_ || read.status == win16::NativeFacts::Status::Available;
    // In the Gone case the list was moved out of facts_ above and returns to it here, so nothing
    // between the two may rely on facts_.facts.
    facts_ = std::move(read);
}

// Draws everything anew from facts_. Rows from before the call are deleted, so no pointer to a row
// may be kept across it.
void TWindowProperties::showFacts() {
    setWindowTitle(facts_.nativeId.empty()
                       ? QStringLiteral("Window Properties")
                       : QStringLiteral("Window Properties: ") + fromUtf8(facts_.nativeId));
    status_->setText(fromUtf8(inspect::factsStatusText(facts_)));
    status_->setAccessibleName(status_->text());

    const bool gone = facts_.status == win16::NativeFacts::Status::Gone;
    tree_->clear();
    // The groups come in the order of kFactGroups, and within a group the facts keep the order
    // they were read in. A fact whose group is not in that table gets no row.
    for (const win16::FactGroupName& group : win16::kFactGroups) {
        QTreeWidgetItem* groupRow = nullptr;
        for (const win16::Fact& fact : facts_.facts) {
            if (fact.group != group.group) {
                continue;
            }
            // The heading is made at the first fact of its group, so a group without facts leaves
            // no empty heading.
            if (groupRow == nullptr) {
                groupRow = new QTreeWidgetItem(tree_, {fromUtf8(std::string(group.caption))});
                groupRow->setFirstColumnSpanned(true);
                QFont bold = groupRow->font(0);
                bold.setBold(true);
                groupRow->setFont(0, bold);
            }
            auto* row =
                new QTreeWidgetItem(groupRow, {fromUtf8(fact.label), fromUtf8(fact.shownValue())});
            // The column may cut a long value short; the tooltip has all of it.
            row->setToolTip(1, row->text(1));
            // Greyed values are those read before the window went.
            row->setDisabled(gone);
            // The id is stored in column 0, where currentLink looks for it, while the underline
            // goes on the value in column 1.
            if (!fact.link.empty()) {
                row->setData(0, kLinkRole, fromUtf8(fact.link));
                row->setToolTip(0, linkHint());
                QFont underlined = row->font(1);
                underlined.setUnderline(true);
                row->setFont(1, underlined);
            }
        }
        if (groupRow != nullptr) {
            // Hidden under the spanned name, but what a screen reader says of the group.
            groupRow->setData(1, Qt::AccessibleTextRole,
                              groupRow->childCount() == 1
                                  ? QStringLiteral("1 fact")
                                  : QStringLiteral("%1 facts").arg(groupRow->childCount()));
            groupRow->setExpanded(true);
        }
    }
    // Comes after the groups are expanded, because collapsed rows are not measured. The result is
    // then capped: a column that needs 310 gets 250, one that needs 180 keeps 180.
    tree_->resizeColumnToContents(0);
    tree_->setColumnWidth(0, std::min(tree_->columnWidth(0), kWidestFactColumn));
    if (tree_->topLevelItemCount() > 0) {
        // The first row is a group heading and has no link, so Select starts out disabled after
        // each refresh.
        tree_->setCurrentItem(tree_->topLevelItem(0));
    }
    // Called directly as well, because with no facts no row becomes current, and the button must
    // still be set.
    currentRowChanged();
}

void TWindowProperties::currentRowChanged() {
    btnSelect_->setEnabled(!currentLink().empty());
}

// Gives an empty string both when there is no current row and when the row has no link: missing
// item data converts to an empty text. Callers need only test for empty.
std::string TWindowProperties::currentLink() const {
    const QTreeWidgetItem* row = tree_->currentItem();
    return row != nullptr ? row->data(0, kLinkRole).toString().toStdString() : std::string();
}

// If the read raises, showFacts is not reached and the old rows stay in place.
void TWindowProperties::actRefreshExecute() {
    readFacts();
    showFacts();
}

// Serves the button, a double-click and Enter. A double-click can also land on a row without a
// link, so that case returns quietly.
void TWindowProperties::btnSelectClick() {
    const std::string link = currentLink();
    winlist::WindowList* list = winlist::mainWindowList();
    if (link.empty() || list == nullptr) {
        return;
    }
    // The id is looked up at each click, not when the facts were read, as the other window may
    // have gone since.
    const win16::HWND window = win16::InstalledWindowSystem().windowOfNativeId(link);
    if (window == 0 || !winlist::selectListedWindow(*list, window)) {
        // Replaces the status of the facts until the next refresh writes it again.
        status_->setText(QStringLiteral("Window %1 is not in the tree: it has gone, or it is "
                                        "not listed.")
                             .arg(fromUtf8(link)));
        status_->setAccessibleName(status_->text());
        return;
    }
    if (QWidget* main = vcl::Application::instance()->mainForm()) {
        // Clears only the minimized bit, so a maximized main window comes back maximized.
        main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
        main->raise();
        main->activateWindow();
    }
}

void TWindowProperties::btnWatchClick() {
    // A log of its own, kept until closed, whether this window stays open or not.
    vcl::Application::instance()->createForm<TEventLog>(entryText_, handle_);
}

void TWindowProperties::btnCloseClick() {
    vcl::Application::instance()->release(this);
}

// Uses the stored facts, so a value that is cut short on the screen is copied in full.
QString TWindowProperties::shownText() const {
    // The title is in the backend's code page, the facts in UTF-8.
    return QStringLiteral("Window Title: ") + title_->text() + QLatin1Char('\n') +
           fromUtf8(inspect::factsText(facts_));
}

// Sees the tree's keys before the tree does. Enter on a linked row selects that window and goes no
// further; passed on, it could reach keyPressEvent, which offers it to Close. Other keys, and
// Enter on a row without a link, take their usual way.
bool TWindowProperties::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier && !currentLink().empty()) {
            // This call does not come through vcl::onEvent, so it needs a guard of its own:
            // selecting may raise, and no exception should pass through Qt's event delivery.
            vcl::Application::guard([this] { btnSelectClick(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Gets the keys that the focused child has left unhandled; those that do not press Close go on to
// QWidget.
void TWindowProperties::keyPressEvent(QKeyEvent* event) {
    if (!vcl::pressDefaultButton(*event, *btnClose_)) {
        QWidget::keyPressEvent(event);
    }
}
