#pragma once

// The class-data window: for the window of the main window's selected entry, shows its
// class name, style bits, extra-byte counts, module file and class icon, and opens the
// extra-data window on the class or the window extra bytes. Filled once, while it is
// created, and never refreshed. Where the desktop has native facts, the title's tooltip
// gives the native id and Alt+Enter (or the window's menu) opens the Properties window.

#include "inspect/ClassStyle.h"
#include "win16/HeldHandles.h"
#include "win16/win16.h"

#include <QWidget>

#include <array>
#include <memory>
#include <string>

class QCheckBox;
class QKeyEvent;

namespace vcl {
class Outline;
}

namespace Ui {
class TClassData;
}

class TClassData : public QWidget {
    Q_OBJECT

public:
    // Reads the selected entry of outline1 (its text) and outline2 (its handle text) once,
    // fills the window and shows it, not modal. An error while filling is shown in the
    // application's error box and the window opens with what was filled before it.
    TClassData(const vcl::Outline& outline1, const vcl::Outline& outline2,
               QWidget* parent = nullptr);
    ~TClassData() override;

protected:
    // Enter presses Close, the default button, unless a focused button takes it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate(const vcl::Outline& outline1, const vcl::Outline& outline2);
    void cbBAClientClick();
    void btnClassXClick();
    void btnWinXClick();
    void btnExitClick();
    void actPropertiesExecute();
    void addPropertiesCommand();
    void showNativeId();

    // Everything the window shows, one field a line, for Ctrl+C.
    QString shownText() const;

    void findStyleBoxes();
    void openExtra(const QString& count, const std::string& extraType);
    win16::HWND Handle() const;

    std::unique_ptr<Ui::TClassData> ui_;
    std::array<QCheckBox*, inspect::kStyleTable.size()> styleBoxes_{};

    std::string entryText_;
    bool untitled_ = false; // the entry shows the class name in place of a title
    win16::HWND handle_ = 0;
    win16::HeldHandles held_; // the handle, while the window shows it
    std::string className_;
    std::string nativeId_; // empty on a desktop without native ids
    inspect::StyleFlags styleFlags_{};
};
