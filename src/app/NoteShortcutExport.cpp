/*
 * Proposes a file name, writes a note's shortcut file and drives the dialog that asks where to put
 * it. saveNoteShortcut checks the id form and opens a window-modal SaveFileDialog in the Documents
 * folder. On pathChosen it calls writeNoteShortcut, which writes noteShortcutDocument's bytes
 * through QSaveFile, and the outcome shows as a toast.
 */
#include "NoteShortcutExport.h"

#include "NoteShortcutFile.h"
#include "NoteUrl.h"
#include "SaveFileDialog.h"
#include "ViewModelWindowAlertToast.h"
#include "platform/Log.h"
#include "store/SafeFileName.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <cstdio>

namespace tsy
{

namespace
{
} // namespace

QString proposedShortcutFileName(const QString &title)
{
    // Each reserved character becomes "_": "Plan: A/B" becomes "Plan_ A_B" before the extension is
    // added.
    static const QRegularExpression reserved(QStringLiteral("[/:*?\"<>|]"));
    QString name = title;
    name.replace(reserved, QStringLiteral("_"));
    // An empty note's title "..." would make a hidden file.
    return withoutLeadingDot(name) + QLatin1Char('.') + QLatin1String(noteShortcutExtension);
}

bool writeNoteShortcut(const QString &postId, const QString &path, QString *error)
{
    const std::optional<QByteArray> document = noteShortcutDocument(postId);
    if (!document) {
        *error = QStringLiteral("The note's id is not valid.");
        return false;
    }
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit: a failed open, a short write or a failed
    // commit leaves any old file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(*document) != document->size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

QFileDialog *saveNoteShortcut(const WindowEnv &env, const QString &postId, const QString &title, QWidget *parent)
{
    // The toast model may be gone by the time a path is chosen.
    QPointer<ViewModelWindowAlertToast> toasts(env.vmWindowAlertToast);
    if (!isPostIdForm(postId)) {
        qCWarning(lcMain, "refused to export a shortcut for the note id %s", qUtf8Printable(postId));
        if (toasts)
            toasts->show(WindowToast::exportFailed(QStringLiteral("The note's id is not valid.")));
        return nullptr;
    }
    auto *dialog = new SaveFileDialog(parent, QStringLiteral("Save Note Shortcut"));
    dialog->setObjectName(QStringLiteral("saveNoteShortcutDialog"));
    dialog->setAccessibleName(QStringLiteral("Save Note Shortcut"));
    // Deleted when closed: the returned pointer holds only while the dialog is open.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setNameFilter(QStringLiteral("Note Shortcut (*.%1)").arg(QLatin1String(noteShortcutExtension)));
    dialog->setDefaultSuffix(QLatin1String(noteShortcutExtension));
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->selectFile(proposedShortcutFileName(title));
    // The dialog is the context, so the connection ends with it; postId is captured by value.
    QObject::connect(dialog, &SaveFileDialog::pathChosen, dialog, [postId, toasts](const QString &path) {
        // An empty path writes nothing and shows no toast.
        if (path.isEmpty())
            return;
        QString error;
        if (writeNoteShortcut(postId, path, &error)) {
            printLine(QStringLiteral("File created successfully at ") + path);
            if (toasts)
                toasts->show(WindowToast::exportDone(QUrl::fromLocalFile(path)));
        } else {
            printLine(QStringLiteral("Failed to create file: ") + error);
            if (toasts)
                toasts->show(WindowToast::exportFailed(error));
        }
    });
    dialog->open();
    return dialog;
}

} // namespace tsy
