/*
 * Turns a note's state, and where its row is shown, into the row's context-menu commands and
 * builds a QMenu from them. rowMenuEntries decides from a RowMenuContext alone which entries
 * appear, in RowCommand order, and gives each its text, hint and symbol name. buildRowMenu fills
 * that context from the signed-in user and the publishing list, then adds one action per entry
 * carrying its command as data. Each symbol is wrapped in MenuEntryIcon, so on the highlighted
 * entry it takes the highlighted-text colour.
 */
#include "NoteRowMenu.h"

#include "NoteRowLayout.h"
#include "app/Shortcuts.h"
#include "app/Theme.h"
#include "store/AppInfo.h"
#include "store/NoteReads.h"
#include "store/SearchText.h"
#include "store/StorageUser.h"

#include <QIconEngine>
#include <QMenu>
#include <QPainter>

namespace tsy
{

namespace
{

// A menu entry's symbol: in its own colour, and on the highlighted entry
// (which the style draws in the Active or Selected mode) in the colour of
// the highlighted text, as the entry's text is: the accent colour would
// vanish on the accent-coloured highlight.
class MenuEntryIcon : public QIconEngine
{
  public:
    // Two renderings of the same symbol: m_normal serves the Normal and Disabled modes,
    // m_highlighted serves Active and Selected.
    MenuEntryIcon(QIcon normal, QIcon highlighted) : m_normal(std::move(normal)), m_highlighted(std::move(highlighted))
    {
    }
    // The copy keeps both icons, so a copied QIcon still switches colour on highlight.
    QIconEngine *clone() const override { return new MenuEntryIcon(m_normal, m_highlighted); }
    QString key() const override { return QStringLiteral("tsy.menuEntry"); }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // Asks the chosen icon in Normal mode when highlighted, because its colour already suits
        // the highlight; a Disabled request stays Disabled.
        return of(mode).actualSize(size, plain(mode), state);
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        of(mode).paint(painter, rect, Qt::AlignCenter, plain(mode), state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return of(mode).pixmap(size, plain(mode), state);
    }
    // Dividing gives the logical size the icon expects: 48×48 device pixels at scale 2 asks for a
    // 24×24 pixmap at scale 2.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // (the size comes in device pixels)
        return of(mode).pixmap(size / scale, scale, plain(mode), state);
    }

  private:
    static bool isHighlighted(QIcon::Mode mode) { return mode == QIcon::Active || mode == QIcon::Selected; }
    const QIcon &of(QIcon::Mode mode) const { return isHighlighted(mode) ? m_highlighted : m_normal; }
    static QIcon::Mode plain(QIcon::Mode mode) { return isHighlighted(mode) ? QIcon::Normal : mode; }
    QIcon m_normal, m_highlighted;
};

} // namespace

