#include "shell/Quarrow_main.h"

#include "ui_Quarrow_main.h"

#include "inspect/FactText.h"
#include "inspect/Quarrow_data.h"
#include "inspect/Quarrow_evlog.h"
#include "inspect/Quarrow_prop.h"
#include "shell/Quarrow_abt.h"
#include "shell/Quarrow_srch.h"
#include "shell/TreeMenu.h"
#include "vcl/Application.h"
#include "vcl/Checked.h"
#include "vcl/OutlineView.h"
#include "vcl/WindowFrame.h"
#include "win16/UnicodeText.h"
#include "win16/WindowSystem.h"
#include "winlist/EntryText.h"
#include "winlist/TreeListing.h"
#include "winlist/WindowSearch.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolTip>

#include <algorithm>
#include <cstdint>

namespace {

// The tree keeps its top-left corner and stays this far from the right and bottom edges,
// counted from the client area's left and top.
constexpr std::int16_t kTreeWidthMargin = 33;
constexpr std::int16_t kTreeHeightMargin = 118;

} // namespace

TQuarrow_Main::TQuarrow_Main(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TQuarrow_Main>()) {
    ui_->setupUi(this);
    setWindowFlags(vcl::kCaptionWithoutSystemMenu | Qt::WindowMinimizeButtonHint);
    setWindowState(Qt::WindowMinimized);
    // The label sizes itself to its caption from its laid-out corner: in its font the
    // caption would not fit the 80 x 16 it was drawn with.
    ui_->Label1->adjustSize();
    windowList_ =
        std::make_unique<winlist::WindowList>(ui_->Outline1->outline(), ui_->Outline2->outline());
    // Both trees show the window system's texts, in the code page of the installed backend.
    for (vcl::OutlineView* tree : {ui_->Outline1, ui_->Outline2}) {
        // Titles are shown with their controls as visible marks (win16::shownText).
        tree->adapter().setTextConverter({win16::shownText, win16::unicodeToText});
    }
    windowList_->setFoundHandler([this] {
        listed_ = true;
        enableCommands();
    });
    winlist::setMainWindowList(windowList_.get());
    // A live window's native id is its row's tooltip and what a screen reader says of it.
    ui_->Outline1->adapter().setDescription([this](vcl::Outline::Index index) {
        const std::string id = win16::InstalledWindowSystem().nativeId(
            winlist::handleFromText(outline2().text(index)));
        return id.empty() ? QString() : QStringLiteral("Native id ") + QString::fromStdString(id);
    });
    treeMenu_ = new TreeMenu(*ui_->Outline1, *this);
    followTimer_.setSingleShot(true);
    vcl::onEvent(&followTimer_, &QTimer::timeout, this, &TQuarrow_Main::followStep);
    offerBackendCommands();
    // First in the tab order, so it has the focus when the window is first activated.
    ui_->Outline1->setFocus();
    connectHandlers();
}

TQuarrow_Main::~TQuarrow_Main() {
    stopFollowing();
    if (winlist::mainWindowList() == windowList_.get()) {
        winlist::setMainWindowList(nullptr);
    }
}

const vcl::Outline& TQuarrow_Main::outline1() const {
    return windowList_->entries();
}

const vcl::Outline& TQuarrow_Main::outline2() const {
    return windowList_->handles();
}

void TQuarrow_Main::connectHandlers() {
    vcl::onEvent(ui_->btnFind, &QPushButton::clicked, this, &TQuarrow_Main::btnFindClick);
    vcl::onEvent(ui_->btnChildren, &QPushButton::clicked, this, &TQuarrow_Main::btnChildrenClick);
    vcl::onEvent(ui_->btnCollapse, &QPushButton::clicked, this, &TQuarrow_Main::btnCollapseClick);
    vcl::onEvent(ui_->btnInfo, &QPushButton::clicked, this, &TQuarrow_Main::btnInfoClick);
    vcl::onEvent(ui_->btnAbout, &QPushButton::clicked, this, &TQuarrow_Main::btnAboutClick);
    vcl::onEvent(ui_->btnExit, &QPushButton::clicked, this, &TQuarrow_Main::btnExitClick);
    // The tree runs these inside the guard, then toggles its current item as usual.
    ui_->Outline1->onDoubleClick([this] { Outline1DblClick(); });
    ui_->Outline1->onKeyPress([this](char key) { Outline1KeyPress(key); });
    vcl::onEvent(&treeMenu_->refresh(), &QAction::triggered, this,
                 &TQuarrow_Main::actRefreshExecute);
    vcl::onEvent(&treeMenu_->search(), &QAction::triggered, this, &TQuarrow_Main::actSearchExecute);
    vcl::onEvent(&treeMenu_->copy(), &QAction::triggered, this, &TQuarrow_Main::actCopyExecute);
    vcl::onEvent(&treeMenu_->pickWindow(), &QAction::triggered, this,
                 &TQuarrow_Main::actPickExecute);
    vcl::onEvent(&treeMenu_->highlight(), &QAction::triggered, this,
                 &TQuarrow_Main::actHighlightExecute);
    vcl::onEvent(&treeMenu_->properties(), &QAction::triggered, this,
                 &TQuarrow_Main::actPropertiesExecute);
    vcl::onEvent(&treeMenu_->watchWindow(), &QAction::triggered, this,
                 &TQuarrow_Main::actWatchExecute);
    vcl::onEvent(&treeMenu_->watchDesktop(), &QAction::triggered, this,
                 &TQuarrow_Main::actWatchDesktopExecute);
    vcl::onEvent(&treeMenu_->follow(), &QAction::toggled, this, &TQuarrow_Main::actFollowExecute);
    // The backend may have been installed after this window was made.
    connect(&treeMenu_->menu(), &QMenu::aboutToShow, this, [this] { offerBackendCommands(); });
}

