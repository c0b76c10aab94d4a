/*
 * Always takes index 0, so the remaining items move up until takeAt returns null on the emptied
 * layout.
 */
#include "RowWidgets.h"

#include <QLayout>
#include <QWidget>

namespace tsy
{

void dropRowWidgets(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace tsy
