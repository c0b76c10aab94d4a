/*
 * Asks before the application quits while open edits hold unsaved text. askExitWithoutSaving
 * builds a warning box that deletes itself on close, opens it without blocking, and runs `exit`
 * only from its Exit button. quitUnlessEditsAreKept counts the unsaved open edits in the view
 * model and either quits at once or asks, keeping at most one question open at a time.
 */
#include "ExitWithoutSaving.h"

#include "GlobalViewModels.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace tsy
{

QMessageBox *askExitWithoutSaving(QWidget *over, std::function<void()> exit)
{
    const QString title = QStringLiteral("Exit without saving changes?");
    // The question is both the window title and the main text.
    auto *box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, over);
    box->setInformativeText(QStringLiteral("Your edits will be lost"));
    box->setObjectName(QStringLiteral("exitWithoutSave"));
    // Because closing deletes the box, the QPointer below becomes null and a later Quit asks
    // again.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *exitButton = box->addButton(QStringLiteral("Exit"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return keeps the edit, as in every confirmation of the app.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // An empty `exit` makes Exit close the box and do nothing else.
    QObject::connect(exitButton, &QPushButton::clicked, box, [exit = std::move(exit)] {
        if (exit)
            exit();
    });
    // open() returns at once, so the caller gets the box while it is still on screen.
    box->open();
    return box;
}

void quitUnlessEditsAreKept(const ViewModelGlobal *global, std::function<void()> quit)
{
    // A null view model counts as having no unsaved edits.
    if (!global || global->unsavedOpenEdits() == 0) {
        quit();
        return;
    }
    // One question for the application: a Quit asked again meanwhile brings it forward.
    static QPointer<QMessageBox> asked;
    if (asked) {
        asked->raise();
        asked->activateWindow();
        return;
    }
    asked = askExitWithoutSaving(QApplication::activeWindow(), std::move(quit));
}

} // namespace tsy
