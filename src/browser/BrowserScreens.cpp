/*
 * Fills the shell's screen factories and hooks with lambdas that build the notes browser's
 * widgets: the storage screen with search, the bin, the sheet for choosing a parent note, and two
 * note lists other screens embed. Both note lists take the same path: a LiveListModel built from a
 * LiveQuery of Notes feeds a NoteRowsModel, which a NoteListView shows at full height through
 * fittedList(). The two hooks differ only in their query: one note picked by key, or a parent's
 * children read in batches.
 */
#include "BrowserScreens.h"

#include "BinScreen.h"
#include "NoteListView.h"
#include "NoteRowLayout.h"
#include "NoteRowsModel.h"
#include "SelectParentNoteSheet.h"
#include "StorageWithSearchScreen.h"
#include "store/LiveListModel.h"

namespace tsy
{

namespace
{
// The child rows read when a note window opens, as many as it shows at
// first; the rest are read in the background as the window scrolls on.
constexpr int childRowsReadFirst = 24;

// A list that shows every row of one live query at its full height.
NoteListView *fittedList(LiveListModel *rows, ItemNoteType type, const WindowEnv &env, QWidget *parent)
{
    // The rows model is the one list this NoteRowsModel concatenates.
    auto *model = new NoteRowsModel(*env.store, *env.settings, {rows}, false);
    auto *list = new NoteListView(model, type, env, parent);
    // The model is made before the view, which takes it in its constructor, and is parented to the
    // list afterwards so that it is deleted with the list.
    model->setParent(list);
    list->setFitsContent(true);
    return list;
}
} // namespace

void installBrowserScreens(ScreenFactories &screens, ScreenHooks &hooks)
{
    screens.storageWithSearch = [](const WindowEnv &env, QWidget *parent) -> QWidget * {
        return new StorageWithSearchScreen(env, parent);
    };
    screens.bin = [](const WindowEnv &env, QWidget *parent) -> QWidget * { return new BinScreen(env, parent); };
    hooks.selectParentNoteSheet = [](const QString &postId, const QString &parentId, qint16 isOnWorkroomFirstLevel,
                                     const WindowEnv &env, QWidget *parentWindow) -> QDialog * {
        return new SelectParentNoteSheet(postId, parentId, isOnWorkroomFirstLevel, env, parentWindow);
    };
    hooks.noteRow = [](const QString &postId, ItemNoteType type, const WindowEnv &env, QWidget *parent) -> QWidget * {
        // The query names exactly one key, so the row holds just this note, with its texts cut the
        // way rows of this type cut them.
        auto *rows = new LiveListModel(*env.store, LiveQuery<Notes>()
                                                       .cuttingTexts(noteRowTextCut(type))
                                                       .inKeyOrder({postId})
                                                       .firstReadingLargeRowsInBackground());
        NoteListView *list = fittedList(rows, type, env, parent);
        list->setObjectName(QStringLiteral("noteRow"));
        return list;
    };
    hooks.childNotesList = [](const QString &parentPostId, const WindowEnv &env, QWidget *parent) -> QWidget * {
        // The children are read 24 rows first (childRowsReadFirst), then in batches of 200, all
        // cut as attached-note rows.
        auto *rows = new LiveListModel(*env.store, LiveQuery<Notes>::of(childNotesFetchRequest(parentPostId))
                                                       .cuttingTexts(noteRowTextCut(ItemNoteType::note_attached))
                                                       .inBatchesOf(200)
                                                       .firstBatchOf(childRowsReadFirst));
        NoteListView *list = fittedList(rows, ItemNoteType::note_attached, env, parent);
        list->setObjectName(QStringLiteral("childNotesList"));
        return list;
    };
}

} // namespace tsy
