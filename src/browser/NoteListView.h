#pragma once

#include "NoteRowLayout.h"
#include "NoteRowMenu.h"
#include "app/WindowEnv.h"

#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSet>

class QMimeData;
#include <functional>
#include <utility>

namespace tsy
{

class NoteRowDelegate;
struct RowSite;

// A list of note rows (a NoteRowsModel) drawn by NoteRowDelegate. It says
// what the user asked and decides nothing: a click on a control of a row
// (with its modifiers), Enter or Space on the control the keyboard picked
// (Up and Down pick a row, Left and Right a control of it), a command of the
// row's menu, Delete, a note dropped on a row. Its window's NoteCommands
// (WindowEnv::commands) does what was asked.
class NoteListView : public QListView
{
    Q_OBJECT
  public:
    NoteListView(QAbstractItemModel *model, ItemNoteType type, const WindowEnv &env, QWidget *parent = nullptr);

    NoteRowDelegate *rowDelegate() const { return m_delegate; }
    ItemNoteType type() const { return m_type; }

    // Takes the height of all its rows and never scrolls (for a list inside
    // a scrolling screen).
    void setFitsContent(bool fits);

    // Scrolls so that the row of the key is at the top (bottom).
    void scrollToKey(const QString &key, QAbstractItemView::ScrollHint hint = PositionAtTop);
    // Lays out the row first, and the rows it then shows, so that it lands
    // where asked.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    // The layout of a row in viewport coordinates.
    QRect controlRect(const QModelIndex &index, const RowHit &hit) const;

    // The context menu of a row, opened at a point of the viewport.
    QMenu *openRowMenu(const QModelIndex &index, const QPoint &viewportPos);

    // How many image strips were made since the list was built.
    int imageStripsMade() const { return m_stripsMade; }

    // The row of a key (invalid for none).
    QModelIndex indexOfKey(const QString &key) const;
    // The control of the current row the keyboard is on.
    RowHit focusHit() const { return m_focusHit; }
    // Puts the keyboard on a control of a row (making the row current).
    void focusControl(const QString &postId, const RowHit &hit);
    // Does what a click on a control of a row does (a screen reader's press).
    void pressControl(const QString &postId, const RowHit &hit);

  Q_SIGNALS:
    // A control of a row used (a click with these modifiers, or a key).
    void rowActivated(const QString &postId, const RowHit &hit, Qt::KeyboardModifiers modifiers);
    // A command chosen in a row's menu (or the Delete key).
    void rowCommandChosen(const QString &postId, RowCommand command);
    // A note dragged within this program dropped on the row of `targetPostId`.
    void noteDropped(const QMimeData *data, const QString &targetPostId);

  protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void doItemsLayout() override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

  private:
    // Rows are laid out only as far as they show: the list places every row
    // at a height told from its texts' lengths and lays out the rows on
    // screen (NoteRowDelegate::sizeHint). This lays out those not laid out
    // yet; when their heights differ from their places, the list places its
    // rows again with `anchor` (else the first row on screen whose height was
    // right) where it was on screen, and looks again. Answers whether any
    // height changed.
    bool layOutRowsOnScreen(const QModelIndex &anchor = {});
    // The width the rows are placed at: the viewport's once the vertical
    // scroll bar is shown if they overflow the list, hidden if not.
    int widthForRows();
    // Lays out the first rows, as many as fill the viewport (the last one
    // maybe in part): answers their height.
    int layOutRowsFillingTheTop();
    // The height of the rows from the top until they pass the list's
    // height, a note's row as `noteRowHeight` gives it.
    int heightOfTopRows(const std::function<int(const QModelIndex &)> &noteRowHeight);
    // Sets the rows' width, forgetting their layouts if it is a new one.
    void setRowWidth(int width);
    // The heights of these rows are checked against their data when next asked for.
    void recheckRows(int first, int last);
    // Whether the row is placed at the height of its layout (laying it out).
    bool hasItsHeight(const QModelIndex &index) const;
    // The height the list placed the row at: from its top to the next row's
    // (or to the end of the rows); 0 for a row not placed yet.
    int placedHeight(const QModelIndex &index) const;
    // The first and last rows on screen (-1, -2 for none).
    std::pair<int, int> rowsOnScreen() const;
    // The part of the viewport on screen, in its coordinates.
    QRect shownArea() const;
    // A fitted list: follows the scrolling of the screen it is in (lays out
    // the rows that come into sight, reads on near its end).
    void followScreenScroll();
    void readOnNearTheEnd();
    // Of the rows `first` to `last`: opens the image strips of those on
    // screen that have pictures, closes the open ones of those without;
    // `rebuild` makes the open ones anew too (their pictures changed), or
    // closes them off screen. It looks at the rows on screen and the rows
    // with open strips only, however many rows the range holds.
    void updateImageStrips(int first, int last, bool rebuild);
    // Opens the strips of the rows on screen, closes those of rows far from it.
    void updateImageStripsOnScreen();
    void closeImageStrips(const QList<QPersistentModelIndex> &rows);
    // Whether the heights of the rows from `first` on are those they were
    // given before (else the list is laid out again).
    bool keepsRowHeights(int first, const QList<int> &heightsBefore) const;
    RowSite siteOf(const QString &postId);
    // On a pinned storage row, the pinned notes in their order; else none.
    QStringList pinnedOnStorage(const QString &postId) const;
    int keyRow(const QString &key) const;
    // Whether the model reads on to its end (NoteRowsModel::readToEnd()).
    bool isReadingToEnd() const;
    void setFocusHit(const RowHit &hit);
    // The controls of the current row in Tab order (none unless it is a note's).
    QList<RowHit> currentRowControls() const;
    QString keyOf(const QModelIndex &index) const;
    void startNoteDrag(const QModelIndex &index);
    // The note row under a point of the viewport that takes a dropped note
    // (a row of a note that is not in the bin); invalid for none.
    QModelIndex dropTargetAt(const QPoint &pos) const;
    void setDropHover(const QModelIndex &index);

    ItemNoteType m_type;
    WindowEnv m_env;
    NoteRowDelegate *m_delegate;
    RowHit m_focusHit;
    QPersistentModelIndex m_pressIndex;
    RowHit m_pressHit;
    QPoint m_pressPos;
    QSet<QString> m_draggedSubtree; // the dragged note and its descendants, while a drag is over the list
    int m_stripsMade = 0;
    // The rows whose image strips are open: rows on screen or near it, so
    // a look at the strips costs what a screen holds, not what the list does.
    QList<QPersistentModelIndex> m_stripRows;
    bool m_fitsContent = false;
    QPointer<QScrollBar> m_screenScroll; // of the screen a fitted list is in
    bool m_layingOut = false;    // in layOutRowsOnScreen
    bool m_inScrollTo = false;   // scrollTo places the rows itself
    bool m_lateLayoutAsked = false;
    bool m_viewportWidthOnce = false; // the next placing takes the viewport's width as it is
    bool m_placingOwed = false;       // rows came while read to the end: placed once it is over
};

} // namespace tsy
