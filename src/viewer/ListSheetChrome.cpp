/*
 * Builds the pieces both list sheets share: window setup, a bold title, the Close button, the
 * header row, the scrolled row column and each row's line with its icon buttons. A sheet calls
 * these in order: window, Close and header, then setUpListSheetRows before placeListSheetContent
 * puts header and scroll area into a ScreenFrame; rows are added to the layout afterwards.
 */
#include "ListSheetChrome.h"

#include "app/ScreenView.h"
#include "app/Theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace tsy
{

// Sheets start at 400 by 400 and may grow to at most 600 by 600.
void setUpListSheetWindow(QDialog *sheet, const QString &title, bool editing)
{
    sheet->setWindowTitle(title);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setMinimumSize(400, 400);
    sheet->setMaximumSize(600, 600);
    sheet->resize(400, 400);
    // Only the sheet opened from a note fills its background; the editing sheet is left unfilled.
    if (!editing) {
        sheet->setAutoFillBackground(true);
        followNamedColor(sheet, QPalette::Window, QStringLiteral("bgColorSecond"));
    }
}

QLabel *listSheetTitle(const QString &title)
{
    auto *label = new QLabel(title);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    followNamedColor(label, QPalette::WindowText, QStringLiteral("txtColorMain"));
    return label;
}

void setUpListSheetClose(QPushButton *close, QDialog *sheet)
{
    close->setToolTip(QStringLiteral("ESC"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setAutoDefault(false);
    // reject is what Escape also calls on a QDialog, so both close the sheet the same way.
    QObject::connect(close, &QPushButton::clicked, sheet, &QDialog::reject);
}

QHBoxLayout *listSheetHeader(QLabel *title)
{
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->addWidget(title);
    header->addStretch(1);
    return header;
}

void setUpListSheetRows(QScrollArea *scroll, QWidget *list, QVBoxLayout *rowsLayout)
{
    // Zero spacing: the gap between rows comes from each line's own margins set in
    // listSheetRowLine.
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a Tab stop of its own (it has no name and nothing to press): Tab
    // goes to the rows it holds, and it scrolls them into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The viewport and list are transparent so the sheet's background shows through.
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
}

void placeListSheetContent(QDialog *sheet, const QString &screenName, QHBoxLayout *header, QScrollArea *scroll)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addWidget(scroll, 1);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ScreenFrame(screenName, content));
}

QHBoxLayout *listSheetRowLine(QWidget *line, bool editing, bool first, bool last)
{
    auto *lineLayout = new QHBoxLayout(line);
    const int side = editing ? 8 : 0;
    // Examples: an editing list's first line gets margins 8, 16, 8, 8 and its last 8, 0, 8, 16; a
    // single line is both and gets 16 above and below. A read-only line gets 0 at the sides and 8
    // below as the gap to the next row.
    lineLayout->setContentsMargins(side, first ? 16 : 0, side, last ? 16 : 8);
    lineLayout->setSpacing(0);
    return lineLayout;
}

QPushButton *rowIconButton(const QString &symbol, const QString &accessibleName, const QString &toolTip)
{
    auto *button = new QPushButton;
    button->setFlat(true);
    button->setIcon(symbolIcon(symbol, QStringLiteral("icColorMain")));
    button->setFixedSize(24, 24);
    // Out of the tab order; the button is still reachable by mouse and screen readers.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAccessibleName(accessibleName);
    button->setToolTip(toolTip);
    return button;
}

} // namespace tsy
