// The edit of one note: records, user-perceived lengths, undo, the comparison
// with the store and the save, against the real store.

#include "EditorTestSupport.h"
#include "TestStore.h"
#include "editor/EditDateText.h"
#include "editor/EditableTexts.h"
#include "editor/EditorRecords.h"
#include "editor/TextUndoHistory.h"
#include "editor/UserCharacters.h"
#include "editor/ViewModelNoteEdit.h"
#include "store/StagedCopies.h"
#include "store/WorkFolders.h"

#include <QRegularExpression>
#include <QSignalSpy>

using namespace tsy;
using namespace tsy::editortest;
using Outcome = ViewModelNoteEdit::SaveOutcome;

// Drives ViewModelNoteEdit and its helpers against the shared real store; init empties the store
// before every slot.
class TestEditModel : public QObject
{
    Q_OBJECT

    // A new note's values: on the storage list, or under `parentId`.
    static NoteEditValues newNote(const QString &parentId = {}, const QString &title = {},
                                  const QList<LinkLite> &links = {})
    {
        // isOnWorkroomFirstLevel is 1 only when no parent is given; e.g. newNote("parent") yields
        // 0.
        NoteEditValues values;
        values.parentId = parentId;
        values.isOnWorkroomFirstLevel = parentId.isEmpty() ? 1 : 0;
        values.title = title;
        values.links = links;
        return values;
    }

    // A model editing the stored note `postId` as its opener would fill it.
    void fillFromStore(ViewModelNoteEdit &vm, const QString &postId)
    {
        // Dereferences the optional result, so `postId` must already be stored.
        const Notes note = *getNoteDataFromUi(PersistenceController::shared(), postId);
        QList<LinkLite> links;
        // Copies every stored link field, including its creation time, so a freshly filled model
        // compares equal to the store and reports no change.
        for (const Links &link : getNotesLinksFromUi(PersistenceController::shared(), postId))
            links << LinkLite{link.linkId, link.linkUrl, link.postId, link.title, link.tsCreated};
        vm.fill(NoteEditValues{postId, note.idParent, note.isOnWorkroomFirstLevel, note.title, note.comment, links,
                               getNotesFilesFromUi(PersistenceController::shared(), postId)});
    }

