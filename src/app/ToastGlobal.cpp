#include "ToastGlobal.h"

#include "Desktop.h"
#include "Theme.h"
#include "ViewModelWindowAlertToast.h"
#include "WindowOpener.h"
#include "platform/widgets/ToastOverlay.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace tsy
{

namespace
{
ToastContent content(const char *symbol, const QString &title, const QString &subtitle = {})
{
    return {symbolIcon(QString::fromLatin1(symbol), QStringLiteral("icColorMain")), title, subtitle};
}
} // namespace

ToastOverlay *installToastGlobal(QWidget *host, ViewModelWindowAlertToast *model, WindowOpener *opener)
{
    auto *overlay = new ToastOverlay(host);
    QPointer<ViewModelWindowAlertToast> vm(model);

    overlay->bindToast(
        model, "showAlertNoteMovedToBin", {4000, false},
        [vm] {
            return content("trash", QStringLiteral("Note Moved To Bin"),
                           vm->subTiltleNoteMovedToBin.value_or(QString()));
        },
        [opener] { opener->openBinWindow(); });

    overlay->bindToast(
        model, "showAlertNoteMovedToAnotherNote", {4000, false},
        [vm] {
            return content("arrow.right.square", QStringLiteral("Note Moved (click to open new parent note)"),
                           vm->movedSubtitle + QStringLiteral(" -> ") + vm->movedToSubtitle);
        },
        [vm, opener] {
            if (vm && !vm->movedToPostId.isEmpty())
                opener->openNoteWindow(vm->movedToPostId);
        });

    overlay->bindToast(model, "showAlertNoteMovedToError", {4000, false}, [vm] {
        return content("info.circle.fill", vm->movedErrorTitle, vm->movedErrorSubtitle.value_or(QString()));
    });

    overlay->bindToast(model, "showAlertLinkCopied", {3000, false},
                       [] { return content("checkmark", QStringLiteral("Link copied to clipboard")); });

    overlay->bindToast(
        model, "showAlertNoteMovedToPublic", {5000, true},
        [vm] { return content("clipboard", QStringLiteral("Click to copy link"), vm->movedToPublicSubTitle); },
        [vm] {
            if (!vm || !vm->movedToPublicPostId)
                return;
            QClipboard *clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(noteWebLink(*vm->movedToPublicPostId).toString(QUrl::FullyEncoded));
            vm->setShowAlertLinkCopied(true);
        });

    overlay->bindToast(
        model, "showAlertExportDone", {5000, true},
        [] { return content("checkmark", QStringLiteral("Shortcut exported. Click to open containing folder.")); },
        [vm] {
            if (vm && vm->exportDoneURL.isLocalFile())
                revealFile(vm->exportDoneURL.toLocalFile());
        });

    overlay->bindToast(
        model, "showAlertNoteLinkCopied", {4000, true},
        [] {
            return content("arrow.up.right", QStringLiteral("Note Link Copied To Clipboard"),
                           QStringLiteral("Click to open in browser"));
        },
        [vm] {
            if (vm && vm->noteLinkCopiedPostId)
                openWebUrl(noteWebLink(*vm->noteLinkCopiedPostId));
        });
    return overlay;
}

} // namespace tsy
