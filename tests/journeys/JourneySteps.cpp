/*
 * Drives the real application windows through QTest as a user would. Each step finds widgets by
 * type or object name, types with keyClicks, clicks buttons or sends context-menu events, and
 * polls with qWaitFor until the interface shows the expected state. Steps report failure by
 * returning false or null, often with a qWarning of what was actually shown, so the calling test
 * decides with QVERIFY. fillAndSave relies on the local helpers addLink and attach, while
 * chooseRowCommand and clickRow share indexOfTitle. Screenshots are written only when
 * TSY_JOURNEY_SHOTS is set; shootBoth flips the colour-scheme setting around calls to shoot.
 */
#include "JourneySteps.h"

#include "account/OnBoarding.h"
#include "account/SheetEmailAuth.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowLayout.h"
#include "editor/LinkEditSheet.h"
#include "editor/NoteEditSheet.h"
#include "platform/widgets/ToastOverlay.h"
#include "store/PersistenceController.h"
#include "store/StorageUser.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

namespace tsy::journey
{

bool enterEmailAndPassword(OnBoarding *onBoarding, const QString &email, const QString &password)
{
    // A QPointer, so a sheet deleted while the lambdas poll reads as null instead of dangling.
    QPointer<SheetEmailAuth> auth;
    const auto focused = [](QWidget *field) { return QApplication::focusWidget() == field; };
    // Waiting for focus checks that the sheet itself moves focus to each field, as the user would
    // see it; these waits use qWaitFor's default timeout.
    if (!QTest::qWaitFor([&] { return (auth = onBoarding->emailSheet()) && auth->isVisible(); }) ||
        !QTest::qWaitFor([&] { return focused(auth->emailField()); }))
        return false;
    QTest::keyClicks(auth->emailField(), email);
    QTest::mouseClick(auth->continueButton(), Qt::LeftButton, {}, auth->continueButton()->rect().center());
    // The password field gets 10 s because it appears only after the first Continue has been
    // handled.
    if (!QTest::qWaitFor([&] { return auth->passwordField()->isVisible(); }, 10000) ||
        !QTest::qWaitFor([&] { return focused(auth->passwordField()); }))
        return false;
    QTest::keyClicks(auth->passwordField(), password);
    QTest::mouseClick(auth->continueButton(), Qt::LeftButton, {}, auth->continueButton()->rect().center());
    // True means both Continue clicks were sent, not that the sign-in succeeded; the caller checks
    // the outcome.
    return true;
}

QStringList titlesIn(QAbstractItemView *list)
{
    QStringList titles;
    // A null list, or a list without a model, yields an empty result.
    QAbstractItemModel *model = list ? list->model() : nullptr;
    for (int row = 0; model && row < model->rowCount(); ++row)
        titles << model->index(row, 0).data(Qt::DisplayRole).toString();
    return titles;
}

NoteListView *listNamed(QWidget *window, const QString &name)
{
    // Several lists can share an object name; the first visible one in findChildren order is
    // returned.
    for (NoteListView *list : window->findChildren<NoteListView *>(name))
        if (list->isVisible())
            return list;
    return nullptr;
}

std::optional<Notes> noteTitled(const QString &title)
{
    // An empty Predicate fetches every note. A failed fetch gives nullopt, just like no match, and
    // with duplicate titles the first note fetched wins.
    const auto notes = PersistenceController::shared().viewContext().fetch<Notes>(Predicate());
    if (notes)
        for (const Notes &note : notes.value())
            if (note.title == title)
                return note;
    return std::nullopt;
}

NoteEditSheet *openedEditSheet(QWidget *window)
{
    NoteEditSheet *sheet = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        // If several sheets are visible, the last one found is kept.
        for (NoteEditSheet *candidate : window->findChildren<NoteEditSheet *>())
            if (candidate->isVisible())
                sheet = candidate;
        return sheet != nullptr;
    });
    if (!shown)
        return nullptr;
    // The sheet must be the active window so that the shortcuts sent later reach it.
    sheet->activateWindow();
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == sheet; }) ? sheet : nullptr;
}

