// What a paste or a drop brings into the one-line fields: the storage search,
// the "Move To ..." picker's search and the emoji picker's search take text
// (also when a picture comes with it) and refuse files, in either form the
// desktop offers them, and a bare picture, with a toast; paths are never
// typed. The same through the field's own menu.

#include "JourneyApp.h"
#include "JourneySteps.h"
#include "app/Windows.h"
#include "browser/NoteListView.h"
#include "browser/SelectParentNoteSheet.h"
#include "browser/StorageWithSearchScreen.h"
#include "editor/EmojiPicker.h"
#include "editor/NoteEditSheet.h"

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QToolButton>

using namespace tsy;
using namespace tsy::journey;

namespace
{
// Which one-line field a row tests: the storage window's search, the search of the picker opened
// by "Move To ...", or the search of the emoji picker opened from a new note's edit sheet.
enum class Field { storageSearch, moveToSearch, emojiSearch };
// What the paste or drop carries. Only textAndPicture holds text the field should take; the two
// text-with-files forms also carry the paths as plain text, so a field reading only the text would
// type them.
enum class Offer { textAndPicture, textAndUriList, textAndCopiedFiles, picture };
// How the content reaches the field. Only the storage-search rows use menuBar.
enum class Way { keys, menu, drop, menuBar };

const QStringList paths{QStringLiteral("/home/user/secret report.txt"), QStringLiteral("/home/user/plan.pdf")};

// Builds a new QMimeData that the caller owns. A clipboard paste hands it to the clipboard, and
// drop() deletes it. The 20x10 picture is filled so it is not empty.
QMimeData *offered(Offer offer)
{
    auto *data = new QMimeData;
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray copied("copy");
    QList<QUrl> urls;
    // Each path becomes a local-file URL. The copied-files payload is "copy" followed by each
    // encoded URL on its own line.
    for (const QString &path : paths) {
        urls << QUrl::fromLocalFile(path);
        copied += '\n' + urls.last().toEncoded();
    }
    switch (offer) {
    case Offer::textAndPicture:
        data->setText(QStringLiteral("words"));
        data->setImageData(picture);
        break;
    case Offer::textAndUriList:
        // Text and URLs both name the paths, as a file manager offers them.
        data->setUrls(urls);
        data->setText(paths.join(QLatin1Char('\n')));
        break;
    case Offer::textAndCopiedFiles:
        data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
        data->setText(paths.join(QLatin1Char('\n')));
        break;
    case Offer::picture:
        data->setImageData(picture);
        break;
    }
    return data;
}

// Pastes through the field's own menu: its Paste item, when enabled.
// False when the menu or the item did not show.
bool pasteByMenu(QLineEdit *field, bool *enabled)
{
    // Local and global positions both point at the field's centre, as a right click there would.
    QContextMenuEvent open(QContextMenuEvent::Mouse, field->rect().center(),
                           field->mapToGlobal(field->rect().center()));
    QApplication::sendEvent(field, &open);
    QMenu *menu = nullptr;
    // The line edit's own menu is looked up as a child of the field. If it is not visible in time,
    // the paste did not happen and the caller's QVERIFY fails.
    if (!QTest::qWaitFor([&] { return (menu = field->findChild<QMenu *>()) && menu->isVisible(); }))
        return false;
    // The item is matched by the translated "&Paste" with anything after a tab cut off, so a
    // shortcut shown beside the text does not stop the match.
    const QString paste = QCoreApplication::translate("QLineEdit", "&Paste");
    for (QAction *action : menu->actions()) {
        if (action->text().section(QLatin1Char('\t'), 0, 0) == paste) {
            *enabled = action->isEnabled();
            action->trigger();
            menu->close();
            return true;
        }
    }
    menu->close();
    return false;
}

// Edit -> Paste of the window's menu bar. False when it is not there.
bool pasteByMenuBar(QMainWindow *window)
{
    // Walks the menu bar's top-level menus for "&Edit", then for an item whose text is exactly
    // "Paste".
    for (QAction *menu : window->menuBar()->actions())
        if (menu->menu() && menu->text() == QStringLiteral("&Edit"))
            for (QAction *action : menu->menu()->actions())
                if (action->text() == QStringLiteral("Paste")) {
                    action->trigger();
                    return true;
                }
    return false;
}

// Sends drag-enter and then drop straight to the field with a copy action. The data is deleted
// afterwards because no clipboard took ownership of it.
void drop(QLineEdit *field, QMimeData *data)
{
    const QPoint at = field->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &dropped);
    delete data;
}
} // namespace

class TestNoFilesInLine : public QObject
{
    Q_OBJECT

    JourneyService m_service;

