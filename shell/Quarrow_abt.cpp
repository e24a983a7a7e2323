#include "shell/Quarrow_abt.h"

#include "ui_Quarrow_abt.h"

#include "quarrow_version.h"
#include "vcl/Application.h"
#include "vcl/DefaultButton.h"
#include "vcl/WindowFrame.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

namespace {

constexpr int iconExtent = 32;

} // namespace

TQuarrow_About::TQuarrow_About(QWidget* parent)
    : QWidget(parent, vcl::kCaptionWithoutSystemMenu), ui_(std::make_unique<Ui::TQuarrow_About>()) {
    ui_->setupUi(this);
    ui_->Version->setText(QStringLiteral("Version " QUARROW_VERSION));
    showProgramIcon();
    vcl::onEvent(ui_->OKButton, &QPushButton::clicked, this, &TQuarrow_About::OKButtonClick);

    centreOnScreen();
    ui_->OKButton->setFocus();
    show();
    activateWindow();
}

TQuarrow_About::~TQuarrow_About() = default;

void TQuarrow_About::OKButtonClick() {
    hide();
}

void TQuarrow_About::keyPressEvent(QKeyEvent* event) {
    if (!vcl::pressDefaultButton(*event, *ui_->OKButton)) {
        QWidget::keyPressEvent(event);
    }
}

void TQuarrow_About::showProgramIcon() {
    const QIcon icon = QApplication::windowIcon();
    const QSize extent(iconExtent, iconExtent);
    ui_->ProgramIcon->setPixmap(icon.pixmap(extent, devicePixelRatioF()));
}

void TQuarrow_About::centreOnScreen() {
    // The screen the program's main window is on, so that the box opens where the user is.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (const auto* app = vcl::Application::instance(); app != nullptr && app->mainForm()) {
        screen = app->mainForm()->screen();
    }
    if (screen == nullptr) {
        return;
    }
    // The frame is known once the native window exists (where the window system tells it
    // before the window is mapped); a top-level window's position is that of its frame.
    winId();
    const QMargins frameMargins = windowHandle()->frameMargins();
    QRect frame(QPoint(0, 0), size().grownBy(frameMargins));
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}