namespace
{
bool addLink(NoteEditSheet *sheet, const QString &url)
{
    QTest::mouseClick(sheet->addLinkButton(), Qt::LeftButton);
    QPointer<LinkEditSheet> editor;
    if (!QTest::qWaitFor([&] {
            editor = sheet->findChild<LinkEditSheet *>();
            return editor && editor->isVisible();
        }))
        return false;
    editor->urlEditor()->setFocus();
    QTest::keyClicks(editor->urlEditor(), url);
    QTest::mouseClick(static_cast<QWidget *>(editor->doneButton()), Qt::LeftButton);
    // Done once the link editor is deleted or hidden; the QPointer makes deletion observable.
    return QTest::qWaitFor([&] { return editor.isNull() || !editor->isVisible(); });
}

bool attach(NoteEditSheet *sheet, const QString &path)
{
    // Counting the files first lets the wait below tell that this file was added, not one from
    // before.
    const qsizetype before = sheet->model()->editFiles().size();
    QTest::mouseClick(sheet->attachButton(), Qt::LeftButton);
    QPointer<QFileDialog> dialog;
    if (!QTest::qWaitFor([&] {
            dialog = sheet->findChild<QFileDialog *>(QStringLiteral("selectFiles"));
            return dialog && dialog->isVisible();
        }))
        return false;
    // The user goes to the file's folder and picks it.
    dialog->setDirectory(QFileInfo(path).absolutePath());
    dialog->selectFile(path);
    // Calls the dialog's own accept slot, as if the user had confirmed the selection.
    QMetaObject::invokeMethod(dialog, "accept");
    // Also waits for staging to end, up to 10 s, so the next attachment or the save does not start
    // mid-copy.
    return QTest::qWaitFor([&] { return sheet->model()->editFiles().size() > before && !sheet->isStaging(); }, 10000);
}
} // namespace

bool fillAndSave(NoteEditSheet *sheet, const NoteInput &input)
{
    if (!sheet)
        return false;
    // Saving may delete the sheet, so the final wait goes through this guard rather than the raw
    // pointer.
    QPointer<NoteEditSheet> guard(sheet);
    if (!input.title.isEmpty()) {
        sheet->titleEditor()->setFocus();
        // Ctrl+A selects what is already in the title field, so the typed title replaces it
        // instead of being appended.
        QTest::keyClick(sheet->titleEditor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(sheet->titleEditor(), input.title);
    }
    if (!input.text.isEmpty()) {
        sheet->textEditor()->setFocus();
        // The text is typed at the cursor; any existing text stays.
        QTest::keyClicks(sheet->textEditor(), input.text);
    }
    if (!input.linkUrl.isEmpty() && !addLink(sheet, input.linkUrl)) {
        qWarning() << "the link editor did not take" << input.linkUrl;
        return false;
    }
    // Attachments are added in order, and the first failure stops the step.
    for (const QString &path : input.attachmentPaths)
        if (!attach(sheet, path)) {
            qWarning() << "the file dialog did not attach" << path;
            return false;
        }
    sheet->activateWindow();
    if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == sheet; }))
        qWarning() << "the edit sheet is not the active window:" << QApplication::activeWindow();
    // Focus goes inside the sheet so that Ctrl+S is delivered to it.
    sheet->titleEditor()->setFocus();
    QTest::keyClick(sheet->titleEditor(), Qt::Key_S, Qt::ControlModifier);
    if (QTest::qWaitFor([&] { return guard.isNull() || !guard->isVisible(); }))
        return true;
    // Visible toasts usually say why the save was refused, so they are logged.
    qWarning() << "the edit sheet stayed open after Ctrl+S; its toasts:" << windowToasts(sheet);
    return false;
}

namespace
{
QModelIndex indexOfTitle(NoteListView *list, const QString &title)
{
    QModelIndex found;
    (void)QTest::qWaitFor([&] {
        // The first row whose title matches exactly.
        const int row = int(titlesIn(list).indexOf(title));
        if (row >= 0)
            found = list->model()->index(row, 0);
        return found.isValid();
    });
    return found;
}
} // namespace