    // Writes a five-byte file under its staged name in the temporary files folder and returns the
    // path, which is then used as an attachment's fileTmpPath.
    QString stagedCopy(const QString &id, const QString &name)
    {
        const QString path = workFile(folderFilesTemp, stagedFileName(testId(id), name));
        writeFile(path, "bytes");
        return path;
    }

  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tst_editmodel"));
        StorageUser().setUid(testUid);
    }
    // Each slot starts from an empty store, so allRows and markerCount count only that slot's own
    // writes.
    void init() { clearStore(); }

    // A stored text as the editor takes it: whole within the limit, else its
    // first 250 user-perceived characters, marked shortened, read only as
    // far as that needs unless the start holds too few of them.
    void editableTextsOfAStoredNote_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("shortened");
        // One flag is two code points (four UTF-16 units) but one user-perceived character, so 250
        // flags are 1000 units yet exactly at the limit.
        const QString flag = QStringLiteral("🇫🇷");
        // 13 UTF-16 units per letter, so 250 letters are 3250 units and still count as 250
        // characters.
        const QString marked = QStringLiteral("e") + QString(12, QChar(0x0301)); // one letter, 12 accents
        QTest::newRow("short") << QStringLiteral("Plans") << false;
        QTest::newRow("exactly the limit, flags") << flag.repeated(250) << false;
        QTest::newRow("one over") << QString(251, u'a') << true;
        // 200,000 units, far more than the read takes; the result is still the first 250 letters,
        // marked shortened.
        QTest::newRow("far over, cut by the read") << QString(200000, u'b') << true;
        QTest::newRow("many marks per letter, within") << marked.repeated(250) << false;
        QTest::newRow("many marks per letter, over") << marked.repeated(251) << true;
        // Past what the read takes of a text, yet within the limit: read whole.
        const QString heavy = QStringLiteral("e") + QString(600, QChar(0x0301));
        QTest::newRow("hundreds of marks per letter, within") << heavy.repeated(250) << false;
        QTest::newRow("hundreds of marks per letter, over") << heavy.repeated(251) << true;
    }
    void editableTextsOfAStoredNote()
    {
        QFETCH(QString, title);
        QFETCH(bool, shortened);
        const QString postId = testId("texts");
        storeNote(postId, title, QStringLiteral("text"));
        // Reads the title and the comment in that order, each against its own limit; the outer
        // result must be true and its value non-null for a stored note.
        const auto read = readEditableTexts(PersistenceController::shared().viewContext(), postId,
                                            {QStringLiteral("title"), QStringLiteral("comment")},
                                            {noteTitleLimit, noteCommentLimit});
        QVERIFY(read && read.value());
        const EditableText text = read.value()->first();
        QCOMPARE(text.shortened, shortened);
        // A shortened text must equal what cutToUserCharacters gives for the same limit.
        QCOMPARE(text.text, shortened ? cutToUserCharacters(title, noteTitleLimit) : title);
        QCOMPARE(read.value()->at(1).text, QStringLiteral("text"));
        // A note that is not stored gives no texts, not a failure of the read.
        QVERIFY(!readEditableTexts(PersistenceController::shared().viewContext(), testId("none"),
                                   {QStringLiteral("title")}, {noteTitleLimit})
                     .value());
    }

    // The rows show that only the last extension counts, compared without regard to case, and that
    // it must follow a dot at the very end; a bare word, a trailing blank or an archive suffix are
    // not images.
    void imageRule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("image");
        QTest::newRow("upper case") << "Photo.JPG" << true;
        QTest::newRow("mixed case") << "scan.Bmp" << true;
        QTest::newRow("png") << "a.png" << true;
        QTest::newRow("image inside an archive") << "archive.jpeg.zip" << false;
        QTest::newRow("bare extension word") << "jpeg" << false;
        QTest::newRow("trailing blank") << "x.png " << false;
        QTest::newRow("no extension") << "README" << false;
    }
    void imageRule()
    {
        QFETCH(QString, name);
        QFETCH(bool, image);
        QCOMPARE(isImageAttachment(name), image);
    }

    // Equality covers fields that the sync changes, such as storageId and tsCreated, so a record
    // differing only there counts as different.
    void recordsCompareEveryField()
    {
        const FileUiTemp staged = makeFile("f1", "a.png");
        FileUiTemp uploaded = staged;
        uploaded.storageId = QStringLiteral("s3");
        QVERIFY(staged != uploaded);
        const LinkLite link = makeLink("l1", "https://a.example", "A");
        LinkLite later = link;
        later.tsCreated += 1;
        QVERIFY(link != later);
        // Equal records must hash equally, here a link and its copy.
        QCOMPARE(qHash(link), qHash(LinkLite(link)));
    }

    void userCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("firstTwo");
        QTest::newRow("ascii") << "abc" << 3 << "ab";
        // Each "e" plus a combining accent counts as one character, so five UTF-16 units count as
        // 3.
        QTest::newRow("combining accent") << QStringLiteral("e\u0301e\u0301e") << 3 << QStringLiteral("e\u0301e\u0301");
        QTest::newRow("flags") << QStringLiteral("🇫🇷🇩🇪🇮🇹") << 3 << QStringLiteral("🇫🇷🇩🇪");
        // The family emoji joined by zero-width joiners counts as one, so the whole string is 2
        // characters and its first two are the whole string.
        QTest::newRow("family emoji") << QStringLiteral("👨‍👩‍👧x") << 2
                                      << QStringLiteral("👨‍👩‍👧x");
    }
    void userCharacters()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, firstTwo);
        QCOMPARE(userCharacterCount(text), count);
        QCOMPARE(cutToUserCharacters(text, 2), firstTwo);
        // exceedsUserCharacters is true only when the count is above the given limit, not when it
        // equals it.
        QCOMPARE(exceedsUserCharacters(text, count), false);
        QCOMPARE(exceedsUserCharacters(text, count - 1), true);
    }

    void undoAndRedoWalkTheHistory()
    {
        ViewModelNoteEdit vm{PersistenceController::shared()};
        vm.fill(newNote());
        vm.userEditTitle(QStringLiteral("A"));
        vm.userEditTitle(QStringLiteral("AB"));
        vm.userEditTitle(QStringLiteral("ABC"));
        // Each undo steps back one recorded edit: "ABC" to "AB", then to "A"; two redos return to
        // "ABC".
        vm.undoTitle();
        QCOMPARE(vm.editTitle(), QStringLiteral("AB"));
        vm.undoTitle();
        QCOMPARE(vm.editTitle(), QStringLiteral("A"));
        vm.redoTitle();
        vm.redoTitle();
        QCOMPARE(vm.editTitle(), QStringLiteral("ABC"));
        QVERIFY(!vm.canRedoTitle());
        QVERIFY(!vm.canUndoComment()); // the other field has its own history

        // A change in the middle of a long text is undone exactly.
        TextUndoHistory history;
        const QString before = QStringLiteral("one two three");
        const QString after = QStringLiteral("one 2 three");
        history.record(before, after);
        QCOMPARE(history.undo(after), before);
        QCOMPARE(history.redo(before), after);
    }

    void limitsCutWithoutAnUndoStep()
    {
        ViewModelNoteEdit vm{PersistenceController::shared()};
        vm.fill(newNote({}, QStringLiteral("abc")));
        QSignalSpy titleLimit(&vm, &ViewModelNoteEdit::titleLimitExceeded);
        QSignalSpy commentLimit(&vm, &ViewModelNoteEdit::commentLimitExceeded);
        // 303 characters are cut to noteTitleLimit and the limit signal fires once.
        vm.userEditTitle(QStringLiteral("abc") + QString(300, QLatin1Char('x')));
        QCOMPARE(userCharacterCount(vm.editTitle()), noteTitleLimit);
        QCOMPARE(titleLimit.size(), 1);
        // The cut is part of the same undo step as the edit, so a single undo returns to "abc" and
        // not to the uncut long text.
        vm.undoTitle();
        QCOMPARE(vm.editTitle(), QStringLiteral("abc"));

        // Exactly at the limit: nothing cut, nothing shown; counted as the user sees it.
        vm.userEditComment(QString(noteCommentLimit, QLatin1Char('y')));
        // Decomposed é is two code units per letter, so the title is twice the limit in units but
        // exactly at it in characters: no cut, and titleLimit stays at 1.
        vm.userEditTitle(QString(noteTitleLimit, QChar(0x00e9)).normalized(QString::NormalizationForm_D));
        QCOMPARE(commentLimit.size(), 0);
        QCOMPARE(titleLimit.size(), 1);
        // One ASCII character over: cut back to the limit, where code units and characters
        // coincide, and one signal.
        vm.userEditComment(QString(noteCommentLimit + 1, QLatin1Char('y')));
        QCOMPARE(vm.editComment().size(), noteCommentLimit);
        QCOMPARE(commentLimit.size(), 1);
    }

    void newNoteIsCreatedOnceAndThenUpdated()
    {
        SyncRecorder syncs;
        ViewModelNoteEdit vm{PersistenceController::shared()};
        vm.fill(newNote());
        // A new note with no content is refused as emptyNewNote and writes no row.
        QCOMPARE(vm.saveAndSyncNote(true), Outcome::emptyNewNote);
        QVERIFY(allRows<Notes>().isEmpty());

        vm.userEditTitle(QStringLiteral("First"));
        const qint64 before = nowMs();
        QCOMPARE(vm.saveAndSyncNote(true), Outcome::saved);
        // The new id is a fixed prefix, an underscore and ten letters or digits.
        QVERIFY(QRegularExpression(QStringLiteral("^aBcDeFgHiJ_[A-Za-z0-9]{10}$")).match(vm.postId()).hasMatch());
        const Notes created = *getNoteDataFromUi(PersistenceController::shared(), vm.postId());
        QVERIFY(created.tsCreated >= before && created.tsCreated <= nowMs());
        // On creation the saved time equals the creation time.
        QCOMPARE(created.tsSaved, created.tsCreated);
        QCOMPARE(created.isOnWorkroomFirstLevel, qint16(1));
        QCOMPARE(markerCount(), 1);
        // One marker and one sync tagged "save" per committed save.
        QCOMPARE(syncs.tags(), QStringList{QStringLiteral("save")});
        // Saving with true keeps edit mode on; the save with false below ends it, after which a
        // further save returns notEditing.
        QVERIFY(vm.isEditModeOn());

        vm.userEditComment(QStringLiteral("more"));
        QCOMPARE(vm.saveAndSyncNote(false), Outcome::saved);
        // The second save updates the same row instead of adding one, and keeps tsCreated.
        QCOMPARE(allRows<Notes>().size(), 1);
        const Notes updated = *getNoteDataFromUi(PersistenceController::shared(), vm.postId());
        QCOMPARE(updated.comment, QStringLiteral("more"));
        QCOMPARE(updated.tsCreated, created.tsCreated);
        QVERIFY(!vm.isEditModeOn());
        QCOMPARE(vm.saveAndSyncNote(false), Outcome::notEditing);
    }

    void newNoteWithOnlyALinkIsSaved()
    {
        SyncRecorder syncs;
        storeNote(QStringLiteral("parent"), QStringLiteral("Parent"), {}); // a new note goes under a stored note only
        ViewModelNoteEdit vm{PersistenceController::shared()};
        // Only a link with an empty title and no text still counts as content.
        vm.fill(newNote(QStringLiteral("parent"), {}, {makeLink("l1", "https://a.example", "")}));
        QCOMPARE(vm.saveAndSyncNote(false), Outcome::saved);
        const Notes note = *getNoteDataFromUi(PersistenceController::shared(), vm.postId());
        QCOMPARE(note.idParent, QStringLiteral("parent"));
        QCOMPARE(getNotesLinksFromUi(PersistenceController::shared(), vm.postId()).size(), 1);
        // The saved link is bound to the new note's id.
        QCOMPARE(getNotesLinksFromUi(PersistenceController::shared(), vm.postId()).first().postId, vm.postId());
    }

    // Which edits of a stored note count as a change.
    void comparison_data()
    {
        QTest::addColumn<int>("edit");
        QTest::addColumn<bool>("changed");
        QTest::newRow("nothing") << 0 << false;
        QTest::newRow("links reordered") << 1 << false;
        QTest::newRow("two links swap titles") << 2 << true;
        QTest::newRow("a link's new address") << 3 << true;
        QTest::newRow("attachment dropped") << 4 << true;
        QTest::newRow("title canonically equal") << 5 << false;
        QTest::newRow("comment changed") << 6 << true;
    }
    void comparison()
    {
        QFETCH(int, edit);
        QFETCH(bool, changed);
        const QString postId = testId("note");
        // The title is stored in its composed form, which the case 5 edit rewrites in decomposed
        // form.
        storeNote(postId, QStringLiteral("Caf\u00e9"), QStringLiteral("text"),
                  {makeLink("l1", "https://a.example", "A"), makeLink("l2", "https://b.example", "B")},
                  {makeFile("f1", "a.txt")});
        SyncRecorder syncs;
        ViewModelNoteEdit vm{PersistenceController::shared()};
        fillFromStore(vm, postId);
        QList<LinkLite> links = vm.editLinks();
        switch (edit) {
        case 1:
            // A reordered link list is not a change: the comparison does not depend on link order.
            std::reverse(links.begin(), links.end());
            vm.setEditLinks(links);
            break;
        case 2:
            // The same addresses with their titles swapped between link ids is a change, because
            // titles are matched by link id.
            std::swap(links[0].title, links[1].title);
            vm.setEditLinks(links);
            break;
        case 3:
            links[0].linkUrl = QStringLiteral("https://c.example");
            vm.setEditLinks(links);
            break;
        case 4:
            vm.setEditFiles({});
            break;
        case 5:
            // A canonically equal title is no change.
            vm.userEditTitle(QStringLiteral("Cafe\u0301"));
            break;
        case 6:
            vm.userEditComment(QStringLiteral("text!"));
            break;
        }
        // hasChanges must agree with what the save then does: a marker and a sync only when
        // changed, and the unchanged log line naming postId only when not.
        QCOMPARE(vm.hasChanges(), changed);
        LogCapture log;
        QCOMPARE(vm.saveAndSyncNote(false), changed ? Outcome::saved : Outcome::unchanged);
        QCOMPARE(markerCount(), changed ? 1 : 0);
        QCOMPARE(syncs.tags().size(), changed ? 1 : 0);
        QCOMPARE(log.contains(QStringLiteral("данные не были изменены в: ") + postId), !changed);
        // The swapped titles reach the store by link id: l1 now carries "B".
        if (edit == 2) {
            QMap<QString, QString> titles;
            for (const Links &link : getNotesLinksFromUi(PersistenceController::shared(), postId))
                titles.insert(link.linkId, link.title);
            QCOMPARE(titles.value(testId("l1")), QStringLiteral("B"));
        }
    }

    // Over the limit nothing is written or deleted and the edit stays.
    void limitsOfLinksAndFiles_data()
    {
        QTest::addColumn<int>("links");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("outcome");
        // 100 links and 100 files are allowed; 101 of either is refused with its own outcome.
        QTest::newRow("100 of each") << 100 << 100 << int(Outcome::saved);
        QTest::newRow("101 links") << 101 << 0 << int(Outcome::tooManyLinks);
        QTest::newRow("101 files") << 0 << 101 << int(Outcome::tooManyFiles);
    }
    void limitsOfLinksAndFiles()
    {
        QFETCH(int, links);
        QFETCH(int, files);
        QFETCH(int, outcome);
        const QString postId = testId("note");
        const QString kept = stagedCopy("kept", "old.txt");
        // The stored note has one attachment whose staged copy exists on disk.
        storeNote(postId, QStringLiteral("T"), {}, {}, {makeFile("kept", "old.txt", postId, kept)});
        SyncRecorder syncs;
        Reports reports;
        ViewModelNoteEdit vm{PersistenceController::shared()};
        fillFromStore(vm, postId);
        QList<LinkLite> linkList;
        for (int i = 0; i < links; ++i)
            linkList << makeLink(QStringLiteral("l%1").arg(i), "https://a.example", "");
        QList<FileUiTemp> fileList;
        for (int i = 0; i < files; ++i)
            fileList << makeFile(QStringLiteral("f%1").arg(i), "n.txt");
        vm.setEditLinks(linkList);
        vm.setEditFiles(fileList); // drops the stored attachment
        const Outcome result = vm.saveAndSyncNote(false);
        QCOMPARE(int(result), outcome);
        if (result == Outcome::saved) {
            QCOMPARE(getNotesLinksFromUi(PersistenceController::shared(), postId).size(), links);
            // A committed save deletes the dropped attachment's staged copy.
            QVERIFY(!QFile::exists(kept));
            return;
        }
        // A refused save leaves everything as it was: no marker, no sync, the attachment row and
        // its copy kept, edit mode on, and one report.
        QCOMPARE(markerCount(), 0);
        QVERIFY(syncs.tags().isEmpty());
        QCOMPARE(getNotesFilesFromUi(PersistenceController::shared(), postId).size(), 1);
        QVERIFY(QFile::exists(kept)); // the refused save deleted nothing
        QVERIFY(vm.isEditModeOn());
        // The report text names whichever limit was passed.
        const QString limitText = links > 100 ? QStringLiteral("Maximum amount of links is 100 (now is 101). ")
                                              : QStringLiteral("Maximum amount of files is 100 (now is 101). ");
        QCOMPARE(reports.containing(limitText).size(), 1);
    }

    void storedAttachmentsKeepTheirCurrentValues()
    {
        const QString postId = testId("note");
        storeNote(postId, QStringLiteral("T"), {}, {}, {makeFile("f1", "a.png", postId, "/tmp/a")});
        ViewModelNoteEdit vm{PersistenceController::shared()};
        fillFromStore(vm, postId);
        // The sync uploads the attachment while the editor is open.
        Files row = allRows<Files>().first();
        row.storageId = QStringLiteral("s3");
        row.fileTmpPath.clear();
        PersistenceController::shared().viewContext().update(row);
        PersistenceController::shared().saveContextUi();

        SyncRecorder syncs;
        vm.userEditTitle(QStringLiteral("T2"));
        QCOMPARE(vm.saveAndSyncNote(false), Outcome::saved);
        const Files saved = allRows<Files>().first();
        // The save writes the attachment's current storageId and empty path, not the values from
        // fill.
        QCOMPARE(saved.storageId, QStringLiteral("s3"));
        QCOMPARE(saved.fileTmpPath, QString());
    }

    void noteDeletedMeanwhileIsNotWritten()
    {
        const QString postId = testId("gone");
        storeNote(postId, QStringLiteral("T"), {}, {makeLink("l1", "https://a.example", "")});
        ViewModelNoteEdit vm{PersistenceController::shared()};
        fillFromStore(vm, postId);
        // The note and its links are removed after fill, while the edit is open.
        deleteAllRows<Notes>();
        deleteAllRows<Links>();

        SyncRecorder syncs;
        Reports reports;
        vm.userEditTitle(QStringLiteral("T2"));
        QVERIFY(vm.hasChanges());
        // The save reports noteMissing and recreates neither the note nor its links, and the edit
        // stays open.
        QCOMPARE(vm.saveAndSyncNote(false), Outcome::noteMissing);
        QVERIFY(allRows<Links>().isEmpty());
        QCOMPARE(markerCount(), 0);
        QVERIFY(syncs.tags().isEmpty());
        // One report naming the missing note.
        QCOMPARE(reports.containing(postId).size(), 1);
        QVERIFY(vm.isEditModeOn());
    }

    void removingAnAttachment()
    {
        const QString postId = testId("note");
        const QString storedCopy = stagedCopy("old", "old.txt");
        storeNote(postId, QStringLiteral("T"), {}, {}, {makeFile("old", "old.txt", postId, storedCopy)});
        ViewModelNoteEdit vm{PersistenceController::shared()};
        fillFromStore(vm, postId);
        const QString newCopy = stagedCopy("new", "new.txt");
        vm.setEditFiles(QList<FileUiTemp>{makeFile("new", "new.txt", postId, newCopy)} + vm.editFiles());

        // An unknown id is ignored and both attachments remain.
        vm.removeEditFile(testId("unknown"));
        QCOMPARE(vm.editFiles().size(), 2);
        vm.removeEditFile(testId("new"));
        // A copy staged in this edit has no stored row, so it is deleted at once.
        QVERIFY(!QFile::exists(newCopy)); // added in this edit: goes at once
        vm.removeEditFile(testId("old"));
        // The stored copy stays until the save commits, because the stored row still refers to it.
        QVERIFY(QFile::exists(storedCopy)); // the stored row still refers to it
        QVERIFY(vm.editFiles().isEmpty());
        SyncRecorder syncs;
        QCOMPARE(vm.saveAndSyncNote(false), Outcome::saved);
        QVERIFY(!QFile::exists(storedCopy));
    }

    void droppedCopyGoesOnlyAfterTheCommit()
    {
        const QString postId = testId("note");
        const QString storedCopy = stagedCopy("old", "old.txt");
        storeNote(postId, QStringLiteral("T"), {}, {}, {makeFile("old", "old.txt", postId, storedCopy)});
        ViewModelNoteEdit vm{PersistenceController::shared()};
        fillFromStore(vm, postId);
        vm.removeEditFile(testId("old"));
        // The store refuses to drop the row: the note still lists the file,
        // so its copy must stay.
        QVERIFY(rawSql(QStringLiteral("CREATE TRIGGER keep_files BEFORE DELETE ON Files BEGIN "
                                      "SELECT RAISE(ABORT, 'files are kept'); END")));
        SyncRecorder syncs;
        Reports reports; // the refused commit is reported
        // The outcome is not compared; what matters is that a failed commit leaves the copy in
        // place.
        vm.saveAndSyncNote(true);
        // The trigger is dropped before the checks, so a failing check cannot leave it for later
        // slots.
        QVERIFY(rawSql(QStringLiteral("DROP TRIGGER keep_files")));
        QCOMPARE(getNotesFilesFromUi(PersistenceController::shared(), postId).size(), 1);
        QVERIFY(QFile::exists(storedCopy));
    }

    void discardedEditRemovesItsCopies()
    {
        const QString postId = testId("note");
        const QString storedCopy = stagedCopy("old", "old.txt");
        storeNote(postId, QStringLiteral("T"), {}, {}, {makeFile("old", "old.txt", postId, storedCopy)});
        ViewModelNoteEdit vm{PersistenceController::shared()};
        fillFromStore(vm, postId);
        const QString newCopy = stagedCopy("new", "new.txt");
        // Stages one new copy; discardEdit must delete it, while the stored note's copy stays.
        vm.addStagedFiles({makeFile("new", "new.txt", postId, newCopy)});
        vm.discardEdit();
        QVERIFY(!vm.isEditModeOn());
        QVERIFY(!QFile::exists(newCopy));   // nobody lists it
        QVERIFY(QFile::exists(storedCopy)); // the stored note does
    }

    void unlistedStagedCopiesAreSweptAtStart()
    {
        // Empties the temporary folder, so only this slot's three copies are there.
        clearDocumentsSubfolder(folderFilesTemp);
        const QString postId = testId("note");
        const QString listed = stagedCopy("old", "old.txt");
        const QString byName = stagedCopy("named", "Photo.JPG"); // a row without fileTmpPath, by its staged name
        const QString stray = stagedCopy("stray", "left.txt");
        storeNote(postId, QStringLiteral("T"), {}, {},
                  {makeFile("old", "old.txt", postId, listed), makeFile("named", "Photo.JPG", postId)});
        // Only the stray copy is removed, hence the count of 1; a copy is kept when a row lists
        // its path or, without a path, its staged name.
        QCOMPARE(sweepUnreferencedStagedCopies(PersistenceController::shared()), 1);
        QVERIFY(QFile::exists(listed));
        QVERIFY(QFile::exists(byName));
        QVERIFY(!QFile::exists(stray));
    }

    void datePattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        // The expected year is 2026 despite the week belonging to 2027, so YYYY prints the
        // calendar year, like yyyy.
        QTest::newRow("week-based year") << "dd.MM.YYYY"
                                         << "30.12.2026";
        QTest::newRow("calendar year") << "yyyy-MM-dd"
                                       << "2026-12-30";
        // A Y inside quotes stays literal text, while YY prints the two-digit year.
        QTest::newRow("quoted Y stays") << "'Y:'YY d"
                                        << "Y:26 30";
        QTest::newRow("month name") << "d MMMM y"
                                    << "30 December 2026";
    }
    void datePattern()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        // 30 December 2026 is in the first week of 2027.
        const QDateTime when(QDate(2026, 12, 30), QTime(12, 0));
        // The locale is fixed, so MMMM gives "December".
        QCOMPARE(formatEditDate(pattern, when, QLocale(QLocale::English, QLocale::UnitedStates)), text);
    }
};

TSY_TEST_MAIN(TestEditModel)
#include "tst_editmodel.moc"