void TQuarrow_Main::offerBackendCommands() {
    const win16::WindowSystem& desktop = win16::InstalledWindowSystem();
    treeMenu_->offerScreenCommands(desktop.screenCapabilities());
    treeMenu_->offerProperties(backendHasNativeFacts());
    treeMenu_->offerWatch(desktop.reportsEvents());
    treeMenu_->offerFollow(desktop.followsChanges());
}

bool TQuarrow_Main::backendHasNativeFacts() {
    const std::shared_ptr<win16::WindowSystem> desktop = win16::SharedWindowSystem();
    if (factsAskedOf_.lock() != desktop) {
        hasNativeFacts_ = inspect::whyNoNativeFacts(*desktop).empty();
        factsAskedOf_ = desktop;
    }
    return hasNativeFacts_;
}

void TQuarrow_Main::enableCommands() {
    ui_->btnChildren->setEnabled(true);
    ui_->btnInfo->setEnabled(true);
    ui_->btnCollapse->setEnabled(true);
    offerBackendCommands();
}

void TQuarrow_Main::btnFindClick() {
    windowList_->find();
}

void TQuarrow_Main::btnChildrenClick() {
    windowList_->children();
}

void TQuarrow_Main::btnCollapseClick() {
    windowList_->collapse();
}

void TQuarrow_Main::btnInfoClick() {
    ShowClassData();
}

void TQuarrow_Main::btnAboutClick() {
    vcl::Application::instance()->createForm<TQuarrow_About>();
}

void TQuarrow_Main::btnExitClick() {
    close();
}

void TQuarrow_Main::Outline1DblClick() {
    windowList_->doubleClick();
}

void TQuarrow_Main::Outline1KeyPress(char key) {
    if (key == '\r' || key == ' ') {
        ShowClassData();
    }
}

void TQuarrow_Main::ShowClassData() {
    // A new window per call; it reads the selected entry once, while it is created.
    if (outline1().selected() > 0) {
        vcl::Application::instance()->createForm<TClassData>(outline1(), outline2());
    } else {
        btnFindClick();
    }
}

void TQuarrow_Main::setDesktopSource(std::function<void()> reinstall) {
    reinstallDesktop_ = std::move(reinstall);
}

void TQuarrow_Main::actRefreshExecute() {
    // A desktop that cannot be read again leaves the tree as it was.
    if (reinstallDesktop_) {
        reinstallDesktop_();
    }
    windowList_->refresh();
}

void TQuarrow_Main::actSearchExecute() {
    if (!search_) {
        // A child of this window, so that it never outlives the list it searches.
        search_ = new TQuarrow_Search(*windowList_, this);
        vcl::Application::instance()->adopt(search_);
    }
    search_->present();
}

void TQuarrow_Main::actCopyExecute() {
    const vcl::Outline::Index sel = outline1().selected();
    if (sel > 0) {
        QGuiApplication::clipboard()->setText(
            QString::fromStdString(winlist::entryLine(outline1(), outline2(), sel)));
    }
}

void TQuarrow_Main::actPickExecute() {
    // The pick ends later, from the event loop, perhaps after this window has gone.
    const QPointer<TQuarrow_Main> self(this);
    win16::InstalledWindowSystem().pickWindow([self](const win16::PickResult& result) {
        if (self) {
            vcl::Application::guard([&] { self->windowPicked(result); });
        }
    });
}

void TQuarrow_Main::windowPicked(const win16::PickResult& result) {
    if (!result.error.empty()) {
        throw win16::WindowSystemError(result.error);
    }
    if (result.picked) {
        winlist::selectWindow(*windowList_, result.picked->topLevel, result.picked->window);
        ui_->Outline1->setFocus();
    }
}

