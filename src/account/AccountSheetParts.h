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

class ToastOverlay;

// A small fixed-size window-modal sheet titled `title` (its accessible name
// too). Returns its column, empty and without margins or spacing.
QVBoxLayout *setUpSmallSheet(QDialog *sheet, const QString &objectName, const QString &title);

// The toasts every account request may raise: no connection, a server error
// and input the server refused.
void attachRequestFailureToasts(ToastOverlay *overlay, QObject *model);

// Logs a failed account request as "<step>: ОШИБКА TsyError.<name>".
void logRequestFailure(const char *step, TsyError error);

// The header row: the bold title, a spacer and "Close" (help "ESC", light
// text), which rejects the sheet (as Escape does). Returns "Close".
QPushButton *addSheetHeader(QBoxLayout *layout, const QString &title, QDialog *sheet);

// A plain text field with a placeholder inside `margins`; its accessible
// name is the placeholder.
QLineEdit *addSheetField(QBoxLayout *layout, const QString &placeholder, const QMargins &margins, QWidget *parent);

// The bottom row of buttons, 44 px high over 8 px, right-aligned: add the
// buttons to the returned layout.
QHBoxLayout *addSheetButtonRow(QBoxLayout *layout);

// A flat text button that never acts on Return.
QPushButton *makeSheetButton(const QString &text, QWidget *parent);

} // namespace tsy
