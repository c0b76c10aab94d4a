/*
 * Hides the text of password-style line edits from screen readers. maskHiddenFieldTextEvents
 * installs maskedUpdate as the accessibility update handler. maskedUpdate passes events from other
 * objects through unchanged. For text and value events of a field whose echo mode is not Normal,
 * it sends a copy instead. The copy keeps its positions but has each character replaced by the
 * field's mask character. passOn hands each event to the handler that was installed before, or to
 * Qt's default path.
 */
#include "MaskedTextEvents.h"

#include <QAccessible>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace tsy
{

namespace
{

// The handler that was installed before maskedUpdate; null when there was none.
QAccessible::UpdateHandler handlerBefore = nullptr;
bool installed = false;

const QLineEdit *hiddenField(QAccessibleEvent *event)
{
    QObject *object = event->object();
    // An event built from an interface may carry no object, so the interface's object is used
    // instead.
    if (!object)
        if (QAccessibleInterface *named = event->accessibleInterface())
            object = named->object();
    const auto *field = qobject_cast<const QLineEdit *>(object);
    // Password, NoEcho and PasswordEchoOnEdit fields are all masked.
    return field && field->echoMode() != QLineEdit::Normal ? field : nullptr;
}

// What the field shows for `text`: its mask character once per character.
QString shownFor(const QLineEdit *field, const QString &text)
{
    // A NoEcho field shows nothing, so its events carry no text at all.
    if (field->echoMode() == QLineEdit::NoEcho || text.isEmpty())
        return {};
    QStyleOptionFrame option;
    option.initFrom(field);
    const QChar mask(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, field));
    // For example, a 3-character insert becomes 3 mask characters; only the length stays known.
    return QString(text.size(), mask);
}

void maskedUpdate(QAccessibleEvent *event);

void passOn(QAccessibleEvent *event)
{
    if (handlerBefore) {
        handlerBefore(event);
        return;
    }
    // With no handler installed Qt hands an event to the platform's bridge;
    // that is the one public way to reach it from here.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    // Reinstalling right away is needed, or every later event would pass unmasked.
    QAccessible::installUpdateHandler(maskedUpdate);
}

void maskedUpdate(QAccessibleEvent *event)
{
    const QLineEdit *field = hiddenField(event);
    if (!field) {
        passOn(event);
        return;
    }
    // The copies are built on the field object, since the event constructors take a non-const
    // object.
    auto *object = const_cast<QLineEdit *>(field);
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto *typed = static_cast<QAccessibleTextInsertEvent *>(event);
        QAccessibleTextInsertEvent masked(object, typed->changePosition(), shownFor(field, typed->textInserted()));
        // The cursor position is copied unchanged; positions reveal nothing the mask keeps secret.
        masked.setCursorPosition(typed->cursorPosition());
        passOn(&masked);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
        QAccessibleTextRemoveEvent masked(object, removed->changePosition(), shownFor(field, removed->textRemoved()));
        masked.setCursorPosition(removed->cursorPosition());
        passOn(&masked);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
        QAccessibleTextUpdateEvent masked(object, updated->changePosition(), shownFor(field, updated->textRemoved()),
                                          shownFor(field, updated->textInserted()));
        masked.setCursorPosition(updated->cursorPosition());
        passOn(&masked);
        return;
    }
    case QAccessible::ValueChanged: {
        const auto *changed = static_cast<QAccessibleValueChangeEvent *>(event);
        // A value change carries the whole text, which is masked the same way.
        QAccessibleValueChangeEvent masked(object, shownFor(field, changed->value().toString()));
        passOn(&masked);
        return;
    }
    default:
        // Other events of a hidden field, such as focus or caret moves, carry no text and pass
        // unchanged.
        passOn(event);
        return;
    }
}

} // namespace

void maskHiddenFieldTextEvents()
{
    // A second install would return maskedUpdate as the handler before it, and passOn would then
    // call maskedUpdate without end.
    if (installed)
        return;
    installed = true;
    handlerBefore = QAccessible::installUpdateHandler(maskedUpdate);
}

} // namespace tsy
