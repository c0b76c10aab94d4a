/*
 * Builds the fixtures the browser tests share: predictable note ids, note, link and file rows
 * written into the store's view context, a sync runner that records tags instead of syncing, an
 * editor double whose hooks open empty dialogs, and a running app with one storage window.
 * BrowserApp installs the browser screens, then the editor double, then moreHooks, so moreHooks
 * sees the double's hooks and can overwrite them.
 */
#include "BrowserTestSupport.h"

#include "UserInput.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "browser/BrowserScreens.h"
#include "browser/StorageWithSearchScreen.h"
#include "store/NoteFacts.h"
#include "store/PersistenceController.h"
#include "store/StorageUser.h"
#include "store/SyncRequest.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMutex>
#include <QtTest>

namespace tsy::test
{

namespace
{
// Each access to recordedTags, from the runner or from tags(), takes this lock.
QMutex tagMutex;
QStringList recordedTags;
} // namespace

QString ownId(const QString &suffix)
{
    // For example, ownId("s1") gives "abcdefghij_00000000s1"; a suffix longer than 10 characters
    // is kept whole, since rightJustified does not truncate by default.
    return ownUid + QLatin1Char('_') + suffix.rightJustified(10, QLatin1Char('0'));
}

QString otherId(const QString &suffix)
{
    return QStringLiteral("zyxwvutsrq_") + suffix.rightJustified(10, QLatin1Char('0'));
}

Notes note(const QString &postId, const QString &title, qint64 tsSaved)
{
    Notes n;
    n.postId = postId;
    n.title = title;
    n.idPostStatus = PostStatus::active;
    n.isOnWorkroomFirstLevel = 1;
    n.tsCreated = tsSaved;
    n.tsSaved = tsSaved;
    return n;
}

Links link(const QString &postId, const QString &url, const QString &title, qint64 tsCreated)
{
    Links l;
    // The id joins post and time, so for postId "p" and tsCreated 1500 it is "p_l1500"; two links
    // of one note created at the same time get the same id.
    l.linkId = postId + QStringLiteral("_l") + QString::number(tsCreated);
    l.postId = postId;
    l.linkUrl = url;
    l.title = title;
    l.tsCreated = tsCreated;
    return l;
}

Files file(const QString &postId, const QString &name, qint64 size, qint64 tsCreated)
{
    Files f;
    f.fileId = postId + QStringLiteral("_f") + QString::number(tsCreated);
    f.postId = postId;
    f.fileName = name;
    f.fileSize = size;
    f.tsCreated = tsCreated;
    f.storageId = QStringLiteral("s3");
    return f;
}

void store(const QList<Notes> &notes, const QList<Links> &links, const QList<Files> &files)
{
    StoreContext &context = PersistenceController::shared().viewContext();
    for (Notes n : notes)
        QVERIFY(context.upsert(n));
    for (Links l : links)
        QVERIFY(context.upsert(l));
    for (Files f : files)
        QVERIFY(context.upsert(f));
    // Saved once, after all upserts; a failed upsert makes QVERIFY return from store before this
    // save.
    PersistenceController::shared().saveContextUi();
}

void clearStore()
{
    StoreContext &context = PersistenceController::shared().viewContext();
    context.removeWhere<Notes>({});
    context.removeWhere<Links>({});
    context.removeWhere<Files>({});
    PersistenceController::shared().saveContextUi();
}

SyncTags::SyncTags()
{
    {
        QMutexLocker lock(&tagMutex);
        recordedTags.clear();
    }
    // Each tag is recorded, and then any completion is called at once, inside the request, with an
    // empty PackedResult.
    setSyncRunner([](const QString &tag, SyncCompletion completion) {
        {
            QMutexLocker lock(&tagMutex);
            recordedTags << tag;
        }
        if (completion)
            completion(PackedResult{});
    });
}

SyncTags::~SyncTags()
{
    setSyncRunner({});
}

QStringList SyncTags::tags() const
{
    QMutexLocker lock(&tagMutex);
    return recordedTags;
}

void EditorDouble::install(ScreenHooks &hooks)
{
    // This sheet is window-modal and named noteEditSheetDouble so tests can find it, while the
    // comment sheet is neither; lastSheet keeps only the latest, and as a QPointer it turns null
    // once that dialog is deleted.
    hooks.noteEditSheet = [this](const NoteEditValues &values, const WindowEnv &, QWidget *parent) {
        opened << values;
        auto *sheet = new QDialog(parent);
        sheet->setObjectName(QStringLiteral("noteEditSheetDouble"));
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->open();
        lastSheet = sheet;
        return sheet;
    };
    hooks.privateCommentSheet = [this](const QString &postId, const WindowEnv &, QWidget *parent) {
        commentsOpened << postId;
        auto *sheet = new QDialog(parent);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        lastSheet = sheet;
        return sheet;
    };
}

void signInForTests()
{
    qputenv("TSY_SERVICE_URL", "https://127.0.0.1:9"); // nothing listens there
    StorageUser user;
    user.setAppToken(QStringLiteral("token-for-tests"));
    user.setUid(ownUid);
}

BrowserApp::BrowserApp(const std::function<void(ScreenHooks &)> &moreHooks)
{
    TsyApp::Options options;
    installBrowserScreens(options.screens, options.hooks);
    editor.install(options.hooks);
    if (moreHooks)
        moreHooks(options.hooks);
    app = std::make_unique<TsyApp>(std::move(options));
    app->start();
    window = app->windows().mainWindows().first();
    window->resize(500, 800);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Exposure alone does not make the window active, so activation is asked for and then waited
    // on.
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    screen = window->findChild<StorageWithSearchScreen *>();
    QVERIFY(screen);
}

BrowserApp::~BrowserApp()
{
    // A sheet still open is deleted before the app and its parent window go; a closed one was
    // already deleted through WA_DeleteOnClose, leaving the pointer null.
    if (editor.lastSheet)
        delete editor.lastSheet.data();
    app.reset();
}

void addEmojiSearchRows()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("pasted");
    QTest::newRow("typed, light") << false << false;
    QTest::newRow("pasted, light") << false << true;
    QTest::newRow("typed, dark") << true << false;
    QTest::newRow("pasted, dark") << true << true;
}

void enterEmojiSearch(QWidget *field, bool pasted)
{
    if (pasted) {
        // The pasted case replaces the clipboard's text and then sends the platform's Paste
        // shortcut to the field.
        QGuiApplication::clipboard()->setText(emojiSearchText);
        QTest::keySequence(field, QKeySequence::Paste);
        return;
    }
    // For "😀 plan", space is 2, since the emoji takes two UTF-16 units, so typeCharacter gets the
    // emoji as one key and keyClicks gets " plan" with its leading space.
    const qsizetype space = emojiSearchText.indexOf(QLatin1Char(' '));
    typeCharacter(field, emojiSearchText.left(space));
    QTest::keyClicks(field, emojiSearchText.mid(space));
}

} // namespace tsy::test
