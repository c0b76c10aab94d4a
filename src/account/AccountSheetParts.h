#pragma once

#include <QMargins>
#include <QString>

class QBoxLayout;
class QDialog;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tsy
{

// The pieces the account sheets share.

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
