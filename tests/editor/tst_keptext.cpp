// Text kept as typed: a note holding no-break spaces, line and paragraph
// separators, tabs and "\r\n" is opened in the editors, one character is
// typed and the note saved; every other character reaches the store and the
// loopback service unchanged. A note over the editor's limits keeps whole
// every text the user did not change.

#include "EditorTestSupport.h"
#include "SheetTestSupport.h"
#include "editor/EditorRecords.h"
#include "editor/PrivateCommentSheet.h"
#include "editor/UserCharacters.h"
#include "store/NoteFacts.h"
#include "store/StoreChanges.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QSignalSpy>

using namespace tsy;
using namespace tsy::editortest;

class TestKeptText : public QObject
{
    Q_OBJECT

    SignedInService m_service;

    QString noteId(const char *name) const
    {
        return m_service.userId + QLatin1Char('_') + QString::fromLatin1(name).leftJustified(10, u'x');
    }

    // Waits until the service's copy of the note has `field` equal to `value`.
    bool serviceHas(const QString &postId, const QString &field, const QString &value)
    {
        return testservice::TestService::waitUntil(
            [&] {
                const auto stored = m_service.service.model().note(postId);
                return stored && stored->record.value(field).toString() == value;
            },
            20000);
    }

    // Stores a note whose text holds over 1 MB; returns the text.
    static QString storeLongNote(const QString &postId, const QString &title)
    {
        QString text;
        while (text.size() < 1100000)
            text += QStringLiteral("Wind over the dunes. ");
        storeNote(postId, title, text);
        return text;
    }

