#include "shell/Quarrow_open.h"

#include "ui_Quarrow_open.h"

#include "shell/PaintWatch.h"
#include "shell/ShellResources.h"
#include "vcl/Application.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

TQuarrow_open::TQuarrow_open(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TQuarrow_open>()), Timer1(new QTimer(this)),
      paintWatch_(new PaintWatch(*this)) {
    ui_->setupUi(this);
    // The picture is set here, not in the form, which would read it through Qt's reader.
    ui_->Image1->setPixmap(splashPicture());
    // No frame and no title; the window manager is bypassed so that nothing covers it.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::X11BypassWindowManagerHint);
    setFixedSize(size());
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kShownMs);
    // A coarse timer may fire a little early; the splash shows its full two seconds.
    Timer1->setTimerType(Qt::PreciseTimer);
    vcl::onEvent(Timer1, &QTimer::timeout, this, &TQuarrow_open::Timer1Timer);
    Timer1->start();
    centreOnScreen();
    show();
}

TQuarrow_open::~TQuarrow_open() = default;

void TQuarrow_open::centreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void TQuarrow_open::paintNow() {
    paintWatch_->paintNow();
}

void TQuarrow_open::Timer1Timer() {
    auto* app = vcl::Application::instance();
    if (QWidget* mainForm = app->mainForm(); mainForm != nullptr && mainForm->isMinimized()) {
        mainForm->showNormal();
        mainForm->activateWindow();
    }
    app->release(this);
}
