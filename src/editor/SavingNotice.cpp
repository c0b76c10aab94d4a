/*
 * A label, hidden at first, that shows while a save is written: setSaving() makes the registered
 * text fields read-only, shows the notice and sends an accessibility alert, and undoes the lock
 * when saving ends.
 */
#include "SavingNotice.h"

#include "app/Theme.h"

#include <QAccessible>
#include <QTextEdit>

namespace tsy
{

SavingNotice::SavingNotice(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("savingNotice"));
    setText(QStringLiteral("Saving…"));
    setAccessibleName(text());
    setTextFormat(Qt::PlainText);
    followNamedColor(this, QPalette::WindowText, QStringLiteral("txtColorLight"));
    hide();
}

void SavingNotice::setSaving(bool saving)
{
    m_saving = saving;
    // Fields are held by QPointer, so one destroyed since addField() is skipped.
    for (const QPointer<QTextEdit> &field : std::as_const(m_fields))
        if (field)
            field->setReadOnly(saving);
    setVisible(saving);
    if (saving) {
        // Told at once, wherever the reader's focus is.
        QAccessibleEvent shown(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&shown);
    }
}

} // namespace tsy
