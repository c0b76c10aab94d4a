// Deleting a note opened inside the storage window, some levels deep: the
// window steps back once, to the note's parent, with the bin's toast.

#include "JourneyApp.h"
#include "TestEnv.h"
#include "app/NavigationStack.h"
#include "app/Router.h"
#include "app/ViewModelWindowAlertToast.h"
#include "app/Windows.h"
#include "store/NoteFacts.h"
#include "store/PersistenceController.h"
#include "store/Predicate.h"
#include "viewer/NoteViewerScreen.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

using namespace tsy;
using namespace tsy::journey;

namespace
{
NoteViewerScreen *topViewer(MainGroupWindow *window)
{
    return qobject_cast<NoteViewerScreen *>(window->rootView()->navigationStack()->topScreen());
}

// Keeps an object alive past its deleteLater(), as a nested event loop or a
// busy one does, until the test lets it go.
class HoldDeletion : public QObject
{
  public:
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::DeferredDelete; }
};

std::optional<Notes> stored(const QString &postId)
{
    const auto rows = PersistenceController::shared().viewContext().fetch<Notes>(Predicate::equals("postId", postId));
    return rows && !rows.value().isEmpty() ? std::optional<Notes>(rows.value().first()) : std::nullopt;
}
} // namespace

class TestNoteDeletePopsOnce : public QObject
{
    Q_OBJECT

    JourneyService m_service;

    // A first-level note, its child and that child's child, on the service.
    QStringList putChain(const QString &tag)
    {
        QStringList chain;
        const QStringList titles = {QStringLiteral("Garden"), QStringLiteral("Vegetables"), QStringLiteral("Tomatoes")};
        for (int i = 0; i < titles.size(); ++i) {
            const QString postId = m_service.userId + QStringLiteral("_%1%2").arg(tag).arg(i, 3, 10, QLatin1Char('0'));
            QJsonObject record = noteRecord(postId, titles[i]);
            if (i > 0) {
                record[QStringLiteral("id_parent")] = chain.last();
                record[QStringLiteral("is_on_workroom_1st_lvl")] = 0;
            }
            if (!m_service.service.model().putNote(m_service.userId, record))
                return {};
            chain << postId;
        }
        return chain;
    }

  private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_service.signInApp();
    }

    void deletePopsOnceToTheParent_data()
    {
        QTest::addColumn<int>("depth");
        QTest::newRow("two levels deep") << 2;
        QTest::newRow("three levels deep") << 3;
    }
    void deletePopsOnceToTheParent()
    {
        QFETCH(int, depth);
        const QStringList chain = putChain(QStringLiteral("d%1chain").arg(depth));
        QCOMPARE(chain.size(), 3);
        JourneyApp run(m_service);
        MainGroupWindow *window = run.storageWindow();
        QVERIFY(window);
        QVERIFY(run.settle());
        QTRY_VERIFY(stored(chain.at(depth - 1)).has_value());
        NavigationStack *stack = window->rootView()->navigationStack();
        Router *router = window->rootView()->router();

        // The first-level note opened in the window, then each child by Ctrl+1.
        router->pushNoteViewer(chain.first());
        for (int level = 1; level < depth; ++level) {
            QTRY_VERIFY(topViewer(window) && topViewer(window)->postId() == chain.at(level - 1));
            topViewer(window)->setFocus();
            QTest::keyClick(topViewer(window), Qt::Key_1, Qt::ControlModifier);
        }
        QTRY_VERIFY(topViewer(window) && topViewer(window)->postId() == chain.at(depth - 1));
        QCOMPARE(stack->depth(), depth);

        QPointer<NoteViewerScreen> doomed = topViewer(window);
        HoldDeletion hold;
        doomed->installEventFilter(&hold);
        QSignalSpy raised(window->rootView()->toasts(), &ViewModelWindowAlertToast::raised);
        doomed->setFocus();
        QTest::keyClick(doomed, Qt::Key_Backspace, Qt::ControlModifier);
        QMessageBox *ask = doomed->deleteConfirmation();
        QVERIFY(ask);
        for (QAbstractButton *button : ask->buttons())
            if (button->text() == QStringLiteral("Confirm"))
                button->click();

        QTRY_COMPARE(stored(chain.at(depth - 1))->idPostStatus, PostStatus::inBin);
        QTRY_COMPARE(stack->depth(), depth - 1);
        // The popped viewer lives on (here: held) while the store's notices of
        // the deletion and of its sync arrive: the window stays on the parent.
        QVERIFY(doomed);
        QTest::qWait(500);
        QVERIFY(run.settle());
        QVERIFY(doomed);
        QCOMPARE(stack->depth(), depth - 1);
        QCOMPARE(router->path().size(), depth - 1);
        NoteViewerScreen *parent = topViewer(window);
        QVERIFY(parent);
        QCOMPARE(parent->postId(), chain.at(depth - 2));
        QVERIFY(parent->isVisible());
        QCOMPARE(raised.size(), 1);
        const auto toast = raised.at(0).at(0).value<WindowToast>();
        QVERIFY(toast.kind == WindowToast::Kind::noteMovedToBin);
        doomed->removeEventFilter(&hold);
        delete doomed.data();
    }
};

TSY_TEST_MAIN(TestNoteDeletePopsOnce)
#include "tst_notedeletepopsonce.moc"
