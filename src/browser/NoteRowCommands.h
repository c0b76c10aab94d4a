#pragma once

#include "NoteRowLayout.h"
#include "NoteRowMenu.h"
#include "app/WindowEnv.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QMimeData;

namespace tsy
{

// Where a row's request comes from: the kind of list and what the list
// lends the command (its window, scrolling its row to the top, closing a
// note window whose main note went away).
struct RowSite {
    ItemNoteType type = ItemNoteType::storage;
    QPointer<QWidget> window;
    std::function<void()> scrollToTop;
    std::function<void()> needToCloseWindow;
    QStringList pinnedOnStorage; // a pinned storage row: the pinned notes in order
};

// What the rows of one window ask for, done: the store write, the sync
// request that follows it, the toast, the route or the sheet. The lists only
// say what the user asked (a click on a control, a menu command, a drop);
// every decision about what that does is made here. Each command reads the
// note again from the store by its postId: a row never acts on a note value
// kept from an earlier store state.
//
// One per window (a child of the window), made by the first list that asks.
class NoteRowCommands : public QObject
{
    Q_OBJECT
  public:
    explicit NoteRowCommands(const WindowEnv &env, QObject *parent = nullptr);
    // The commands of the window of `env` (made on first use); with no
    // window, a new object owned by `owner`.
    static NoteRowCommands *of(const WindowEnv &env, QObject *owner);

    // A control of a row used, by a click with these modifiers or a key.
    void activate(const RowSite &site, const QString &postId, const RowHit &hit, Qt::KeyboardModifiers modifiers);
    // A command of the row's menu.
    void run(const RowSite &site, RowCommand command, const QString &postId);
    // A dragged note dropped on the row of `targetPostId`.
    void drop(const QMimeData *data, const QString &targetPostId);

  private:
    WindowEnv m_env;
};

} // namespace tsy
