#include "inspect/Quarrow_data.h"

#include "inspect/FactText.h"
#include "inspect/Quarrow_extr.h"
#include "inspect/Quarrow_prop.h"
#include "ui_Quarrow_data.h"
#include "vcl/Application.h"
#include "vcl/CopyCommand.h"
#include "vcl/DefaultButton.h"
#include "vcl/DisabledEdit.h"
#include "vcl/MessageDialog.h"
#include "vcl/Outline.h"
#include "vcl/WindowFrame.h"
#include "win16/UnicodeText.h"
#include "win16/WindowSystem.h"
#include "winlist/EntryText.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>

namespace {

// The texts the window system hands out come in a buffer of 128 bytes.
std::string queryText(int (*query)(win16::WORD, char*, int), win16::WORD handle) {
    std::array<char, 128> buffer{};
    query(handle, buffer.data(), static_cast<int>(buffer.size()));
    return std::string(buffer.data());
}

// Every text the program keeps holds at most 255 characters.
std::string shortText(std::string text) {
    if (text.size() > 255) {
        text.resize(255);
    }
    return text;
}

} // namespace

TClassData::TClassData(const vcl::Outline& outline1, const vcl::Outline& outline2, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TClassData>()) {
    ui_->setupUi(this);
    // Minimize and maximize only: no system menu, so Close is the way out.
    setWindowFlags(vcl::kCaptionWithoutSystemMenu | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    ui_->Image1->setPicture(QApplication::windowIcon().pixmap(32, 32));
    findStyleBoxes();
    for (QWidget* memo : {ui_->lblWinName, ui_->lblClsName, ui_->lblModName}) {
        vcl::showAsDisabledEdit(memo);
    }

    // toggled, not clicked: setting a box from the handler raises the handler again.
    for (QCheckBox* box : styleBoxes_) {
        vcl::onEvent(box, &QCheckBox::toggled, this, &TClassData::cbBAClientClick);
    }
    vcl::onEvent(ui_->btnClassX, &QPushButton::clicked, this, &TClassData::btnClassXClick);
    vcl::onEvent(ui_->btnWinX, &QPushButton::clicked, this, &TClassData::btnWinXClick);
    vcl::onEvent(ui_->btnExit, &QPushButton::clicked, this, &TClassData::btnExitClick);
    vcl::addCopyCommand(*this, [this] { return shownText(); });
    addPropertiesCommand();

    vcl::Application::guard([&] { FormCreate(outline1, outline2); });
    show();
    // The active window on any window manager, also on one that does not focus new
    // windows: the next key is this window's.
    activateWindow();
}

TClassData::~TClassData() = default;

void TClassData::findStyleBoxes() {
    for (std::size_t i = 0; i < inspect::kStyleTable.size(); ++i) {
        const std::string_view name = inspect::kStyleTable[i].box;
        styleBoxes_[i] = ui_->GroupBox2->findChild<QCheckBox*>(
            QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
        Q_ASSERT(styleBoxes_[i] != nullptr);
    }
}

void TClassData::FormCreate(const vcl::Outline& outline1, const vcl::Outline& outline2) {
    const vcl::Outline::Index sel = outline1.selected();
    entryText_ = shortText(outline1.text(sel));
    handle_ = winlist::handleFromText(outline2.text(sel));
    held_.add(handle_);
    ui_->lblWinName->setText(win16::shownText(entryText_));
    showNativeId();

    className_ = queryText(win16::GetClassName, handle_);
    untitled_ =
        entryText_.starts_with("{ ClassName: ") && queryText(win16::GetWindowText, handle_).empty();
    ui_->lblClsName->setText(win16::shownText(className_));

    styleFlags_ = inspect::styleFlags(win16::GetClassWord(handle_, win16::GCW_STYLE));
    cbBAClientClick();

    ui_->lblCB->setText(QString::number(win16::GetClassWord(handle_, win16::GCW_CBCLSEXTRA)));
    ui_->lblWB->setText(QString::number(win16::GetClassWord(handle_, win16::GCW_CBWNDEXTRA)));

    const win16::HINSTANCE module = win16::GetClassWord(handle_, win16::GCW_HMODULE);
    ui_->lblModName->setText(win16::textToUnicode(queryText(win16::GetModuleFileName, module)));

    // The class's icon belongs to the class: it is only read, never destroyed.
    const win16::HICON classIcon = win16::GetClassWord(handle_, win16::GCW_HICON);
    const win16::HINSTANCE ownModule = win16::GetClassWord(Handle(), win16::GCW_HMODULE);
    try {
        ui_->Image1->setIcon(win16::CopyIcon(ownModule, classIcon));
    } catch (const win16::WindowSystemError&) {
        vcl::showErrorDialog(QStringLiteral("Bad Icon"));
    }
}

// Alt+Enter, and the window's own menu (its right button), open the Properties window of
// the same window; both are there, disabled and saying why, on a desktop without facts.
void TClassData::addPropertiesCommand() {
    auto* properties = new QAction(QStringLiteral("Properties\u2026"), this);
    properties->setObjectName(QStringLiteral("actProperties"));
    properties->setShortcuts(
        {QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)});
    properties->setShortcutContext(Qt::WindowShortcut);
    const bool available = inspect::whyNoNativeFacts(win16::InstalledWindowSystem()).empty();
    properties->setEnabled(available);
    properties->setToolTip(available ? QStringLiteral("Show every native fact of this window")
                                     : QStringLiteral("Not available: the windows listed have "
                                                      "no native facts"));
    addAction(properties);
    vcl::onEvent(properties, &QAction::triggered, this, &TClassData::actPropertiesExecute);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TClassData::actPropertiesExecute() {
    vcl::Application::instance()->createForm<TWindowProperties>(entryText_, handle_);
}

// The boxes keep the window's layout; the native id goes with the title it names, as its
// tooltip and as what a screen reader says of it, and into the copied text.
void TClassData::showNativeId() {
    nativeId_ = win16::InstalledWindowSystem().nativeId(handle_);
    if (nativeId_.empty()) {
        return;
    }
    const QString id = QStringLiteral("Native id: ") + QString::fromStdString(nativeId_);
    for (QWidget* part : std::initializer_list<QWidget*>{ui_->GroupBox3, ui_->lblWinName}) {
        part->setToolTip(id);
        part->setAccessibleDescription(id);
    }
}

// The boxes are a display: whatever was clicked, each shows its flag again. Setting a box
// raises this handler once more, but as every run sets the same values, each box changes
// at most once and the nesting ends.
void TClassData::cbBAClientClick() {
    for (std::size_t i = 0; i < styleBoxes_.size(); ++i) {
        styleBoxes_[i]->setChecked(styleFlags_[i]);
    }
}

void TClassData::btnClassXClick() {
    openExtra(ui_->lblCB->text(), "Class");
}

void TClassData::btnWinXClick() {
    openExtra(ui_->lblWB->text(), "Window");
}

void TClassData::openExtra(const QString& count, const std::string& extraType) {
    if (count == QLatin1String("0")) {
        return;
    }
    auto* extra = vcl::Application::instance()->createForm<TWnd_Extra>();
    extra->InitExtra(entryText_, className_, handle_, extraType);
}

void TClassData::btnExitClick() {
    vcl::Application::instance()->release(this);
}

QString TClassData::shownText() const {
    QStringList styles;
    for (const QCheckBox* box : styleBoxes_) {
        if (box->isChecked()) {
            styles << box->text();
        }
    }
    QStringList lines(
        {QStringLiteral("Window Title: ") + (untitled_ ? QString() : ui_->lblWinName->text())});
    if (!nativeId_.empty()) {
        lines << QStringLiteral("Native Id: ") + QString::fromStdString(nativeId_);
    }
    return (lines +
            QStringList({QStringLiteral("Class Name: ") + ui_->lblClsName->text(),
                         QStringLiteral("Style: ") + (styles.isEmpty()
                                                          ? QStringLiteral("(none)")
                                                          : styles.join(QStringLiteral(" | "))),
                         QStringLiteral("Class Extra Bytes: ") + ui_->lblCB->text(),
                         QStringLiteral("Window Extra Bytes: ") + ui_->lblWB->text(),
                         QStringLiteral("Program Module Name: ") + ui_->lblModName->text()}))
               .join(QLatin1Char('\n')) +
           QLatin1Char('\n');
}

// This is a Qt window, not one of the window system's windows: there its handle is 0.
win16::HWND TClassData::Handle() const {
    return 0;
}

void TClassData::keyPressEvent(QKeyEvent* event) {
    if (!vcl::pressDefaultButton(*event, *ui_->btnExit)) {
        QWidget::keyPressEvent(event);
    }
}
