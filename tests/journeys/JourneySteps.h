#pragma once

// What a user does again and again in the journeys, as small steps over the
// real windows: typing a note into the edit sheet, using a row's menu,
// reading a list as the user sees it, and grabbing a window for the
// screenshot set when TSY_JOURNEY_SHOTS names a folder.

#include "browser/NoteRowLayout.h"
#include "store/Entities.h"

#include <QString>
#include <QStringList>
#include <optional>

class QAbstractItemView;
class QWidget;

namespace tsy
{
class MainGroupWindow;
class NoteEditSheet;
class NoteListView;
class OnBoarding;
} // namespace tsy

namespace tsy::journey
{

// The titles a list shows, in order.
QStringList titlesIn(QAbstractItemView *list);

// The visible list of that object name in a window.
NoteListView *listNamed(QWidget *window, const QString &name);

// The note of that title in the store (the view context), if any.
std::optional<Notes> noteTitled(const QString &title);

// What the user puts into a new note.
struct NoteInput {
    QString title;
    QString text;
    QString linkUrl;             // "" for none: added through the link editor
    QStringList attachmentPaths; // each chosen in the "Select Files" dialog
};

// Signs in through the sign-in's e-mail sheet (opened from `onBoarding` by
// the caller) as the user does: the address, "Continue", the password,
// "Continue". True once the last "Continue" was clicked.
bool enterEmailAndPassword(OnBoarding *onBoarding, const QString &email, const QString &password);

// The edit sheet open over a window, once it is visible and active.
NoteEditSheet *openedEditSheet(QWidget *window);

// Fills an open edit sheet and saves it with Ctrl+S; true once it is closed.
bool fillAndSave(NoteEditSheet *sheet, const NoteInput &input);

// Picks the row's "text" command from its context menu, opened with a right
// click on the row, by a click on the command.
bool chooseRowCommand(NoteListView *list, const QString &title, const QString &text);

// Clicks a part of the row of that title in a list (with modifiers).
bool clickRow(NoteListView *list, const QString &title, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              RowControl control = RowControl::noteBlock);

// The visible widget of that object name in a window, or null.
QWidget *visibleChild(QWidget *window, const QString &name);

// The titles of the toasts shown over a window's content.
QStringList windowToasts(QWidget *window);

// Grabs the window into $TSY_JOURNEY_SHOTS/<name>-<appearance>.png, in the
// appearance the app shows now; nothing when the variable is unset.
void shoot(QWidget *window, const QString &name);

// Grabs the window in light and in dark appearance (the appearance setting
// switched and switched back).
void shootBoth(QWidget *window, const QString &name);

} // namespace tsy::journey
