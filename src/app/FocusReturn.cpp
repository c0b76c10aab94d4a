#include "FocusReturn.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

namespace tsy
{

void handFocusBackOnClose(QDialog *sheet)
{
    QWidget *parent = sheet ? sheet->parentWidget() : nullptr;
    if (!parent)
        return;
    QWidget *window = parent->window();
    QPointer<QWidget> opener(window->focusWidget());
    QObject::connect(sheet, &QDialog::finished, window, [window, opener] {
        if (!window->isVisible())
            return;
        // A sheet that opened another over the same window leaves it be.
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible() && modal != window &&
                                                                modal->parentWidget() &&
                                                                modal->parentWidget()->window() == window)
            return;
        // As the window's own focus hand-back: the focus ring shows as it did.
        if (opener && opener->isVisible() && opener->isEnabled() && opener->window() == window)
            opener->setFocus(Qt::ActiveWindowFocusReason);
        window->activateWindow();
    });
}

} // namespace tsy
