// A note the user just wrote with Ctrl+Shift+N becomes the current row of
// the storage list, with the keys on it: Delete then acts on it at once,
// in an empty storage (every new account) as in one holding notes.

#include "JourneyApp.h"
#include "JourneySteps.h"
#include "app/Windows.h"
#include "browser/NoteListView.h"
#include "browser/NoteRowsModel.h"
#include "editor/NoteEditSheet.h"
#include "store/NoteFacts.h"

#include <QAccessible>
#include <QPointer>

using namespace tsy;
using namespace tsy::journey;

class TestKeysOnWrittenNote : public QObject
{
    Q_OBJECT

    JourneyService m_service;

  private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    void theWrittenNoteTakesTheKeys_data()
    {
        QTest::addColumn<int>("storedBefore");
        QTest::newRow("an empty storage") << 0;
        QTest::newRow("a storage holding notes") << 2;
    }

    void theWrittenNoteTakesTheKeys()
    {
        QFETCH(int, storedBefore);
        clearStore();
        m_service.signInApp();
        for (int i = 0; i < storedBefore; ++i)
            createNote(newId(m_service.userId), QStringLiteral("Stored before %1").arg(i));
        JourneyApp run(m_service);
        MainGroupWindow *storage = run.storageWindow();
        QVERIFY(run.settle());
        storage->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(storage));

        for (const QString &title : {QStringLiteral("First thought"), QStringLiteral("Second thought")}) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : storage, Qt::Key_N,
                            Qt::ControlModifier | Qt::ShiftModifier);
            QPointer<NoteEditSheet> sheet = openedEditSheet(storage); // (a saved sheet deletes itself)
            QVERIFY(sheet);
            QTest::keyClicks(sheet->titleEditor(), title);
            QTest::keyClick(sheet->titleEditor(), Qt::Key_S, Qt::ControlModifier);
            QTRY_VERIFY(!sheet || !sheet->isVisible());
            std::optional<Notes> written;
            QTRY_VERIFY(written = noteTitled(title));

            NoteListView *list = nullptr;
            QTRY_VERIFY(list = listNamed(storage, QStringLiteral("storageList")));
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list));
            QTRY_COMPARE(list->currentIndex().data(NoteRowsModel::KeyRole).toString(), written->postId);
            // A reader hears the row the keys are on: the note just written.
            QAccessibleInterface *row = QAccessible::queryAccessibleInterface(list)->focusChild();
            QVERIFY(row);
            QVERIFY2(row->text(QAccessible::Name).contains(title), qPrintable(row->text(QAccessible::Name)));
        }
        shootBoth(storage, QStringLiteral("storage-written-note-current"));

        // The keys act on it: Delete sends the note just written to the bin.
        const std::optional<Notes> second = noteTitled(QStringLiteral("Second thought"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QTRY_COMPARE(noteTitled(QStringLiteral("Second thought"))->idPostStatus, PostStatus::inBin);
        QVERIFY(drainWorkQueues());
    }
};

TSY_TEST_MAIN(TestKeysOnWrittenNote)
#include "tst_keysonwrittennote.moc"