bool chooseRowCommand(NoteListView *list, const QString &title, const QString &text)
{
    const QModelIndex index = indexOfTitle(list, title);
    if (!index.isValid()) {
        qWarning() << title << "is not in the list; it shows" << titlesIn(list);
        return false;
    }
    list->window()->activateWindow();
    if (!QTest::qWaitForWindowActive(list->window())) {
        qWarning() << "the list's window did not become active";
        return false;
    }
    // Scrolling first keeps visualRect inside the viewport, so both the click point and the global
    // point are real.
    list->scrollTo(index);
    // What the window system sends on a right click (QTest's click makes none).
    const QPoint at = list->visualRect(index).center();
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &rightClick);
    QMenu *menu = nullptr;
    if (!QTest::qWaitFor([&] {
            // The menu is looked up by object name as a child of the list.
            menu = list->findChild<QMenu *>(QStringLiteral("noteRowMenu"));
            return menu && menu->isVisible();
        })) {
        qWarning() << "no menu opened on" << title;
        return false;
    }
    for (QAction *action : menu->actions())
        if (action->text().section(QLatin1Char('\t'), 0, 0).trimmed() == text.trimmed()) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return true;
        }
    qWarning() << "no command" << text << "in the menu of" << title;
    // Closed so that a failed lookup does not leave a popup over later steps.
    menu->close();
    return false;
}

bool clickRow(NoteListView *list, const QString &title, Qt::KeyboardModifiers modifiers, RowControl control)
{
    const QModelIndex index = indexOfTitle(list, title);
    if (!index.isValid())
        return false;
    list->scrollTo(index);
    // An invalid rect means the row does not show that control.
    const QRect block = list->controlRect(index, RowHit{control, 0});
    // noteBlock alone falls back to the row's centre when it has no rect of its own.
    if (!block.isValid() && control != RowControl::noteBlock) {
        qWarning() << "the row of" << title << "shows no such control";
        return false;
    }
    const QPoint at = block.isValid() ? block.center() : list->visualRect(index).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, at);
    return true;
}

QStringList windowToasts(QWidget *window)
{
    QStringList titles;
    // Banner titles from every overlay, in findChildren order.
    for (ToastOverlay *overlay : window->findChildren<ToastOverlay *>())
        for (ToastBanner *banner : overlay->visibleBanners())
            titles << banner->title();
    return titles;
}

void shoot(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("TSY_JOURNEY_SHOTS");
    if (folder.isEmpty() || !window)
        return;
    QDir().mkpath(folder);
    // Gives the last layout and paint time to finish before grabbing.
    QTest::qWait(150); // the last layout and paint
    // Only the value 2 selects the "-dark" suffix; any other value, including unset, gives
    // "-light".
    const bool dark = readSetting(keyPreferredColorScheme).toLongLong() == 2;
    window->grab().save(folder + QLatin1Char('/') + name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")) +
                        QStringLiteral(".png"));
}

void shootBoth(QWidget *window, const QString &name)
{
    // Checked before touching the setting, so the appearance never changes when shots are off.
    if (qEnvironmentVariableIsEmpty("TSY_JOURNEY_SHOTS"))
        return;
    const QVariant before = readSetting(keyPreferredColorScheme);
    // Writes 1 and then 2, which produces <name>-light.png and then <name>-dark.png.
    for (int scheme : {1, 2}) {
        writeSetting(keyPreferredColorScheme, scheme);
        QTest::qWait(100);
        shoot(window, name);
    }
    // Restores the earlier setting, or 0 if none was stored.
    writeSetting(keyPreferredColorScheme, before.isValid() ? before : QVariant(0));
    QTest::qWait(50);
}

QWidget *visibleChild(QWidget *window, const QString &name)
{
    // The first visible match, in findChildren order.
    for (QWidget *widget : window->findChildren<QWidget *>(name))
        if (widget->isVisible())
            return widget;
    return nullptr;
}

} // namespace tsy::journey
