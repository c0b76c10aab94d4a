#pragma once

#include <QKeyEvent>

namespace tsy
{

// The modifiers a user held, without the keypad flag: Enter on the keypad is
// still a plain Enter.
inline Qt::KeyboardModifiers heldModifiers(const QKeyEvent &key)
{
    return key.modifiers() & ~Qt::KeypadModifier;
}

inline bool isReturnKey(const QKeyEvent &key)
{
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

} // namespace tsy
