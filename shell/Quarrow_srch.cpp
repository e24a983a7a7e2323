/*
 * Asks for a text and moves the window list's selection to the next entry matching it, telling the
 * outcome in a status label. The list is held by reference, so it must outlive the dialog.
 * Repeated calls of present() bring the same dialog forward, with its old text selected for
 * overtyping.
 */
#include "shell/Quarrow_srch.h"

#include "ui_Quarrow_srch.h"

#include "vcl/Application.h"
#include "win16/UnicodeText.h"
#include "win16/WindowSystem.h"
#include "winlist/WindowList.h"
#include "winlist/WindowSearch.h"

#include <QPushButton>
#include <QScreen>

TQuarrow_Search::TQuarrow_Search(winlist::WindowList& list, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TQuarrow_Search>()), list_(list) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    vcl::onEvent(ui_->btnFindNext, &QPushButton::clicked, this, &TQuarrow_Search::btnFindNextClick);
    connect(ui_->btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TQuarrow_Search::~TQuarrow_Search() = default;

void TQuarrow_Search::present() {
    if (!isVisible() && !placed_) {
        placeBesideParent();
    }
    show();
    raise();
    activateWindow();
    ui_->edtSearch->setFocus();
    ui_->edtSearch->selectAll();
}

// Beside the main window rather than over its tree, where the entry found is shown; over
// it only when the screen has no room on either side.
void TQuarrow_Search::placeBesideParent() {
    // Set before the early return, so placing is tried once only and a dialog the user has moved
    // is not moved back.
    placed_ = true;
    const QWidget* owner = parentWidget();
    const QScreen* screen = owner != nullptr ? owner->screen() : nullptr;
    if (screen == nullptr) {
        return;
    }
    const QRect room = screen->availableGeometry();
    const QRect beside = owner->frameGeometry();
    constexpr int kGap = 8;
    const int width = frameGeometry().width();
    // A main window ending at x = 699 and a dialog 300 wide need 699 + 8 + 300 = 1007; where the
    // room ends at 1919, the dialog goes to x = 707.
    if (beside.right() + kGap + width <= room.right()) {
        move(beside.right() + kGap, beside.top());
    } else if (beside.left() - kGap - width >= room.left()) {
        move(beside.left() - kGap - width, beside.top());
    }
}

void TQuarrow_Search::btnFindNextClick() {
    const QString text = ui_->edtSearch->text();
    if (text.isEmpty()) {
        ui_->lblStatus->setText(
            QStringLiteral("Type a title, class name, handle or native id to find."));
        return;
    }
    if (winlist::searchNext(list_, winlist::WindowQuery(text))) {
        const vcl::Outline& entries = list_.entries();
        // The two-argument arg() fills both places in one pass, so a title containing "%2" is
        // shown unchanged.
        ui_->lblStatus->setText(
            QStringLiteral("Found: %1 (%2)")
                .arg(win16::textToUnicode(entries.text(entries.selected())),
                     QString::fromStdString(list_.handles().text(entries.selected()))));
    } else {
        ui_->lblStatus->setText(QStringLiteral("\"%1\" not found.").arg(text));
    }
}