QList<RowMenuEntry> rowMenuEntries(const RowMenuContext &c)
{
    const Notes &note = c.note;
    const bool active = isActiveNote(note);
    const bool own = isOwnNote(note, c.uid);
    const bool main = c.type == ItemNoteType::note_main;
    const QString ctrl = modifierKeyName(newWindowClickModifier);
    QList<RowMenuEntry> entries;
    // Hidden only on a note window's main row while that window shows its root screen.
    if (!(main && c.pathEmpty))
        entries.append({RowCommand::openInNewWindow, QStringLiteral("Open in New Window   "),
                        ctrl + QStringLiteral(" + click"), QStringLiteral("square.and.arrow.up")});
    // Only the owner of an active note may add a child; the shortcut hint appears only on a main
    // row.
    if (active && own)
        entries.append(
            {RowCommand::addChildNote, QStringLiteral("Add Child Note   "),
             main ? shortcutKeyNames(shortcutKeys(Shortcut::newNote)).join(QStringLiteral(" + ")) : QString(),
             QStringLiteral("plus")});
    // Offered only for child notes; the text and symbol flip on whether the note is on the
    // storage's first level.
    if (!note.idParent.isEmpty())
        entries.append(
            {RowCommand::storageLink,
             note.isOnWorkroomFirstLevel == 1 ? QStringLiteral("Remove Link From Storage")
                                              : QStringLiteral("Add Link To Storage"),
             QString(),
             note.isOnWorkroomFirstLevel == 1 ? QStringLiteral("bookmark.fill") : QStringLiteral("bookmark")});
    entries.append(
        {RowCommand::moveTo, QStringLiteral("Move To ..."), QString(), QStringLiteral("arrowshape.turn.up.right")});
    if (active)
        entries.append(
            {RowCommand::privateComment,
             note.privateComment.isEmpty() ? QStringLiteral("Add Note Comment") : QStringLiteral("Edit Note Comment"),
             QString(), QStringLiteral("text.bubble")});
    // Offered only while the private comment holds at most 998 graphemes.
    if (active && graphemeCount(note.privateComment) <= 998)
        entries.append(
            {RowCommand::markInComment, QStringLiteral("Mark In Comment"), QString(), QStringLiteral("checkmark")});
    if (c.type == ItemNoteType::storage && isPinned(note) && note.isOnWorkroomFirstLevel == 1) {
        // A 1-based place in the pinned order, 0 when the note is not in it. With pinned [a, b,
        // c]: b gives 2, so both moves; c gives 3, equal to the size, so only up. A missing note
        // gets no up, and gets down unless the list is empty.
        const int position = int(c.pinnedOnStorage.indexOf(note.postId)) + 1;
        if (position >= 2)
            entries.append(
                {RowCommand::movePinnedUp, QStringLiteral("Move Pinned Up"), QString(), QStringLiteral("arrow.up")});
        if (position != c.pinnedOnStorage.size())
            entries.append({RowCommand::movePinnedDown, QStringLiteral("Move Pinned Down"), QString(),
                            QStringLiteral("arrow.down")});
    }
    // A storagePosition below 1 counts as unpinned, so the entry offers pinning.
    if (c.type == ItemNoteType::storage && note.isOnWorkroomFirstLevel == 1)
        entries.append({RowCommand::pin,
                        note.storagePosition < 1 ? QStringLiteral("Pin Note On Top") : QStringLiteral("Unpin Note"),
                        QString(),
                        note.storagePosition < 1 ? QStringLiteral("pin.fill") : QStringLiteral("pin.slash")});
    entries.append({RowCommand::exportShortcut, QStringLiteral("Export Note Shortcut"), QString(),
                    QStringLiteral("square.and.arrow.down")});
    // Needs an active note owned by the user, and a user on the publishing list.
    if (active && c.publishingAllowed && own)
        entries.append({RowCommand::publicToggle,
                        note.isPublic == 1 ? QStringLiteral("Make Private") : QStringLiteral("Make Public "),
                        note.isPublic == 1 ? QString() : QStringLiteral("(available via link in browser)"),
                        note.isPublic == 1 ? QStringLiteral("lock") : QStringLiteral("globe")});
    entries.append({RowCommand::copyNoteLink, QStringLiteral("Copy Note Link"), QString(), QStringLiteral("link")});
    // Always the last entry; a note no longer active is deleted for good instead of moved to the
    // bin.
    entries.append({RowCommand::deleteNote, active ? QStringLiteral("Delete To Bin") : QStringLiteral("Delete Forever"),
                    QString(), QStringLiteral("trash")});
    return entries;
}

QMenu *buildRowMenu(const Notes &note, ItemNoteType type, const QStringList &pinnedOnStorage, bool pathEmpty,
                    QWidget *parent)
{
    RowMenuContext context;
    context.type = type;
    context.note = note;
    context.pinnedOnStorage = pinnedOnStorage;
    context.pathEmpty = pathEmpty;
    // Read on each build, so the menu follows whoever is signed in now.
    context.uid = StorageUser().uid();
    context.publishingAllowed = publicToggleAllowedUserIds().contains(context.uid);
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("noteRowMenu"));
    menu->setAccessibleName(QStringLiteral("Note commands"));
    for (const RowMenuEntry &entry : rowMenuEntries(context)) {
        QAction *action = menu->addAction(entry.text);
        // Only entries with a known symbol get an icon.
        if (hasSymbol(entry.icon))
            action->setIcon(QIcon(new MenuEntryIcon(symbolIcon(entry.icon, QStringLiteral("icColorMain")),
                                                    symbolIcon(entry.icon, menu->palette().color(QPalette::HighlightedText)))));
        // QMenu shows the text after a tab in its right-aligned shortcut column.
        if (!entry.hint.isEmpty())
            action->setText(entry.text + QLatin1Char('\t') + entry.hint);
        // Stored as an int; the caller turns it back into a RowCommand and runs it.
        action->setData(int(entry.command));
    }
    return menu;
}

} // namespace tsy
