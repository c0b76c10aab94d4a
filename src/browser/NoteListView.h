#pragma once

#include "NoteRowLayout.h"
#include "app/WindowEnv.h"

#include <QListView>
#include <QMenu>
#include <QSet>
#include <functional>

namespace tsy
{

class NoteRowDelegate;
class NoteRowExtrasCache;

// A list of note rows drawn by NoteRowDelegate. A click acts on the control
// under the pointer (Alt-click edits, Ctrl-click opens a window, a plain
// click shows the note); from the keyboard, Up and Down pick a row, Left and
// Right pick a control of the row, Enter or Space uses it, Delete deletes
// the note (a note in the bin after a confirmation).
class NoteListView : public QListView
{
    Q_OBJECT
  public:
    NoteListView(QAbstractItemModel *model, ItemNoteType type, const WindowEnv &env, QWidget *parent = nullptr);

    NoteRowDelegate *rowDelegate() const { return m_delegate; }
    NoteRowExtrasCache *extrasCache() const { return m_cache; }
    ItemNoteType type() const { return m_type; }
    // The window closes itself (a note window's main row whose note was deleted).
    void setNeedToCloseWindow(std::function<void()> close) { m_needToCloseWindow = std::move(close); }

    // Takes the height of all its rows and never scrolls (for a list inside
    // a scrolling screen).
    void setFitsContent(bool fits);

    // Scrolls so that the row of the key is at the top (bottom).
    void scrollToKey(const QString &key, QAbstractItemView::ScrollHint hint = PositionAtTop);
    // The keyboard's focused control in the current row.
    RowHit focusedControl() const { return m_focusHit; }
    // Uses a control of a row as a click with these modifiers would.
    void activate(const QModelIndex &index, const RowHit &hit, Qt::KeyboardModifiers modifiers);
    // The layout of a row in viewport coordinates.
    QRect controlRect(const QModelIndex &index, const RowHit &hit) const;

    // The context menu of a row, opened at a point of the viewport.
    QMenu *openRowMenu(const QModelIndex &index, const QPoint &viewportPos);

  Q_SIGNALS:
    // A row asked for its note's editor (after scrolling it to the top).
    void editRequested(const QString &postId);

  protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void updateGeometries() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

  private:
    void relayout();
    // Opens the image strip of every row that has pictures and no strip yet;
    // `rebuild` makes the open strips anew too (their pictures may have changed).
    void updateImageStrips(bool rebuild = true);
    void setFocusHit(const RowHit &hit);
    QString keyOf(const QModelIndex &index) const;
    void startNoteDrag(const QModelIndex &index);
    // The note row under a point of the viewport that takes a dropped note
    // (a row of a note that is not in the bin); invalid for none.
    QModelIndex dropTargetAt(const QPoint &pos) const;
    void setDropHover(const QModelIndex &index);

    ItemNoteType m_type;
    WindowEnv m_env;
    NoteRowExtrasCache *m_cache;
    NoteRowDelegate *m_delegate;
    std::function<void()> m_needToCloseWindow;
    RowHit m_focusHit;
    QPersistentModelIndex m_pressIndex;
    RowHit m_pressHit;
    QPoint m_pressPos;
    QSet<QString> m_draggedSubtree; // the dragged note and its descendants, while a drag is over the list
    bool m_stripUpdateQueued = false;
    bool m_stripsRebuild = false;
    bool m_fitsContent = false;
};

} // namespace tsy
