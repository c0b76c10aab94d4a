// A signed-in user's notes as they meet them: the empty storage, a note made
// with the Add button, listed, on the service and found by search.

#include "JourneyApp.h"
#include "app/Windows.h"
#include "editor/NoteEditSheet.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPointer>
#include <QTextEdit>
#include <QToolButton>

using namespace tsy;
using namespace tsy::journey;

class TestNoteJourney : public QObject
{
    Q_OBJECT

    JourneyService m_service;

    // The titles a list shows, in order.
    static QStringList titlesIn(QAbstractItemView *list)
    {
        QStringList titles;
        QAbstractItemModel *model = list->model();
        for (int row = 0; model && row < model->rowCount(); ++row)
            titles << model->index(row, 0).data(Qt::DisplayRole).toString();
        return titles;
    }

  private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_service.signInApp();
    }

    void fromTheEmptyStorageToASearch()
    {
        JourneyApp run(m_service);
        MainGroupWindow *storage = run.storageWindow();
        QVERIFY(storage);
        QVERIFY(run.settle());

        // The new account's storage is empty.
        auto *empty = storage->findChild<QWidget *>(QStringLiteral("storageEmpty"));
        QVERIFY(empty);
        QTRY_VERIFY(empty->isVisible());

        // The Add button opens the edit sheet; the note is saved with Ctrl+S.
        auto *add = storage->findChild<QToolButton *>(QStringLiteral("addButton"));
        QVERIFY(add && add->isVisible());
        QTest::mouseClick(add, Qt::LeftButton);
        QPointer<NoteEditSheet> sheet = waitForVisible<NoteEditSheet>(storage);
        QVERIFY(sheet);
        sheet->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), sheet.data());
        const QString title = QStringLiteral("Walking notes");
        QTest::keyClicks(sheet->titleEditor(), title);
        QTest::keyClick(sheet->titleEditor(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(sheet.isNull());

        // It is listed, and it reached the service.
        auto *list = storage->findChild<QAbstractItemView *>(QStringLiteral("storageList"));
        QVERIFY(list);
        QTRY_VERIFY(list->isVisible() && titlesIn(list).contains(title));
        QVERIFY(!empty->isVisible());
        QString postId;
        for (const Notes &note : allRows<Notes>())
            if (note.title == title)
                postId = note.postId;
        QVERIFY(testservice::TestService::waitUntil([&] { return m_service.service.model().note(postId).has_value(); },
                                                    20000));

        // Search finds it by a word of its title.
        storage->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(storage));
        auto *search = storage->findChild<QLineEdit *>(QStringLiteral("searchField"));
        QVERIFY(search && search->isVisible());
        QTest::mouseClick(search, Qt::LeftButton);
        QTest::keyClicks(search, QStringLiteral("walking"));
        auto *results = storage->findChild<QAbstractItemView *>(QStringLiteral("resultsList"));
        QVERIFY(results);
        QTRY_VERIFY(results->isVisible() && titlesIn(results).contains(title));

        QVERIFY(drainWorkQueues());
    }
};

TSY_TEST_MAIN(TestNoteJourney)
#include "tst_notejourney.moc"
