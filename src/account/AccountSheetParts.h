#pragma once

#include "store/Errors.h"

#include <QMargins>
#include <QString>

class QBoxLayout;
class QDialog;
class QHBoxLayout;
class QLineEdit;
class QObject;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace tsy
{

// The pieces the account sheets share.

// A small fixed-size window-modal sheet titled `title` (its accessible name
// too). Returns its column, empty and without margins or spacing.
QVBoxLayout *setUpSmallSheet(QDialog *sheet, const QString &objectName, const QString &title);

// Logs a failed account request as "<step>: ОШИБКА TsyError.<name>".
void logRequestFailure(const char *step, TsyError error);

// The header row: the bold title, a spacer and "Close" (help "ESC", light
// text), which rejects the sheet (as Escape does). Returns "Close".
QPushButton *addSheetHeader(QBoxLayout *layout, const QString &title, QDialog *sheet);

// A plain text field with a placeholder inside `margins`; its accessible
// name is the placeholder. Show or hide it through setSheetFieldShown().
QLineEdit *addSheetField(QBoxLayout *layout, const QString &placeholder, const QMargins &margins, QWidget *parent);

void setSheetFieldShown(QLineEdit *field, bool shown);

// The bottom row of buttons, 44 px high over 8 px, right-aligned: add the
// buttons to the returned layout.
QHBoxLayout *addSheetButtonRow(QBoxLayout *layout);

// A flat text button; Return acts on it while it has the focus (the sheet's
// default button takes Return everywhere else).
QPushButton *makeSheetButton(const QString &text, QWidget *parent);

// Return in `field` moves the focus to `next` instead of submitting: the
// fields before the last one lead on to it.
void moveOnWithReturn(QLineEdit *field, QWidget *next);

// The host of a sheet's toasts: the area below its header row, so that a
// toast never covers "Close".
QWidget *addSheetBody(QBoxLayout *layout, QWidget *sheet);

} // namespace tsy
