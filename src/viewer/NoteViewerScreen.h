#pragma once

#include "app/NoteCommands.h"
#include "app/WindowEnv.h"
#include "store/Entities.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractItemView;
class QAction;
class QLabel;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tsy
{

class LiveListModel;
class ScreenToolbar;

// The note viewer: one note (its own row), "NOTES" with its child notes,
// newest saved first, and the block of keyboard hints, in one scrolling
// list. It is the root of a note window and the screen of every note step
// pushed on a window's path. While it is the screen shown, the window's title
// is the note's display title.
//
// The note's row and the list of its children are the browser's own live
// rows, built once; the viewer itself follows only its main note, through one
// live query: the title, what the note's owner may do, and leaving the path
// when the note goes to the bin, comes back from it or is deleted for good.
// A popped viewer (closed by its stack) no longer acts on store changes.
//
// Keys: Ctrl+Up / Ctrl+Down scroll to the note / to the hints, Ctrl+E and
// Ctrl+Shift+E edit the note and its private comment, Ctrl+Shift+N adds a
// child note, Ctrl+Backspace deletes the note (after a confirmation; not
// while an editor sheet is open anywhere), Ctrl+1..5 open the children by
// position (the window's navigation stack carries the keys that go back).
// Editing commands exist only for an active note of the signed-in user.
class NoteViewerScreen : public QWidget
{
    Q_OBJECT
  public:
    NoteViewerScreen(const QString &postId, const WindowEnv &env, QWidget *parent = nullptr);
    ~NoteViewerScreen() override;

    QString postId() const { return m_postId; }
    // The note as shown: texts past 40,000 characters cut there, with an
    // ellipsis (the editor reads the whole note when it opens).
    std::optional<Notes> mainNote() const;
    // The postIds of the children in the list's order, as the list on screen
    // holds them (nothing is read).
    QStringList childIds() const;
    bool isMainNoteEditable() const;
    // The navigation title: the note's display title, "..." without a note.
    QString title() const;

    // Commands.
    void scrollMainNoteToTop();
    void scrollToShortcutHints();
    void openChildNote(int position);
    void askDeleteMainNote();
    void openCreateChildNote();
    void openEditMainNote();
    void openPrivateComment();

    // What the user sees, for tests.
    // The note's row; none while there is no note.
    QWidget *mainRow() const { return m_hadNote ? m_mainRow.data() : nullptr; }
    QLabel *notesLabel() const { return m_notesLabel; }
    QPushButton *addButton() const { return m_addButton; }
    QPushButton *addNoteButton() const { return m_addNoteButton; }
    // The labels of the hints shown, in order.
    QStringList hintLabels() const;
    // The window's question before the note is deleted, while it is open.
    QMessageBox *deleteConfirmation() const;

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void onStoreChanged();
    void buildMainRow();
    void buildChildRows();
    void updatePlainMainRow();
    void updateEditable();
    void updateNotesLabel();
    void handKeysFromEmptyChildList();
    void rebuildHints();
    bool isPushed() const;
    void leavePath();
    void updateTitle();
    void bindKeys();
    void scrollTo(QWidget *row, bool toBottom);
    // Tab goes through the page from the top: the note's row, its image
    // tiles, "Add Note", the children and their tiles.
    void orderTabStops();
    // The keyboard on the note's row (its first child, or the viewer, without it).
    void focusFirstRow();
    // What the viewer lends a command: the note is the window's, scrolled to.
    NoteSite site();

    QString m_postId;
    WindowEnv m_env;
    LiveListModel *m_main;

    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
    QPushButton *m_addButton;
    ScreenToolbar *m_toolbar = nullptr;
    QAction *m_addAction = nullptr;
    QWidget *m_mainRowHolder;
    QPointer<QWidget> m_mainRow;
    QLabel *m_plainTitle = nullptr; // the plain row's texts, without the browser's row
    QLabel *m_plainComment = nullptr;
    QLabel *m_notesLabel;
    QPushButton *m_addNoteButton;
    QPointer<QWidget> m_mainRowFocus; // the note's row when it takes the focus
    bool m_tabOrderQueued = false;
    QWidget *m_childRows;
    QPointer<QAbstractItemView> m_childList;
    QWidget *m_hints;

    // What the last read showed, to tell changes from first appearance.
    bool m_hadNote = false;
    std::optional<qint16> m_lastStatus;
    bool m_shownEditable = false;
    bool m_closed = false; // popped off its stack
    QString m_titleBefore; // the window's title before this viewer showed
    bool m_ownsTitle = false;
};

} // namespace tsy
