#include "NoFilesHere.h"

#include "ExactTextEdit.h"
#include "PastedData.h"
#include "Theme.h"
#include "platform/widgets/ToastOverlay.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>

namespace tsy
{

namespace
{

void sayFilesGoElsewhere(ToastOverlay *toasts)
{
    if (!toasts)
        return;
    const QIcon warning = symbolIcon(QStringLiteral("exclamationmark.triangle.fill"), colorLimitWarningYellow());
    toasts->raise(QStringLiteral("filesNotHere"), ToastOptions{3000, true, 0, ToastDisplayMode::banner},
                  ToastContent{warning, QStringLiteral("Files Cannot Go Here"),
                               QStringLiteral("Attach files in the note's editor")});
}

bool holdsText(const QMimeData *data)
{
    return data && pastedKindOf(data) == PastedKind::text;
}

// A one-line field's paste and drops: text goes in as the field takes it;
// anything else is taken and refused.
class LineFieldGuard : public QObject
{
  public:
    explicit LineFieldGuard(QLineEdit *field) : QObject(field), m_field(field)
    {
        setObjectName(QString::fromLatin1(guardName));
    }

    static constexpr const char *guardName = "lineFieldPasteGuard";

    // A paste, by whatever way it comes: text goes in, anything else is refused.
    void paste()
    {
        if (clipboardHoldsText())
            m_field->paste();
        else
            refuse();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // (Only the events it takes: others come also while the field is
        // being destroyed, when it is no longer a QLineEdit.)
        const QEvent::Type type = event->type();
        if (watched != m_field ||
            (type != QEvent::KeyPress && type != QEvent::DragEnter && type != QEvent::DragMove &&
             type != QEvent::DragLeave && type != QEvent::Drop && type != QEvent::ContextMenu &&
             type != QEvent::MouseButtonRelease) ||
            m_field->isReadOnly())
            return false;
        switch (type) {
        case QEvent::MouseButtonRelease: {
            // A middle click pastes the selection where the desktop has one.
            QClipboard *clipboard = QGuiApplication::clipboard();
            if (static_cast<QMouseEvent *>(event)->button() != Qt::MiddleButton || !clipboard->supportsSelection())
                return false;
            const QMimeData *selection = clipboard->mimeData(QClipboard::Selection);
            if (holdsText(selection) || !hasAnything(selection))
                return false;
            refuse();
            return true;
        }
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste) && !clipboardHoldsText()) {
                refuse();
                return true;
            }
            return false;
        case QEvent::DragLeave:
            m_dragRefused = false;
            return false;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            // Judged once a drag comes in: reading a drag's data asks the
            // program it comes from, not something to do at every move.
            if (type == QEvent::DragEnter)
                m_dragRefused = !holdsText(drop->mimeData()) && hasAnything(drop->mimeData());
            if (!m_dragRefused)
                return false;
            // Taken, not refused: the data goes nowhere, and the toast says why.
            drop->acceptProposedAction();
            if (type == QEvent::Drop) {
                m_dragRefused = false;
                refuse();
            }
            return true;
        }
        case QEvent::ContextMenu:
            showMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        default:
            return false;
        }
    }

  private:
    static bool clipboardHoldsText() { return holdsText(QGuiApplication::clipboard()->mimeData()); }
    static bool hasAnything(const QMimeData *data) { return data && !data->formats().isEmpty(); }

    void refuse() { sayFilesGoElsewhere(nearestToasts(m_field)); }

    // The field's own menu, its Paste going through the same rule.
    void showMenu(const QPoint &at)
    {
        QMenu *menu = m_field->createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // Qt names its Paste item from 6.5 on; before, its text tells it.
        const QString pasteItem = QCoreApplication::translate("QLineEdit", "&Paste");
        for (QAction *action : menu->actions()) {
            if (action->objectName() != QLatin1String("edit-paste") &&
                action->text().section(QLatin1Char('\t'), 0, 0) != pasteItem)
                continue;
            action->disconnect(m_field);
            connect(action, &QAction::triggered, m_field, [this] { paste(); });
        }
        menu->popup(at);
    }

    QLineEdit *m_field;
    bool m_dragRefused = false; // the drag over the field holds no text
};

} // namespace

void refuseFilesIn(ExactTextEdit *field, ToastOverlay *toasts)
{
    field->setDataHandler(
        [](const QMimeData *data) {
            return holdsText(data) ? ExactTextEdit::DataUse::text : ExactTextEdit::DataUse::taken;
        },
        [toasts = QPointer<ToastOverlay>(toasts)](const QMimeData *) { sayFilesGoElsewhere(toasts); });
}

void refuseFilesIn(QLineEdit *field)
{
    field->installEventFilter(new LineFieldGuard(field));
}

void pasteInto(QWidget *widget)
{
    if (auto *guard = static_cast<LineFieldGuard *>(
            widget->findChild<QObject *>(QString::fromLatin1(LineFieldGuard::guardName), Qt::FindDirectChildrenOnly))) {
        guard->paste();
        return;
    }
    QMetaObject::invokeMethod(widget, "paste");
}

ToastOverlay *nearestToasts(QWidget *widget)
{
    // The innermost holder of toasts shown in the widget's own window (a
    // window's toolbar field uses those of its content; a sheet, its own).
    // A sheet without toasts of its own uses those of the window it is over.
    for (QWidget *start = widget; start; start = start->window()->parentWidget()) {
        const QWidget *window = start->window();
        for (QWidget *at = start; at; at = at->parentWidget()) {
            for (ToastOverlay *toasts : at->findChildren<ToastOverlay *>()) {
                const auto *host = qobject_cast<const QWidget *>(toasts->parent());
                if (host && host->window() == window)
                    return toasts;
            }
        }
    }
    return nullptr;
}

} // namespace tsy
