// What a screen reader finds in every window of the program: each control that shows or
// takes something has a name, a display box has its text as its value, and no control is
// hidden from it. The windows are opened as a user opens them, on the built-in desktop.

#include "inspect/Quarrow_data.h"
#include "inspect/Quarrow_extr.h"
#include "inspect/Quarrow_prop.h"
#include "shell/Quarrow_abt.h"
#include "shell/Quarrow_main.h"
#include "shell/Quarrow_open.h"
#include "shell/Quarrow_srch.h"
#include "support/FactsDesktop.h"
#include "support/ScopedDesktop.h"
#include "support/Widgets.h"
#include "vcl/Application.h"
#include "vcl/OutlineView.h"

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace {

QString describe(QAccessibleInterface* face) {
    const QObject* object = face->object();
    return QStringLiteral("\"%1\" (role %2, %3)")
        .arg(face->text(QAccessible::Name))
        .arg(int(face->role()))
        .arg(object != nullptr ? object->objectName() : QStringLiteral("an item"));
}

void walk(QAccessibleInterface* face, const std::function<void(QAccessibleInterface*)>& visit) {
    visit(face);
    for (int i = 0; i < face->childCount(); ++i) {
        if (QAccessibleInterface* child = face->child(i)) {
            walk(child, visit);
        }
    }
}

// The roles of what shows or takes something; each needs a name of its own to be told.
bool needsName(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Window:
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::EditableText:
    case QAccessible::StaticText:
    case QAccessible::Graphic:
    case QAccessible::Tree:
    case QAccessible::TreeItem:
    case QAccessible::Grouping:
    case QAccessible::PopupMenu:
    case QAccessible::MenuItem:
        return true;
    default:
        return false;
    }
}