void TQuarrow_Main::actHighlightExecute() {
    const vcl::Outline::Index sel = outline1().selected();
    if (sel == 0) {
        return;
    }
    const std::string nothingFramed = win16::InstalledWindowSystem().highlightWindow(
        winlist::handleFromText(outline2().text(sel)));
    if (!nothingFramed.empty()) {
        // Said beside the entry, as a tooltip, and gone with the next key or click.
        vcl::OutlineView& tree = *ui_->Outline1;
        const QRect row = tree.visualRect(tree.currentIndex());
        QString text = QString::fromStdString("Nothing to frame: " + nothingFramed + '.');
        QToolTip::showText(tree.viewport()->mapToGlobal(row.bottomLeft()), text, &tree);
    }
}

void TQuarrow_Main::actPropertiesExecute() {
    // A new window per call, for the selected entry; several may be open.
    const vcl::Outline::Index sel = outline1().selected();
    if (sel > 0) {
        vcl::Application::instance()->createForm<TWindowProperties>(
            outline1().text(sel), winlist::handleFromText(outline2().text(sel)));
    }
}

void TQuarrow_Main::actWatchExecute() {
    const vcl::Outline::Index sel = outline1().selected();
    if (sel > 0) {
        vcl::Application::instance()->createForm<TEventLog>(
            outline1().text(sel), winlist::handleFromText(outline2().text(sel)));
    }
}

void TQuarrow_Main::actWatchDesktopExecute() {
    vcl::Application::instance()->createForm<TEventLog>(std::string(), win16::HWND{0});
}

void TQuarrow_Main::setFollowing(bool on) {
    offerBackendCommands();
    treeMenu_->follow().setChecked(on && treeMenu_->followInMenu());
}

bool TQuarrow_Main::following() const {
    return treeMenu_->follow().isChecked();
}

void TQuarrow_Main::actFollowExecute() {
    stopFollowing();
    if (!following()) {
        return;
    }
    const std::shared_ptr<win16::WindowSystem> desktop = win16::SharedWindowSystem();
    followed_ = desktop;
    // Called from inside the backend's reading of its events: it only notes the change.
    const QPointer<TQuarrow_Main> self(this);
    desktop->followChanges([self] {
        if (self) {
            self->desktopChanged();
        }
    });
    // What changed before it was followed is listed now.
    if (listed_) {
        desktopChanged();
    }
}

void TQuarrow_Main::stopFollowing() {
    followTimer_.stop();
    if (const auto desktop = followed_.lock()) {
        desktop->followChanges({});
    }
    followed_.reset();
}

void TQuarrow_Main::desktopChanged() {
    lastChange_ = std::chrono::steady_clock::now();
    if (!followTimer_.isActive()) {
        firstChange_ = lastChange_;
        followTimer_.start(kFollowQuietMs);
    }
}

void TQuarrow_Main::followStep() {
    using std::chrono::milliseconds;
    const auto now = std::chrono::steady_clock::now();
    const auto quiet = std::chrono::duration_cast<milliseconds>(now - lastChange_);
    const auto waited = std::chrono::duration_cast<milliseconds>(now - firstChange_);
    // A burst of changes is waited out, up to a bound: a desktop that never rests is still
    // followed, a refresh every kFollowMostWaitMs at most.
    if (quiet.count() < kFollowQuietMs && waited.count() < kFollowMostWaitMs) {
        followTimer_.start(static_cast<int>(kFollowQuietMs - quiet.count()));
        return;
    }
    // The installed desktop is no longer the one followed, or nothing is listed yet.
    if (followed_.lock() != win16::SharedWindowSystem() || !listed_) {
        return;
    }
    // A modal box is answered first: the tree changes under no question.
    if (QApplication::activeModalWidget() != nullptr) {
        followTimer_.start(kFollowMostWaitMs);
        return;
    }
    ++followedRefreshes_;
    try {
        windowList_->refresh();
    } catch (...) {
        // Said once in the error box; the same refresh would fail again at the next change.
        treeMenu_->follow().setChecked(false);
        throw;
    }
}

void TQuarrow_Main::FormResize() {
    QWidget& tree = *ui_->Outline1;
    const std::int16_t width =
        vcl::sub16(vcl::checkedCast<std::int16_t>(this->width()), kTreeWidthMargin);
    tree.resize(std::max<int>(width, 0), tree.height());
    const std::int16_t height =
        vcl::sub16(vcl::checkedCast<std::int16_t>(this->height()), kTreeHeightMargin);
    tree.resize(tree.width(), std::max<int>(height, 0));
}

void TQuarrow_Main::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    vcl::Application::guard([this] { FormResize(); });
}