  private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    void oneLineFieldsTakeTextAndRefuseFiles_data()
    {
        QTest::addColumn<Field>("field");
        QTest::addColumn<Offer>("offer");
        QTest::addColumn<Way>("way");
        const std::pair<Field, const char *> fields[] = {{Field::storageSearch, "storage search"},
                                                         {Field::moveToSearch, "move-to search"},
                                                         {Field::emojiSearch, "emoji search"}};
        const std::pair<Offer, const char *> offers[] = {{Offer::textAndPicture, "text + picture"},
                                                         {Offer::textAndUriList, "text + uri-list"},
                                                         {Offer::textAndCopiedFiles, "text + gnome-copied-files"},
                                                         {Offer::picture, "picture"}};
        const std::pair<Way, const char *> ways[] = {
            {Way::keys, "Ctrl+V"}, {Way::menu, "menu"}, {Way::drop, "dropped"}};
        // 3 fields x 4 offers x 3 ways gives 36 rows. The menu-bar loop below adds 4 more, for 40
        // in all.
        for (const auto &[field, fieldName] : fields)
            for (const auto &[offer, offerName] : offers)
                for (const auto &[way, wayName] : ways)
                    QTest::addRow("%s, %s, %s", fieldName, offerName, wayName) << field << offer << way;
        // The window's own Edit -> Paste, where the window has the keys.
        for (const auto &[offer, offerName] : offers)
            QTest::addRow("storage search, %s, Edit -> Paste", offerName)
                << Field::storageSearch << offer << Way::menuBar;
    }
    void oneLineFieldsTakeTextAndRefuseFiles()
    {
        QFETCH(Field, field);
        QFETCH(Offer, offer);
        QFETCH(Way, way);
        clearStore();
        m_service.signInApp();
        createNote(newId(m_service.userId), QStringLiteral("Groceries"));
        JourneyApp run(m_service);
        MainGroupWindow *storage = run.storageWindow();
        QVERIFY(run.settle());
        storage->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(storage));

        // window is where toasts are looked for later. It stays the storage window for its own
        // search, and becomes the picker or the edit sheet when the field lives in one.
        QLineEdit *line = nullptr;
        QWidget *window = storage;
        if (field == Field::storageSearch) {
            auto *screen = waitForVisible<StorageWithSearchScreen>(storage);
            QVERIFY(screen);
            line = screen->searchField();
        } else if (field == Field::moveToSearch) {
            NoteListView *list = nullptr;
            QTRY_VERIFY(list = listNamed(storage, QStringLiteral("storageList")));
            QTRY_VERIFY(!titlesIn(list).isEmpty());
            QVERIFY(chooseRowCommand(list, QStringLiteral("Groceries"), QStringLiteral("Move To ...")));
            auto *picker = waitForVisible<SelectParentNoteSheet>(storage);
            QVERIFY(picker);
            line = picker->searchField();
            window = picker;
        } else {
            // Ctrl+Shift+N goes to whatever holds the focus, falling back to the storage window,
            // to open a new note's edit sheet.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : storage, Qt::Key_N,
                            Qt::ControlModifier | Qt::ShiftModifier);
            NoteEditSheet *sheet = openedEditSheet(storage);
            QVERIFY(sheet);
            sheet->emojiButton()->click();
            auto *picker = waitForVisible<EmojiPicker>(sheet);
            QVERIFY(picker);
            line = picker->searchField();
            window = sheet;
        }
        QTRY_VERIFY(line->isVisible());
        line->setFocus();
        // "ab " is typed first, so each check can tell whether the paste added to it or left it
        // unchanged.
        QTest::keyClicks(line, QStringLiteral("ab "));

        QMimeData *data = offered(offer);
        // Stays true for every way except the field's menu with a disabled Paste item.
        bool menuPastes = true;
        if (way == Way::drop) {
            drop(line, data);
        } else {
            QApplication::clipboard()->setMimeData(data); // (the clipboard owns it)
            if (way == Way::keys)
                QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
            else if (way == Way::menuBar)
                QVERIFY(pasteByMenuBar(storage));
            else
                QVERIFY(pasteByMenu(line, &menuPastes));
        }
        // Only a bare picture disables Paste in the field's menu. That row ends here with the
        // typed text intact, and no toast is checked.
        if (!menuPastes) {
            // A bare picture: the menu offers no Paste, as for any field.
            QCOMPARE(offer, Offer::picture);
            QCOMPARE(line->text(), QStringLiteral("ab "));
            return;
        }

        // (shown in the window the user is in: a sheet's own)
        const auto toasts = [&] { return windowToasts(window); };
        if (offer == Offer::textAndPicture) {
            // The length must equal that of "ab words" (8) and "words" must be in it, so the text
            // landed once and the picture added nothing. The insertion point is left unchecked.
            QCOMPARE(line->text().size(), QStringLiteral("ab words").size());
            QVERIFY2(line->text().contains(QStringLiteral("words")), qPrintable(line->text()));
            QVERIFY(!toasts().contains(QStringLiteral("Files Cannot Go Here")));
        } else {
            // For every offer other than textAndPicture, the field keeps exactly "ab " and a toast
            // is awaited in the window found above.
            QCOMPARE(line->text(), QStringLiteral("ab "));
            QTRY_VERIFY2(toasts().contains(QStringLiteral("Files Cannot Go Here")),
                         qPrintable(toasts().join(QLatin1Char(','))));
            // One screenshot per field: the copied-files offer pasted with Ctrl+V, named by the
            // field's enum value 0 to 2.
            if (offer == Offer::textAndCopiedFiles && way == Way::keys)
                shootBoth(window, QStringLiteral("files-refused-") + QString::number(int(field)));
        }
    }
};

TSY_TEST_MAIN(TestNoFilesInLine)
#include "tst_nofilesinline.moc"
