#include "inspect/Quarrow_extr.h"

#include "inspect/ExtraDump.h"
#include "ui_Quarrow_extr.h"
#include "vcl/Application.h"
#include "vcl/CopyCommand.h"
#include "vcl/DefaultButton.h"
#include "vcl/DisabledEdit.h"
#include "vcl/WindowFrame.h"
#include "win16/Codepage.h"
#include "win16/UnicodeText.h"
#include "win16/WindowSystem.h"

#include <QApplication>
#include <QFocusFrame>
#include <QKeyEvent>

namespace {

// A data box takes no click and no selection and is drawn as disabled, yet it still
// scrolls, by its scroll bar or, once Tab has given it the focus, by the keyboard: a fully
// disabled memo could not be scrolled, and a long dump needs more lines than the box shows.
void disableTextKeepScrollBar(QPlainTextEdit* memo) {
    memo->viewport()->setEnabled(false);
}

// A text of the window system, in the code page its backend names.
void showText(QPlainTextEdit* memo, const std::string& text) {
    memo->setPlainText(win16::textToUnicode(text));
}

// The dump is bytes of memory, shown one character a byte whatever the backend's texts.
void showDump(QPlainTextEdit* memo, const std::string& line) {
    memo->setPlainText(win16::cp1252ToUnicode(line));
}

} // namespace

TWnd_Extra::TWnd_Extra(QWidget* parent)
    : QWidget(parent, vcl::kCaptionWithoutSystemMenu | Qt::WindowMinimizeButtonHint),
      ui_(std::make_unique<Ui::TWnd_Extra>()) {
    ui_->setupUi(this);
    disableTextKeepScrollBar(ui_->Memo1);
    disableTextKeepScrollBar(ui_->Memo2);
    for (QPlainTextEdit* memo : std::initializer_list<QPlainTextEdit*>{
             ui_->lblWinName, ui_->lblClsName, ui_->lblExtraType, ui_->Memo1, ui_->Memo2}) {
        vcl::showAsDisabledEdit(memo);
    }
    vcl::onEvent(ui_->btnClose, &QPushButton::clicked, this, &TWnd_Extra::btnCloseClick);
    // Both lines, as they are shown.
    vcl::addCopyCommand(*this, [this] {
        return ui_->Memo1->toPlainText() + QLatin1Char('\n') + ui_->Memo2->toPlainText() +
               QLatin1Char('\n');
    });
    // Close comes first, though the two lines come before it among the window's children.
    ui_->btnClose->setFocus();
    // A frame around the line that has the focus, as the style draws no focus on a text
    // box. Told through the frame, with nothing of the window's but its lines' addresses:
    // the focus also moves while the window is being destroyed.
    auto* frame = new QFocusFrame(this);
    connect(qApp, &QApplication::focusChanged, frame,
            [frame, memo1 = ui_->Memo1, memo2 = ui_->Memo2](QWidget*, QWidget* now) {
                frame->setWidget(now == memo1 || now == memo2 ? now : nullptr);
            });
    show();
    // The active window on any window manager, also on one that does not focus new
    // windows: the next key is this window's.
    activateWindow();
}

TWnd_Extra::~TWnd_Extra() = default;

void TWnd_Extra::InitExtra(const std::string& entryText, const std::string& className,
                           win16::HWND handle, const std::string& extraType) {
    showText(ui_->lblWinName, entryText);
    showText(ui_->lblClsName, className);
    const inspect::ExtraKind kind = inspect::extraKindOf(extraType);
    ui_->lblExtraType->setPlainText(QString::fromStdString(inspect::extraKindName(kind)));
    const auto words = inspect::readExtraWords(handle, kind, inspect::extraByteCount(handle, kind));
    showDump(ui_->Memo1, inspect::textLine(words));
    showDump(ui_->Memo2, inspect::hexLine(words));
}

void TWnd_Extra::keyPressEvent(QKeyEvent* event) {
    if (!vcl::pressDefaultButton(*event, *ui_->btnClose)) {
        QWidget::keyPressEvent(event);
    }
}

void TWnd_Extra::btnCloseClick() {
    vcl::Application::instance()->release(this);
}
