#pragma once

#include "NoteRowLayout.h"
#include "app/WindowEnv.h"

#include <QHash>
#include <QPersistentModelIndex>
#include <QSet>
#include <QStyledItemDelegate>
#include <QUrl>
#include <vector>

namespace tsy
{

// Draws the rows of a note list (and the help footer of the storage list)
// from the model's roles only (NoteRowsModel): nothing is read from the
// settings while a row is sized or painted, nor from the store but the longer
// text heads of a row whose lines need them (LongerTextsRole). No widget per row; the
// only widgets are the image strips of the viewer, opened as persistent
// editors over the rows with images.
class NoteRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
  public:
    NoteRowDelegate(ItemNoteType type, const WindowEnv &env, QObject *parent = nullptr);

    ItemNoteType type() const { return m_type; }
    // The width of the list rows; the view sets it when it is resized.
    void setRowWidth(int width);
    int rowWidth() const { return m_width; }
    // The row control drawn with the keyboard focus ring.
    void setFocusedControl(const QPersistentModelIndex &index, const RowHit &hit);
    // The row a dragged note hovers, and whether it draws the drop outline.
    void setDropHover(const QPersistentModelIndex &index, bool outline);
    bool showsDropOutline(const QModelIndex &index) const { return m_dropOutline && index == m_dropIndex; }
    QPersistentModelIndex dropHoverIndex() const { return m_dropIndex; }
    // Whether the viewer's image strip is shown over the rows with images.
    bool hasImageStripHook() const;

    // What a row shows and where, at the current width.
    NoteRowInput inputFor(const QModelIndex &index) const;
    // The same without the favicon requests, which no height depends on.
    NoteRowInput inputForHeight(const QModelIndex &index) const;
    NoteRowLayout layoutFor(const QModelIndex &index) const;
    // The row laid out at `width` as it is shown there (not kept): from the
    // texts' longer heads where its lines need more than the row keeps.
    NoteRowLayout layoutAt(const QModelIndex &index, int width) const;
    // A row's height is that of its layout once the row has been laid out
    // at the current width (shown), else told from its texts' lengths.
    // The height last given for the row of `key` (what the list last laid
    // out), or -1 without one.
    int lastHeight(const QString &key) const
    {
        const auto found = m_layouts.constFind(key);
        return found == m_layouts.constEnd() ? -1 : found->layout.height;
    }
    // The height last given for a row, before any recheck (0 for none).
    int heightGiven(int row) const { return row >= 0 && row < int(m_rowHeights.size()) ? m_rowHeights[row] : 0; }
    // Whether the row of `key` has been laid out (not only told a height).
    bool isLaidOut(const QString &key) const
    {
        const auto found = m_layouts.constFind(key);
        return found != m_layouts.constEnd();
    }
    void forgetLayouts()
    {
        m_layouts.clear();
        m_rowHeights.clear();
    }
    // The rows of these keys, at rows first to last, may have changed (new
    // data, a new place): their heights are checked against their data again
    // when next asked for.
    void recheck(const QStringList &keys, int first, int last) const;
    void recheckAll() const
    {
        for (CachedLayout &cached : m_layouts)
            cached.current = false;
        m_rowHeights.clear();
    }
    // The model's rows moved on: the heights given by row move with them.
    void rowsInserted(int first, int count);
    void rowsRemoved(int first, int count);
    // Rows first..first+count-1 moved before `destination` (as the model says).
    void rowsMoved(int first, int count, int destination);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    void setEditorData(QWidget *, const QModelIndex &) const override {}
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}

  Q_SIGNALS:
    // A site's icon has come: rows showing its placeholder can draw it.
    void faviconArrived();

  private:
    static NoteRowLayout layoutShown(const QModelIndex &index, const NoteRowInput &input, int width, int top,
                                     int bottom, bool *fromLongerHeads = nullptr);
    void drawFavicon(QPainter *p, const QUrl &url, const QRect &rect) const;
    void paintFooter(QPainter *painter, const QRect &rect) const;
    int footerHeight() const;

    ItemNoteType m_type;
    WindowEnv m_env;
    int m_width = 400;
    QPersistentModelIndex m_focusIndex;
    RowHit m_focusHit;
    QPersistentModelIndex m_dropIndex;
    bool m_dropOutline = false;
    // The layout of a row that has been shown (a row never shown has only a
    // height told from its texts' lengths, kept by row).
    struct CachedLayout {
        Notes note;
        NoteRowExtras extras;
        QString uid;
        int width = 0;
        int top = 0;
        int bottom = 0;
        NoteRowLayout layout;
        // Its row has not changed since (recheck()): the height holds
        // without comparing the row's data, which placing every row of a
        // long list would do for each.
        bool current = true;
        quint64 used = 0; // when it was last asked for (m_layoutsAsked)
        // Laid out from the texts' longer heads: the row's own may stay the
        // same when what follows them changed, so any change of the row's
        // data lays it out again.
        bool fromLongerHeads = false;
        bool fits(const NoteRowInput &input, int width, int top, int bottom) const;
    };
    // The layouts of the rows shown last: a list scrolled through 20,000
    // rows keeps only those of the last shown (the others keep the height
    // last given by row, and are laid out again when shown again).
    static constexpr qsizetype maxLayoutsKept = 1000;
    mutable QHash<QString, CachedLayout> m_layouts;
    mutable quint64 m_layoutsAsked = 0;
    // Drops the layouts asked for least lately, down to half of maxLayoutsKept.
    void forgetOldLayouts() const;
    // The height last given for each row (0 for none yet, or one to be
    // checked again): placing every row of a long list, as the list does
    // after each batch read, then reads no row's data or key, and holds
    // nothing else of the rows never shown.
    mutable std::vector<int> m_rowHeights;
    void rememberRowHeight(int row, int height) const;
    int rowHeight(const QModelIndex &index) const;
    mutable QSet<QUrl> m_faviconsAsked;
    mutable QList<QUrl> m_faviconsToLoad;
};

// The lines of the storage list's help footer: a label, then key caps and
// texts ("key:" prefix marks a key cap).
QList<QStringList> helpFooterLines();
// The same lines as a screen reader reads them, one a line: "Add Note:
// Ctrl+Shift+N", the keys of a combination joined by "+".
QString helpFooterText();

} // namespace tsy
