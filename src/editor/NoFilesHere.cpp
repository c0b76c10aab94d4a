/*
 * Installs a pair of handlers on a text field: the first decides what pasted or dropped data does,
 * letting through only data pastedKindOf judges to be text and taking everything else so that it
 * goes nowhere, and the second raises a warning banner for data taken that way.
 */
#include "NoFilesHere.h"

#include "PastedData.h"
#include "app/ExactTextEdit.h"
#include "app/Theme.h"
#include "platform/widgets/ToastOverlay.h"

#include <QPointer>

namespace tsy
{

void refuseFilesIn(ExactTextEdit *field, ToastOverlay *toasts)
{
    // Taken, not refused: the data goes nowhere, and the toast says why.
    field->setDataHandler(
        [](const QMimeData *data) {
            // Everything but text is taken, including files and a bare picture.
            return pastedKindOf(data) == PastedKind::text ? ExactTextEdit::DataUse::text
                                                          : ExactTextEdit::DataUse::taken;
        },
        [toasts = QPointer<ToastOverlay>(toasts)](const QMimeData *) {
            if (!toasts)
                return;
            const QIcon warning =
                symbolIcon(QStringLiteral("exclamationmark.triangle.fill"), colorLimitWarningYellow());
            toasts->raise(QStringLiteral("filesNotHere"), ToastOptions{3000, true, 0, ToastDisplayMode::banner},
                          ToastContent{warning, QStringLiteral("Files Cannot Go Here"),
                                       QStringLiteral("Attach files in the note's editor")});
        });
}

} // namespace tsy
