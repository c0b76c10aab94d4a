/*
 * Turns the toasts a window's model raises into banners on that window's overlay. The WindowToast
 * factories fill only the fields their kind reads. The rest stay empty. When the model emits
 * raised, the lambda from installToastGlobal asks lookOf for the kind's options, icon, texts and
 * tap action, and hands them to the overlay under the kind's id. Since that id depends on the kind
 * alone, a second toast of a kind that is already showing reaches the overlay under the same id.
 */
#include "ToastGlobal.h"

#include "Desktop.h"
#include "Theme.h"
#include "WindowOpener.h"
#include "platform/widgets/ToastOverlay.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace tsy
{

namespace
{

// Every toast icon is a symbol tinted by the catalogue colour named "icColorMain". That name
// resolves in the scheme current when painted, so toasts follow light and dark switches.
ToastContent content(const char *symbol, const QString &title, const QString &subtitle = {})
{
    return {symbolIcon(QString::fromLatin1(symbol), QStringLiteral("icColorMain")), title, subtitle};
}

// How a toast of each kind looks and what a tap on it does.
struct ToastLook {
    ToastOptions options;
    ToastContent content;
    ToastOverlay::Action onTap;
};

// The model comes in as a QPointer because the noteMovedToPublic action runs later, on a tap, when
// the window's model may be gone. Kinds given an empty action (noteMovedError, linkCopied,
// exportFailed, writeRefused) do nothing on a tap.
ToastLook lookOf(const WindowToast &toast, QPointer<ViewModelWindowAlertToast> model, WindowOpener *opener)
{
    using Kind = WindowToast::Kind;
    switch (toast.kind) {
    case Kind::noteMovedToBin:
        return {{4000, false}, content("trash", QStringLiteral("Note Moved To Bin"), toast.subtitle), [opener] {
                    opener->openBinWindow();
                }};
    case Kind::noteMovedToAnotherNote:
        return {{4000, false},
                content("arrow.right.square", QStringLiteral("Note Moved (click to open new parent note)"),
                        toast.noteTitle + QStringLiteral(" -> ") + toast.parentTitle),
                [opener, postId = toast.postId] {
                    if (!postId.isEmpty())
                        opener->openNoteWindow(postId);
                }};
    case Kind::noteMovedError:
        return {{4000, false}, content("info.circle.fill", toast.title, toast.subtitle), {}};
    case Kind::linkCopied:
        return {{3000, false}, content("checkmark", QStringLiteral("Link copied to clipboard")), {}};
    case Kind::noteMovedToPublic:
        return {{5000, true},
                content("clipboard", QStringLiteral("Click to copy link"), toast.subtitle),
                [model, postId = toast.postId] {
                    if (!model || postId.isEmpty())
                        return;
                    // The clipboard is cleared before the link is set. The linkCopied toast then
                    // goes through the same model, so it comes back through raised to this overlay
                    // like any other toast.
                    QClipboard *clipboard = QGuiApplication::clipboard();
                    clipboard->clear();
                    clipboard->setText(noteWebLink(postId).toString(QUrl::FullyEncoded));
                    model->show(WindowToast::linkCopied());
                }};
    case Kind::exportDone:
        return {{5000, true},
                content("checkmark", QStringLiteral("Shortcut exported. Click to open containing folder.")),
                [file = toast.file] {
                    // Only a local file can be revealed in its folder; any other URL makes the tap
                    // do nothing.
                    if (file.isLocalFile())
                        revealFile(file.toLocalFile());
                }};
    case Kind::noteLinkCopied:
        return {{4000, true},
                content("arrow.up.right", QStringLiteral("Note Link Copied To Clipboard"),
                        QStringLiteral("Click to open in browser")),
                [postId = toast.postId] {
                    if (!postId.isEmpty())
                        openWebUrl(noteWebLink(postId));
                }};
    case Kind::exportFailed:
        return {
            {5000, false}, content("info.circle.fill", QStringLiteral("Shortcut Not Exported"), toast.subtitle), {}};
    case Kind::writeRefused:
        return {{5000, false}, content("info.circle.fill", QStringLiteral("Change Not Saved"), toast.subtitle), {}};
    }
    // Reached only for a kind value outside the enumerators: a default look whose empty action
    // does nothing on a tap.
    return {};
}

} // namespace

namespace
{
// A toast of that kind with every text, postId and file empty; each factory below sets just what
// lookOf reads for its kind.
WindowToast toastOf(WindowToast::Kind kind)
{
    WindowToast toast;
    toast.kind = kind;
    return toast;
}
} // namespace

WindowToast WindowToast::noteMovedToBin(const QString &noteTitle)
{
    WindowToast toast = toastOf(Kind::noteMovedToBin);
    toast.subtitle = noteTitle;
    return toast;
}

WindowToast WindowToast::noteMovedToAnotherNote(const QString &noteTitle, const QString &parentTitle,
                                                const QString &parentPostId)
{
    WindowToast toast = toastOf(Kind::noteMovedToAnotherNote);
    toast.noteTitle = noteTitle;
    toast.parentTitle = parentTitle;
    toast.postId = parentPostId;
    return toast;
}

WindowToast WindowToast::noteMovedError(const QString &title, const QString &reason)
{
    WindowToast toast = toastOf(Kind::noteMovedError);
    toast.title = title;
    toast.subtitle = reason;
    return toast;
}

WindowToast WindowToast::noteMovedToPublic(const QString &noteTitle, const QString &postId)
{
    WindowToast toast = toastOf(Kind::noteMovedToPublic);
    toast.subtitle = noteTitle;
    toast.postId = postId;
    return toast;
}

WindowToast WindowToast::linkCopied()
{
    return toastOf(Kind::linkCopied);
}

WindowToast WindowToast::exportDone(const QUrl &file)
{
    WindowToast toast = toastOf(Kind::exportDone);
    toast.file = file;
    return toast;
}

WindowToast WindowToast::noteLinkCopied(const QString &postId)
{
    WindowToast toast = toastOf(Kind::noteLinkCopied);
    toast.postId = postId;
    return toast;
}

WindowToast WindowToast::exportFailed(const QString &reason)
{
    WindowToast toast = toastOf(Kind::exportFailed);
    toast.subtitle = reason;
    return toast;
}

WindowToast WindowToast::writeRefused(const QString &reason)
{
    WindowToast toast = toastOf(Kind::writeRefused);
    toast.subtitle = reason;
    return toast;
}

// The id is the enumerator's position, so all toasts of one kind share it: linkCopied, fifth in
// the enum, gives "windowToast4". Reordering the enum changes the id of every kind after the move.
QString toastId(WindowToast::Kind kind)
{
    return QStringLiteral("windowToast%1").arg(int(kind));
}

// The overlay is a child of host, so it is destroyed with the window. Passing the overlay as the
// connection's context drops the lambda when the overlay goes, so a model that outlives it raises
// into nothing.
ToastOverlay *installToastGlobal(QWidget *host, ViewModelWindowAlertToast *model, WindowOpener *opener)
{
    auto *overlay = new ToastOverlay(host);
    QPointer<ViewModelWindowAlertToast> vm(model);
    QObject::connect(model, &ViewModelWindowAlertToast::raised, overlay,
                     [overlay, vm, opener](const WindowToast &toast) {
                         ToastLook look = lookOf(toast, vm, opener);
                         overlay->raise(toastId(toast.kind), look.options, look.content, std::move(look.onTap));
                     });
    return overlay;
}

} // namespace tsy