    // Once the question "Note Too Long to Edit" comes over the host's
    // window: "Edit Shortened", and the sheet it opens, once active.
    static bool agreeToEditShortened(SheetHost &host, QPointer<NoteEditSheet> &sheet)
    {
        QPointer<QMessageBox> question;
        if (!QTest::qWaitFor(
                [&] { return (question = host.window.findChild<QMessageBox *>(QStringLiteral("tooLongToEdit"))); },
                20000))
            return false;
        for (QAbstractButton *button : question->buttons())
            if (button->text() == QStringLiteral("Edit Shortened"))
                QTest::mouseClick(button, Qt::LeftButton);
        return QTest::qWaitFor([&] { return (sheet = host.window.findChild<NoteEditSheet *>()) && sheet->isVisible(); },
                               20000) &&
               waitUntilActive(sheet);
    }

  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tst_keptext"));
        QVERIFY(m_service.start());
        StorageUser().setUid(m_service.userId);
        startSyncEngine();
    }
    void cleanupTestCase() { QVERIFY(drainWorkQueues()); }

    void typedCharacterChangesNothingElse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        const QString nbsp = QStringLiteral("100\u00A0km and 5\u00A0°C");
        const QString separators = QStringLiteral("line\u2028break\u2029paragraph");
        const QString tabs = QStringLiteral("a\tb\t\tc\n\td");
        const QString mixed = QStringLiteral("Windows\r\nlines\rold Mac\n\u00A0\u2028\u2029\t end");
        for (const QString &field : {QStringLiteral("comment"), QStringLiteral("title"), QStringLiteral("private")}) {
            QTest::addRow("no-break spaces, %s", qPrintable(field)) << nbsp << field;
            QTest::addRow("line and paragraph separators, %s", qPrintable(field)) << separators << field;
            QTest::addRow("tabs, %s", qPrintable(field)) << tabs << field;
            QTest::addRow("all of them and \\r\\n, %s", qPrintable(field)) << mixed << field;
        }
    }
    void typedCharacterChangesNothingElse()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        clearStore();
        const QString postId = noteId(QTest::currentDataTag());
        const bool isTitle = field == QStringLiteral("title");
        const bool isPrivate = field == QStringLiteral("private");
        storeNote(postId, isTitle ? text : QStringLiteral("T"), isTitle || isPrivate ? QStringLiteral("C") : text);
        if (isPrivate) {
            savePrivateCommentFromUi(PersistenceController::shared(), postId, text);
            deleteAllRows<SyncUpdated>();
        }
        const Notes before = *getNoteDataFromUi(PersistenceController::shared(), postId);

        SheetHost host;
        QPointer<QDialog> sheet;
        ExactTextEdit *editor = nullptr;
        if (isPrivate) {
            auto *comment = static_cast<PrivateCommentSheet *>(openPrivateCommentSheet(postId, host.env, &host.window));
            editor = comment->editor();
            sheet = comment;
        } else {
            auto *edit = host.open(NoteEditValues{postId, QString(), 1, before.title, before.comment, {}, {}});
            editor = isTitle ? edit->titleEditor() : edit->textEditor();
            sheet = edit;
        }
        QVERIFY(waitUntilActive(sheet));
        editor->setFocus();
        // One character typed in the middle of the text, after its first word.
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(4);
        editor->setTextCursor(cursor);
        QTest::keyClick(editor, Qt::Key_X);
        QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(sheet.isNull());

        const QString expected = text.left(4) + QLatin1Char('x') + text.mid(4);
        const Notes after = *getNoteDataFromUi(PersistenceController::shared(), postId);
        const QString stored = isPrivate ? after.privateComment : isTitle ? after.title : after.comment;
        QCOMPARE(stored.toUtf8(), expected.toUtf8());
        const QString wireField = isPrivate ? QStringLiteral("private_comment") : field;
        QVERIFY2(serviceHas(postId, wireField, expected), "the service's copy differs");
        QVERIFY(drainWorkQueues());
    }

    // A note from the service whose title and/or text hold more than the
    // editor takes, opened with "Edit Shortened": a text the user did not
    // change stays whole in the store and on the service; a changed one is
    // stored as the user left it; a note with no change saves nothing, and
    // Escape leaves it without asking. A note holding over 1 MB of texts
    // (with a link) is read off the main thread: the question comes once it
    // is read, once however often the editor is asked for meanwhile, and
    // the sheet starts from the stored link.
    void shortenedNoteKeepsWhatTheUserDidNotChange_data()
    {
        QTest::addColumn<bool>("longTitle");
        QTest::addColumn<bool>("longText");
        QTest::addColumn<QString>("typedIn"); // "", "title", "text" or "both"
        QTest::addColumn<QString>("leave");   // "save" (Ctrl+S) or "escape"
        QTest::addColumn<bool>("overOneMegabyte");
        QTest::newRow("long title, nothing typed, saved") << true << false << QString() << "save" << false;
        QTest::newRow("long title, nothing typed, Escape") << true << false << QString() << "escape" << false;
        QTest::newRow("long text, nothing typed, saved") << false << true << QString() << "save" << false;
        QTest::newRow("long text, nothing typed, Escape") << false << true << QString() << "escape" << false;
        QTest::newRow("both long, nothing typed, saved") << true << true << QString() << "save" << false;
        QTest::newRow("long text, short title changed") << false << true << "title"
                                                        << "save" << false;
        QTest::newRow("both long, title changed") << true << true << "title"
                                                  << "save" << false;
        QTest::newRow("both long, text changed") << true << true << "text"
                                                 << "save" << false;
        QTest::newRow("both long, both changed") << true << true << "both"
                                                 << "save" << false;
        QTest::newRow("long title, text changed") << true << false << "text"
                                                  << "save" << false;
        QTest::newRow("text over 1 MB, nothing typed, saved") << true << true << QString() << "save" << true;
        QTest::newRow("text over 1 MB, nothing typed, Escape") << false << true << QString() << "escape" << true;
        QTest::newRow("text over 1 MB, title changed") << false << true << "title"
                                                       << "save" << true;
        QTest::newRow("text over 1 MB, text changed") << true << true << "text"
                                                      << "save" << true;
    }
    void shortenedNoteKeepsWhatTheUserDidNotChange()
    {
        QFETCH(bool, longTitle);
        QFETCH(bool, longText);
        QFETCH(QString, typedIn);
        QFETCH(QString, leave);
        QFETCH(bool, overOneMegabyte);
        clearStore();
        const QString postId = newId(m_service.userId);
        const auto repeated = [](const QString &piece, int units) {
            QString text;
            while (text.size() < units)
                text += piece;
            return text;
        };
        // Accents, an emoji and "\r\n": bytes that a cut and a re-encoding
        // would show.
        const QString title = longTitle ? repeated(QStringLiteral("Tïtle 🙂 "), 300) : QStringLiteral("Short title");
        const QString text =
            longText ? repeated(QStringLiteral("Lorem ü\r\nipsum 🙂 "), overOneMegabyte ? 1000000 : 40000)
                     : QStringLiteral("Short");
        const qint64 now = nowMs();
        QList<LinkLite> links;
        if (overOneMegabyte)
            links << LinkLite{newId(m_service.userId), QStringLiteral("https://example.com/page"), postId,
                              QStringLiteral("A link"), now};
        saveNoteDataFromUi(PersistenceController::shared(), NoteDraft{.postId = postId,
                                                                      .title = title,
                                                                      .comment = text,
                                                                      .idParent = QString(),
                                                                      .idPostStatus = PostStatus::active,
                                                                      .isOnWorkroomFirstLevel = 1,
                                                                      .tsCreated = now,
                                                                      .tsSaved = now,
                                                                      .links = links,
                                                                      .files = {}});
        QCOMPARE(syncNow(), 0);
        QVERIFY(serviceHas(postId, QStringLiteral("title"), title));
        QVERIFY(serviceHas(postId, QStringLiteral("comment"), text));
        QCOMPARE(markerCount(), 0);

        SheetHost host;
        NoteEditValues values;
        values.postId = postId;
        values.isOnWorkroomFirstLevel = 1;
        auto *question = qobject_cast<QMessageBox *>(openNoteEditSheet(values, host.env, &host.window));
        if (overOneMegabyte) {
            QVERIFY(!question);
            // Asked again while the note is read (a key pressed twice).
            QVERIFY(!openNoteEditSheet(values, host.env, &host.window));
        } else {
            QVERIFY(question);
            QCOMPARE(question->objectName(), QStringLiteral("tooLongToEdit"));
        }
        QPointer<NoteEditSheet> sheet;
        QVERIFY(agreeToEditShortened(host, sheet));
        QCOMPARE(sheet->model()->editTitle(), longTitle ? cutToUserCharacters(title, noteTitleLimit) : title);
        QCOMPARE(sheet->model()->editComment(), longText ? cutToUserCharacters(text, noteCommentLimit) : text);
        QCOMPARE(sheet->model()->editLinks().size(), links.size());
        QCOMPARE(host.window.findChildren<QMessageBox *>(QStringLiteral("tooLongToEdit")).size(), 0);

        // A character typed at the start of a field: it changes the field,
        // which is cut to its limit again.
        QString expectedTitle = title;
        QString expectedText = text;
        const auto typeAtStart = [](ExactTextEdit *editor, qsizetype limit, const QString &before) {
            editor->setFocus();
            QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
            QTest::keyClick(editor, Qt::Key_X);
            return cutToUserCharacters(QLatin1Char('x') + cutToUserCharacters(before, limit), limit);
        };
        if (typedIn == QLatin1String("title") || typedIn == QLatin1String("both"))
            expectedTitle = typeAtStart(sheet->titleEditor(), noteTitleLimit, title);
        if (typedIn == QLatin1String("text") || typedIn == QLatin1String("both"))
            expectedText = typeAtStart(sheet->textEditor(), noteCommentLimit, text);

        if (leave == QLatin1String("save"))
            QTest::keyClick(sheet->textEditor(), Qt::Key_S, Qt::ControlModifier);
        else
            QTest::keyClick(sheet->textEditor(), Qt::Key_Escape);
        // Closed without a question: nothing was changed, or it was saved.
        QTRY_VERIFY(sheet.isNull());
        QVERIFY(!host.window.findChild<QMessageBox *>(QStringLiteral("exitWithoutSave")));

        if (typedIn.isEmpty()) {
            QVERIFY(drainWorkQueues());
            QCOMPARE(markerCount(), 0); // nothing to send
        } else {
            QVERIFY2(serviceHas(postId, QStringLiteral("title"), expectedTitle), "the service's title differs");
            QVERIFY2(serviceHas(postId, QStringLiteral("comment"), expectedText), "the service's text differs");
        }
        const Notes stored = *getNoteDataFromUi(PersistenceController::shared(), postId);
        QCOMPARE(stored.title.toUtf8(), expectedTitle.toUtf8());
        QCOMPARE(stored.comment.toUtf8(), expectedText.toUtf8());
        const auto onService = m_service.service.model().note(postId);
        QVERIFY(onService);
        QCOMPARE(onService->record.value("title").toString().toUtf8(), expectedTitle.toUtf8());
        QCOMPARE(onService->record.value("comment").toString().toUtf8(), expectedText.toUtf8());
        QVERIFY(drainWorkQueues());
    }

    // The question a note over 1 MB brings, once it is read, is met by the
    // keyboard alone: it takes the focus, says what it asks through its
    // accessibility interface, Return (its default, Cancel) and Escape leave
    // the note as it is, and Tab then Space on "Edit Shortened" open the
    // sheet with the focus in the title, which Escape closes unchanged.
    void longNoteQuestionByKeyboard()
    {
        clearStore();
        const QString postId = newId(m_service.userId);
        const QString text = storeLongNote(postId, QStringLiteral("Field recordings"));
        SheetHost host;
        NoteEditValues values;
        values.postId = postId;
        const auto question = [&host, &values]() -> QMessageBox * {
            if (openNoteEditSheet(values, host.env, &host.window))
                return nullptr; // (asked at once: not this note's way)
            // (the one shown: an answered one may not be deleted yet)
            QMessageBox *box = nullptr;
            const auto shown = [&] {
                for (QMessageBox *each : host.window.findChildren<QMessageBox *>(QStringLiteral("tooLongToEdit")))
                    if (each->isVisible())
                        box = each;
                return box != nullptr;
            };
            if (!QTest::qWaitFor(shown, 20000) || !waitUntilActive(box))
                return nullptr;
            return box;
        };
        const auto storedText = [&postId] {
            return PersistenceController::shared()
                .viewContext()
                .fetchFirst<Notes>(Predicate::equals("postId", postId))
                .value()
                ->comment;
        };

        // The edit starts from the window the user works in.
        QVERIFY(waitUntilActive(&host.window));
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            QPointer<QMessageBox> box = question();
            QVERIFY(box);
            auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
            QVERIFY(focused && box->isAncestorOf(focused));
            QCOMPARE(focused->text(), QStringLiteral("Cancel"));
            // Every name its accessibility tree gives, at any depth.
            QStringList read;
            const std::function<void(QAccessibleInterface *)> readAll = [&](QAccessibleInterface *node) {
                read << node->text(QAccessible::Name);
                for (int i = 0; i < node->childCount(); ++i)
                    readAll(node->child(i));
            };
            QAccessibleInterface *window = QAccessible::queryAccessibleInterface(box);
            QVERIFY(window);
            readAll(window);
            const QString said = read.join(QLatin1Char('\n'));
            QVERIFY2(said.contains(QStringLiteral("Note Too Long to Edit")) && said.contains(QStringLiteral("33000")) &&
                         said.contains(QStringLiteral("Edit Shortened")),
                     qPrintable(said));
            QTest::keyClick(focused, key);
            QTRY_VERIFY(!box || !box->isVisible());
            QVERIFY(!host.window.findChild<NoteEditSheet *>());
        }

        QPointer<QMessageBox> box = question();
        QVERIFY(box);
        for (int i = 0; i < 4; ++i) {
            auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
            if (focused && focused->text() == QStringLiteral("Edit Shortened"))
                break;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        auto *edit = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        QVERIFY(edit && edit->text() == QStringLiteral("Edit Shortened"));
        QTest::keyClick(edit, Qt::Key_Space);
        QPointer<NoteEditSheet> sheet;
        QVERIFY(QTest::qWaitFor(
            [&] { return (sheet = host.window.findChild<NoteEditSheet *>()) && sheet->isVisible(); }, 20000));
        QVERIFY(waitUntilActive(sheet));
        QWidget *inTitle = QApplication::focusWidget();
        QVERIFY(inTitle);
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(inTitle);
        QVERIFY(field);
        QCOMPARE(field->text(QAccessible::Name), QStringLiteral("Title"));
        QCOMPARE(field->text(QAccessible::Value), QStringLiteral("Field recordings"));
        // Tab leaves the title for the text, which reads as the start of the
        // stored text; Ctrl+Tab leaves the text (a plain Tab is typed there).
        QTest::keyClick(inTitle, Qt::Key_Tab);
        QWidget *inText = QApplication::focusWidget();
        QVERIFY(inText && inText != inTitle && sheet->isAncestorOf(inText));
        QAccessibleInterface *textField = QAccessible::queryAccessibleInterface(inText);
        QVERIFY(textField);
        QCOMPARE(textField->text(QAccessible::Name), QStringLiteral("Text"));
        QVERIFY(text.startsWith(textField->text(QAccessible::Value).left(200)));
        QTest::keyClick(inText, Qt::Key_Tab, Qt::ControlModifier);
        QWidget *after = QApplication::focusWidget();
        QVERIFY(after && after != inText && sheet->isAncestorOf(after));
        // Escape from there: nothing typed, so no question, nothing stored,
        // and the keyboard is back in the window the edit came from.
        QTest::keyClick(after, Qt::Key_Escape);
        QTRY_VERIFY(!sheet || !sheet->isVisible());
        QVERIFY(!host.window.findChild<QMessageBox *>(QStringLiteral("exitWithoutSave")));
        QCOMPARE(storedText(), text);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // (the offscreen platform activates no window of its own accord; a
        // window manager gives the keyboard back to the one the edit came from)
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QTRY_COMPARE(QApplication::activeWindow(), &host.window);
        QVERIFY(drainWorkQueues());
    }

    // A note holding over 1 MB of texts, whose stored texts the edit read off
    // the main thread: a change the store makes to the note meanwhile (a
    // sync, another window) is seen by the comparison all the same, so
    // Escape asks before the edit is dropped.
    void storedChangeDuringLongEditIsSeen()
    {
        clearStore();
        const QString postId = newId(m_service.userId);
        storeLongNote(postId, QStringLiteral("Short title"));

        SheetHost host;
        NoteEditValues values;
        values.postId = postId;
        QVERIFY(!openNoteEditSheet(values, host.env, &host.window));
        QPointer<NoteEditSheet> sheet;
        QVERIFY(agreeToEditShortened(host, sheet));
        QVERIFY(!sheet->model()->hasChanges());

        // The title changes in the store, the long text stays; Escape once the
        // change is announced.
        QSignalSpy notices(&PersistenceController::shared().changes(), &StoreChanges::changed);
        const auto announced = [&notices, &postId] {
            for (const QList<QVariant> &notice : std::as_const(notices))
                if (notice.first().value<StoreChangeSet>().of(QStringLiteral("Notes")).touches(postId))
                    return true;
            return false;
        };
        saveNoteDataFromUi(PersistenceController::shared(), NoteDraft{.postId = postId,
                                                                      .title = QStringLiteral("Changed elsewhere"),
                                                                      .comment = QString(),
                                                                      .idParent = QString(),
                                                                      .links = {},
                                                                      .files = {},
                                                                      .keepStoredComment = true});
        QTRY_VERIFY(announced());

        QTest::keyClick(sheet->textEditor(), Qt::Key_Escape);
        QTRY_VERIFY(host.window.findChild<QMessageBox *>(QStringLiteral("exitWithoutSave")));
        QVERIFY(sheet);
        QVERIFY(drainWorkQueues());
    }
};

TSY_TEST_MAIN(TestKeptText)
#include "tst_keptext.moc"
