#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace tsy
{

// The frame shared by the files and links sheets: a titled header with a
// Close button over a scrolled column of rows.

// Window title, modality and size; the sheet opened from a note (not from
// the editor) paints the second background colour.
void setUpListSheetWindow(QDialog *sheet, const QString &title, bool editing);

// The bold header title.
QLabel *listSheetTitle(const QString &title);

// Close: Escape's button, closes the sheet.
void setUpListSheetClose(QPushButton *close, QDialog *sheet);

// The header row: title, room, then what the caller adds at the end.
QHBoxLayout *listSheetHeader(QLabel *title);

// The scrolled, transparent column the rows go in; Tab goes from the header
// straight to the rows.
void setUpListSheetRows(QScrollArea *scroll, QWidget *list, QVBoxLayout *rowsLayout);

// Fills the sheet with the header over the rows, as screen screenName.
void placeListSheetContent(QDialog *sheet, const QString &screenName, QHBoxLayout *header, QScrollArea *scroll);

// A row's line: the row, and in editing its buttons after it, indented on
// both sides; the first and last rows of an editing list keep room above and
// below.
QHBoxLayout *listSheetRowLine(QWidget *line, bool editing, bool first, bool last);

// A small flat icon button beside a row, named for screen readers and kept
// out of the tab order (the row's own keys do the same).
QPushButton *rowIconButton(const QString &symbol, const QString &accessibleName, const QString &toolTip);

} // namespace tsy