// What is wrong with what a screen reader finds in `window`, one line per fault.
QStringList faultsIn(QWidget* window) {
    QStringList faults;
    walk(QAccessible::queryAccessibleInterface(window), [&](QAccessibleInterface* face) {
        if (face->state().invisible || !needsName(face->role())) {
            return;
        }
        const QString name = face->text(QAccessible::Name);
        if (name.trimmed().isEmpty()) {
            faults << QStringLiteral("no name: ") + describe(face);
        }
        // A group is told by its own title (Qt would name a group inside a group after
        // the outer one).
        if (auto* group = qobject_cast<QGroupBox*>(face->object());
            group != nullptr && !group->title().isEmpty() && name != group->title()) {
            faults << QStringLiteral("group not named by its title \"%1\": ").arg(group->title()) +
                          describe(face);
        }
    });
    return faults;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<vcl::Application> app_;
    std::optional<testing::ScopedDesktop<>> desktop_;
    TQuarrow_Main* form_ = nullptr;

    template <typename T = QWidget> T* child(QWidget* window, const char* name) const {
        return testing::namedChild<T>(window, name);
    }
    template <typename T> T* owned() const {
        for (QWidget* window : app_->ownedWindows()) {
            if (auto* found = qobject_cast<T*>(window)) {
                return found;
            }
        }
        return nullptr;
    }

    // Every window a user can open from the main window, open at once.
    QList<QWidget*> openEveryWindow() {
        form_->showNormal();
        QTest::mouseClick(child<QPushButton>(form_, "btnFind"), Qt::LeftButton);
        // Calculator: a class with class extra bytes and an icon.
        auto* tree = child<vcl::OutlineView>(form_, "Outline1");
        QTest::keyClicks(tree, "Calc");
        QTest::mouseClick(child<QPushButton>(form_, "btnInfo"), Qt::LeftButton);
        auto* classData = owned<TClassData>();
        if (classData == nullptr) {
            return {};
        }
        QTest::mouseClick(child<QPushButton>(classData, "btnClassX"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(form_, "btnAbout"), Qt::LeftButton);
        QApplication::processEvents();
        return {form_, classData, owned<TWnd_Extra>(), owned<TQuarrow_About>()};
    }

private slots:
    void init() {
        app_ = std::make_unique<vcl::Application>(*qApp);
        app_->setTitle(QStringLiteral("Quarrow"));
        desktop_.emplace(win16::builtinDesktop());
        form_ = app_->createForm<TQuarrow_Main>();
    }
    void cleanup() {
        app_.reset();
        form_ = nullptr;
        desktop_.reset();
    }

    void everyControlIsNamed() {
        const QList<QWidget*> windows = openEveryWindow();
        QCOMPARE(windows.size(), 4);
        for (QWidget* window : windows) {
            QVERIFY(window != nullptr);
            const QStringList faults = faultsIn(window);
            QVERIFY2(faults.isEmpty(), qPrintable(window->objectName() + ": " + faults.join("; ")));
        }
        TQuarrow_open splash;
        splash.show();
        const QStringList faults = faultsIn(&splash);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
    }

    // Both Show buttons read "Show"; the group each sits in says which bytes it shows.
    void theShowButtonsAreToldApartByTheirGroups() {
        const QList<QWidget*> windows = openEveryWindow();
        QCOMPARE(windows.size(), 4);
        const auto groupOf = [&](const char* button) {
            QAccessibleInterface* face =
                QAccessible::queryAccessibleInterface(child<QPushButton>(windows[1], button));
            return face->parent()->text(QAccessible::Name) + " / " + face->text(QAccessible::Name);
        };
        QCOMPARE(groupOf("btnClassX"), QStringLiteral("Class Extra Data / Show"));
        QCOMPARE(groupOf("btnWinX"), QStringLiteral("Window Extra Data / Show"));
    }

    // The tree is named after its caption, and its entries carry their texts and whether
    // they are open.
    void theWindowListIsNamedAndItsEntriesTellTheirState() {
        openEveryWindow();
        auto* tree = child<vcl::OutlineView>(form_, "Outline1");
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(tree);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Window List"));
        QAccessibleInterface* calculator = nullptr;
        walk(face, [&](QAccessibleInterface* item) {
            if (item->role() == QAccessible::TreeItem &&
                item->text(QAccessible::Name) == QStringLiteral("Calculator")) {
                calculator = item;
            }
        });
        QVERIFY(calculator != nullptr);
        QVERIFY(calculator->state().selected);
        QVERIFY(!calculator->state().expanded);
        QTest::mouseClick(child<QPushButton>(form_, "btnChildren"), Qt::LeftButton);
        calculator = nullptr;
        walk(QAccessible::queryAccessibleInterface(tree), [&](QAccessibleInterface* item) {
            if (item->role() == QAccessible::TreeItem &&
                item->text(QAccessible::Name) == QStringLiteral("Calculator")) {
                calculator = item;
            }
        });
        QVERIFY(calculator != nullptr);
        QVERIFY(calculator->state().expandable);
        QVERIFY(calculator->state().expanded);
    }

    // While "Invalid outline index." is shown, a screen reader finds every control of the
    // other windows disabled and cannot press one; afterwards exactly what was enabled is
    // enabled again, and every window has the focus where it was.
    void theErrorBoxDisablesTheOtherWindowsForAssistiveTechnology() {
        QList<QWidget*> windows = openEveryWindow();
        QCOMPARE(windows.size(), 4);
        // The desktop's windows are gone: Find lists nothing, and Children fails.
        win16::InstallWindowSystem(std::make_shared<win16::SimulatedDesktop>(win16::Desktop{}));
        QTest::mouseClick(child<QPushButton>(form_, "btnFind"), Qt::LeftButton);
        auto* splash = app_->createForm<TQuarrow_open>();
        windows << splash;
        const auto enabledStates = [&] {
            QStringList states;
            for (QWidget* window : windows) {
                QList<QWidget*> widgets = window->findChildren<QWidget*>();
                widgets << window;
                for (QWidget* widget : widgets) {
                    states << QStringLiteral("%1/%2 %3")
                                  .arg(window->objectName(), widget->objectName())
                                  .arg(widget->isEnabled() ? "enabled" : "disabled");
                }
            }
            return states;
        };
        const auto focuses = [&] {
            QList<QWidget*> focus;
            for (QWidget* window : windows) {
                focus << window->focusWidget();
            }
            return focus;
        };
        const QStringList enabledBefore = enabledStates();
        QVERIFY(enabledBefore.contains(QStringLiteral("TClassData/lblWinName disabled")));
        const QList<QWidget*> focusBefore = focuses();
        const std::size_t windowsBefore = app_->ownedWindows().size();

        // A screen reader's press clicks a button a moment later, from the event loop, as
        // a click shown on screen; every box that comes is read and answered from a timer.
        QStringList seenDuring;
        QStringList boxes;
        QList<QPointer<QMessageBox>> seenBoxes;
        bool firstBoxDone = false;
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || seenBoxes.contains(box)) {
                return;
            }
            seenBoxes << box;
            boxes << box->text();
            if (boxes.size() > 1) {
                box->button(QMessageBox::Ok)->click(); // a second box: the fault shown
                return;
            }
            for (QWidget* window : windows) {
                walk(QAccessible::queryAccessibleInterface(window),
                     [&](QAccessibleInterface* face) {
                         if (!face->state().disabled) {
                             seenDuring << QStringLiteral("enabled: ") + describe(face);
                         }
                     });
            }
            // Neither an About box nor a second error box may come of these.
            for (const char* name : {"btnAbout", "btnChildren"}) {
                QAccessibleInterface* face =
                    QAccessible::queryAccessibleInterface(child<QPushButton>(form_, name));
                face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            }
            QTimer::singleShot(400, box, [box, &firstBoxDone] {
                firstBoxDone = true;
                box->button(QMessageBox::Ok)->click();
            });
        });
        watch.start();
        auto* children = child<QPushButton>(form_, "btnChildren");
        QAccessible::queryAccessibleInterface(children)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(firstBoxDone);
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        QTest::qWait(400); // a press made while the box was shown would land by now
        watch.stop();

        QCOMPARE(boxes, QStringList{QStringLiteral("Invalid outline index.")});
        QVERIFY2(seenDuring.isEmpty(), qPrintable(seenDuring.join("; ")));
        QCOMPARE(app_->ownedWindows().size(), windowsBefore);
        QCOMPARE(enabledStates(), enabledBefore);
        QCOMPARE(focuses(), focusBefore);
    }

    // The tree's menu is named, and each command is told by its text, its key and whether
    // it can be used; the menu says why its disabled ones are.
    void theTreeMenuIsNamedAndItsDisabledCommandsSayWhy() {
        form_->showNormal();
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_));
        auto* tree = child<vcl::OutlineView>(form_, "Outline1");
        tree->setFocus();
        testing::pressContextMenuKey(tree);
        auto* menu = child<QMenu>(form_, "TreeMenu");
        QVERIFY(menu->isVisible());
        const QStringList faults = faultsIn(menu);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Window List menu"));
        QStringList items;
        walk(face, [&](QAccessibleInterface* item) {
            if (item->role() == QAccessible::MenuItem) {
                items << QStringLiteral("%1 [%2]%3")
                             .arg(item->text(QAccessible::Name),
                                  item->text(QAccessible::Accelerator),
                                  item->state().disabled ? QStringLiteral(" disabled") : QString());
            }
        });
        QCOMPARE(items, QStringList({"Pick a window on screen [F3] disabled",
                                     "Highlight on screen [F4] disabled", "Refresh [F5]",
                                     "Search windows\u2026 [Ctrl+F]", "Copy [Ctrl+C]",
                                     "Properties\u2026 [Alt+Return] disabled",
                                     "Watch events\u2026 [Ctrl+E] disabled",
                                     "Watch the whole desktop\u2026 [Ctrl+Shift+E] disabled"}));
        const QString why = face->text(QAccessible::Description);
        QVERIFY2(why.startsWith("Pick a window on screen: Not available: the windows listed are "
                                "on no screen"),
                 qPrintable(why));
        QVERIFY2(why.contains("Highlight on screen: Not available: "), qPrintable(why));
        QVERIFY2(why.contains("Properties\u2026: Not available: the windows listed have no "
                              "native facts"),
                 qPrintable(why));
        QVERIFY2(why.contains("Watch events\u2026: Not available: this desktop reports nothing"),
                 qPrintable(why));
        QTest::keyClick(menu, Qt::Key_Escape);
    }

    // The Properties window: every part named, its facts told row by row, its status read.
    void thePropertiesWindowIsNamed() {
        const testing::ScopedDesktop<testing::FactsDesktop> facts(
            std::vector<testing::TestWindow>{{1, "Notepad", "Notepad", {{2, "Edit", "", {}}}}});
        form_->showNormal();
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_));
        QTest::mouseClick(child<QPushButton>(form_, "btnFind"), Qt::LeftButton);
        QTest::keyClick(child<vcl::OutlineView>(form_, "Outline1"), Qt::Key_Return,
                        Qt::AltModifier);
        auto* window = owned<TWindowProperties>();
        QVERIFY(window != nullptr);
        const QStringList faults = faultsIn(window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
        bool statusRead = false;
        walk(QAccessible::queryAccessibleInterface(window), [&](QAccessibleInterface* item) {
            statusRead = statusRead || (item->role() == QAccessible::StaticText &&
                                        item->text(QAccessible::Name) ==
                                            QStringLiteral("Read from the live window."));
        });
        QVERIFY(statusRead);
    }

    // The search dialog: its box is named after its label, and what it found or did not
    // find is a text a screen reader reads.
    void theSearchDialogIsNamed() {
        form_->showNormal();
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_));
        QTest::keyClick(child<vcl::OutlineView>(form_, "Outline1"), Qt::Key_F, Qt::ControlModifier);
        auto* dialog = owned<TQuarrow_Search>();
        QVERIFY(dialog != nullptr);
        QVERIFY(dialog->isVisible());
        auto* text = child<QLineEdit>(dialog, "edtSearch");
        QTest::keyClicks(text, "nowhere");
        QTest::keyClick(text, Qt::Key_Return);
        const QStringList faults = faultsIn(dialog);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
        QCOMPARE(QAccessible::queryAccessibleInterface(dialog)->text(QAccessible::Name),
                 QStringLiteral("Search windows"));
        QCOMPARE(QAccessible::queryAccessibleInterface(text)->text(QAccessible::Name),
                 QStringLiteral("Find what"));
        QCOMPARE(QAccessible::queryAccessibleInterface(child(dialog, "lblStatus"))
                     ->text(QAccessible::Name),
                 QStringLiteral("\"nowhere\" not found."));
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
