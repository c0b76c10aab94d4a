#pragma once

#include "app/ScreenHooks.h"
#include "app/TsyApp.h"
#include "store/Entities.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <memory>

namespace tsy
{
class MainGroupWindow;
class StorageWithSearchScreen;
} // namespace tsy

namespace tsy::test
{

// The signed-in user of the browser tests; notes of other users start with
// another prefix.
inline const QString ownUid = QStringLiteral("abcdefghij");
// "abcdefghij_" / "zyxwvutsrq_" + the suffix zero-padded on the left to 10
// characters ("s1" and "s10" stay apart).
QString ownId(const QString &suffix);
QString otherId(const QString &suffix);

// A note with the given id and title, active and on the first level of the
// storage, saved at tsSaved.
Notes note(const QString &postId, const QString &title, qint64 tsSaved = 1000);
// Stores the rows (upserts) and saves the view context.
void store(const QList<Notes> &notes, const QList<Links> &links = {}, const QList<Files> &files = {});
// Removes every note, link and attachment.
void clearStore();
Links link(const QString &postId, const QString &url, const QString &title, qint64 tsCreated);
Files file(const QString &postId, const QString &name, qint64 size, qint64 tsCreated);

// Records the sync requests' tags instead of running a sync.
class SyncTags
{
  public:
    SyncTags();
    ~SyncTags();
    QStringList tags() const;
};

// Stands in for the editor's sheets: records what they were opened with and
// shows an empty dialog.
struct EditorDouble {
    QList<NoteEditValues> opened;
    QStringList commentsOpened;
    QPointer<QDialog> lastSheet;
    void install(ScreenHooks &hooks);
};

// A running application with the browser's screens and one storage window,
// signed in as ownUid.
struct BrowserApp {
    EditorDouble editor;
    std::unique_ptr<TsyApp> app;
    MainGroupWindow *window = nullptr;
    StorageWithSearchScreen *screen = nullptr;

    explicit BrowserApp(const std::function<void(ScreenHooks &)> &moreHooks = {});
    ~BrowserApp();
};

// Signs the tests in as ownUid with a gateway that cannot connect.
void signInForTests();

// The rows of a search field's emoji test: typed and pasted, in the light
// and the dark scheme (columns "dark" and "pasted").
void addEmojiSearchRows();
// The search emojiSearchText entered into `field`: its emoji typed with one
// key and the words after it, or the whole pasted.
inline const QString emojiSearchText = QStringLiteral("\U0001F600 plan");
void enterEmojiSearch(QWidget *field, bool pasted);

} // namespace tsy::test
