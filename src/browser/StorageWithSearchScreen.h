#pragma once

#include "app/ScreenToolbar.h"
#include "app/WindowEnv.h"

#include <QPointer>
#include <QToolBar>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QShortcut;
class QStackedWidget;
class QToolButton;

class QKeyEvent;

namespace tsy
{

class LiveListModel;
class NoteRowsModel;
class NoteListView;
class ViewModelSearch;

// The storage screen: the first-level notes (pinned ones first) with the
// help footer, or, while the search field is active, the search results.
// It puts its toolbar (title, subtitle, the search field and "Add") into its
// window and carries the storage keys: Ctrl+Up/Down scroll the list on
// screen, Ctrl+1..5 open a note of the list, Ctrl+F starts the search, Ctrl+[
// or Escape end it, Ctrl+Shift+N adds a note. The search starts when the user
// clicks or types into the field or presses Ctrl+F, not when the field gets
// the focus. Back from a note opened here, the list shown before comes back
// with that note's row current and focused.
class StorageWithSearchScreen : public QWidget
{
    Q_OBJECT
  public:
    StorageWithSearchScreen(const WindowEnv &env, QWidget *parent = nullptr);
    ~StorageWithSearchScreen() override;

    ViewModelSearch *search() const { return m_search; }
    bool isSearching() const { return m_isSearching; }
    QString title() const;
    QString subtitle() const;

    NoteListView *storageList() const { return m_storageList; }
    NoteListView *resultsList() const { return m_resultsList; }
    NoteRowsModel *storageModel() const { return m_storageModel; }
    NoteRowsModel *resultsModel() const { return m_resultsModel; }
    QLineEdit *searchField() const { return m_searchField; }
    QToolBar *toolbar() const { return m_toolbar; }
    QWidget *currentContent() const;

    void actionAddNote();
    void dismissSearch();
    void scrollListToTop();
    void scrollListToBottom();
    // Down or Return in the search field: into the results, Return opening the first.
    bool enterResults(const QKeyEvent &key);
    void openNoteByListPosition(int position);

  Q_SIGNALS:
    void searchingChanged(bool searching);
    void subtitleChanged(const QString &subtitle);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

  private:
    void buildToolbar();
    void buildShortcuts();
    void onStorageRowsChanged();
    void onResultsChanged(bool restAdded);
    void setSearching(bool searching);
    void updateContent();
    void updateTexts();
    void landAfterPop();
    // The note written in the add sheet becomes the current row, with the
    // keys, once it is listed (while the keys are where the sheet left them).
    void landOnWrittenNote();
    void readRowsTheListShows();

    WindowEnv m_env;
    ViewModelSearch *m_search;
    LiveListModel *m_storagePart; // the other first-level notes, after the pinned ones
    NoteRowsModel *m_storageModel;
    NoteRowsModel *m_resultsModel;
    NoteListView *m_storageList = nullptr;
    NoteListView *m_resultsList = nullptr;
    QStackedWidget *m_content;
    QWidget *m_storageEmpty;
    QWidget *m_resultsEmpty;
    QLabel *m_resultsEmptyText;
    QWidget *m_focusSink;
    QWidget *m_unpainted = nullptr; // the storage list's viewport until it first paints
    QPointer<ScreenToolbar> m_toolbar;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_subtitleLabel = nullptr;
    QLineEdit *m_searchField = nullptr;
    QToolButton *m_addButton = nullptr;
    QShortcut *m_dismissShortcut = nullptr;
    QShortcut *m_addShortcut = nullptr;
    QAction *m_addAction = nullptr;
    bool m_isSearching = false;
    QString m_firstStorageKey;
    bool m_shownOnce = false;
    QString m_openedKey;          // the note opened over this screen, until the path is empty again
    QString m_landingKey;         // the note to land on once the path emptied
    QString m_writtenKey;         // a note written in the add sheet, to land on once listed
    QString m_movingCurrentKey;   // the current row's note while it moves between the parts
    QString m_firstShownThisTurn; // the new first note scrolled to, until the event loop turns
    QString m_currentShownKey;    // the current note, on screen before the rows changed
};

} // namespace tsy
