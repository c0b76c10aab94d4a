/*
 * Checks analytics reports of screen views and the rate prompt. eventsNamed filters
 * Analytics::shared().loggedEvents() by name, and the tests compare counts before and after an
 * action because that log is shared and grows across tests. ScreenFrame reports a screen_view
 * after each showing. maybeShowRateProposal decides from the store, filled by fillStore, and from
 * StorageUser's tsRateAsked, and RateDialog opens the review URL from the settings through the
 * desktop handlers.
 */
#include "AppTestSupport.h"
#include "TestEnv.h"
#include "app/Desktop.h"
#include "app/RateProposal.h"
#include "app/ScreenView.h"
#include "platform/Analytics.h"
#include "store/Entities.h"
#include "store/NoteFacts.h"
#include "store/PersistenceController.h"
#include "store/StorageUser.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

using namespace tsy;

namespace
{
QList<QJsonObject> eventsNamed(const QString &name)
{
    QList<QJsonObject> found;
    for (const QJsonObject &event : Analytics::shared().loggedEvents())
        if (event.value(QStringLiteral("event")).toString() == name)
            found << event;
    return found;
}

// Replaces the notes of the store with `count` active notes whose titles and
// comments hold `characters` characters in all (plus one note in the bin).
void fillStore(int count, int characters)
{
    StoreContext &context = PersistenceController::shared().viewContext();
    context.removeWhere<Notes>({});
    for (int i = 0; i < count; ++i) {
        Notes note;
        // The index is zero-padded to 10 digits, so i = 3 gives "abcdefghij_0000000003", as long
        // as the binned note's id.
        note.postId = QStringLiteral("abcdefghij_%1").arg(i, 10, 10, QLatin1Char('0'));
        note.idPostStatus = PostStatus::active;
        // Spreads the characters evenly, with one extra for the first characters % count notes:
        // 299 over 16 gives 18 each, and the first 11 get 19 (11×19 + 5×18 = 299). The title takes
        // half rounded down, e.g. 19 gives 9 't' and 10 'c'.
        const int share = characters / count + (i < characters % count ? 1 : 0);
        note.title = QString(share / 2, QLatin1Char('t'));
        note.comment = QString(share - share / 2, QLatin1Char('c'));
        QVERIFY(context.insert(note));
    }
    Notes binned;
    binned.postId = QStringLiteral("abcdefghij_binbinbin0");
    binned.idPostStatus = PostStatus::inBin;
    // 500 characters in the bin, yet the "299 characters" row expects no prompt, so binned notes
    // must not count toward the threshold.
    binned.title = QString(500, QLatin1Char('b'));
    QVERIFY(context.insert(binned));
    PersistenceController::shared().saveContextUi();
}
} // namespace

class TestScreenView : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        test::nameTestApplication("tst_screenview");
        // Nothing listens there: the rating notification fails at once and is queued.
        qputenv("TSY_SERVICE_URL", "https://127.0.0.1:9");
        // Turns on the debug category so the log line checked in the first test is written.
        QLoggingCategory::setFilterRules(QStringLiteral("app.tessary.main.debug=true"));
    }

    void screenViewIsReportedHalfASecondAfterShowing()
    {
        test::LogCapture log;
        const qsizetype before = eventsNamed(QStringLiteral("screen_view")).size();
        // On the heap so it can be deleted before its report is due.
        auto *screen = new ScreenFrame(QStringLiteral("SheetLinkEdit"), new QLabel(QStringLiteral("x")));
        QElapsedTimer clock;
        clock.start();
        screen->show();
        // Closed and gone long before the report is due: reported anyway.
        QTest::qWait(100);
        delete screen;
        // Polls every 5 ms, for at most 10 s, until a new screen_view appears.
        while (eventsNamed(QStringLiteral("screen_view")).size() == before && clock.elapsed() < 10000)
            QTest::qWait(5);
        // Reported, and not before its half second (a busy machine may be late).
        QCOMPARE(eventsNamed(QStringLiteral("screen_view")).size(), before + 1);
        // 490 leaves 10 ms of slack below the half second.
        QVERIFY2(clock.elapsed() >= 490, QByteArray::number(clock.elapsed()));
        const QJsonObject event = eventsNamed(QStringLiteral("screen_view")).last();
        const QJsonObject parameters = event.value(QStringLiteral("parameters")).toObject();
        QCOMPARE(parameters.value(QStringLiteral("screen_name")).toString(), QStringLiteral("SheetLinkEdit"));
        QCOMPARE(parameters.value(QStringLiteral("screen_class")).toString(), QStringLiteral("SheetLinkEdit"));
        // Exactly the two parameters and nothing more.
        QCOMPARE(parameters.size(), 2);
        QVERIFY(log.contains(QStringLiteral("Аналитика. Экран: SheetLinkEdit")));
    }

    void eachShowingIsOneScreenView()
    {
        const qsizetype before = eventsNamed(QStringLiteral("screen_view")).size();
        ScreenFrame sheet(QStringLiteral("SheetNoteLinksMac"), new QLabel(QStringLiteral("links")));
        // Each showing lasts 20 ms, far less than the delay, yet each must be reported once; the
        // 600 ms wait after that shows no extra report comes late.
        for (int i = 0; i < 3; ++i) {
            sheet.show();
            QTest::qWait(20);
            sheet.hide();
        }
        QTRY_COMPARE_WITH_TIMEOUT(eventsNamed(QStringLiteral("screen_view")).size(), before + 3, 3000);
        QTest::qWait(600);
        QCOMPARE(eventsNamed(QStringLiteral("screen_view")).size(), before + 3);
    }

    void ratePrompt_data()
    {
        QTest::addColumn<int>("notes");
        QTest::addColumn<int>("characters");
        QTest::addColumn<qint64>("tsRateAsked");
        QTest::addColumn<bool>("asks");
        // 15 notes never prompt, whatever the text; 16 notes need at least 300 characters; a
        // non-zero tsRateAsked prevents the prompt.
        QTest::newRow("15 notes, much text") << 15 << 5000 << qint64(0) << false;
        QTest::newRow("16 notes, 299 characters") << 16 << 299 << qint64(0) << false;
        QTest::newRow("16 notes, 300 characters") << 16 << 300 << qint64(0) << true;
        QTest::newRow("already asked") << 40 << 5000 << qint64(1700000000000) << false;
    }
    void ratePrompt()
    {
        QFETCH(int, notes);
        QFETCH(int, characters);
        QFETCH(qint64, tsRateAsked);
        QFETCH(bool, asks);
        fillStore(notes, characters);
        StorageUser().setTsRateAsked(tsRateAsked);
        const qsizetype proposals = eventsNamed(QStringLiteral("rate_proposal")).size();
        int shown = 0;
        // The callback counts showings instead of opening a dialog.
        maybeShowRateProposal(PersistenceController::shared(), Analytics::shared(), [&] { ++shown; });
        QCOMPARE(shown, asks ? 1 : 0);
        QCOMPARE(eventsNamed(QStringLiteral("rate_proposal")).size(), proposals + (asks ? 1 : 0));
        if (asks) {
            const qint64 stored = StorageUser().tsRateAsked();
            // tsRateAsked holds milliseconds since the epoch and must be within 10 s of now.
            QVERIFY(std::abs(QDateTime::currentMSecsSinceEpoch() - stored) < 10000);
            QVERIFY(eventsNamed(QStringLiteral("rate_proposal"))
                        .last()
                        .value(QStringLiteral("parameters"))
                        .toObject()
                        .isEmpty());
            // Never again, even when the report to the service failed.
            maybeShowRateProposal(PersistenceController::shared(), Analytics::shared(), [&] { ++shown; });
            QCOMPARE(shown, 1);
            QCOMPARE(StorageUser().tsRateAsked(), stored);
        } else {
            QCOMPARE(StorageUser().tsRateAsked(), tsRateAsked);
        }
    }

    void rateDialogOpensOnlyAWebReviewPage()
    {
        QStringList opened;
        // The first handler records opened URLs instead of opening them; the last line restores
        // the default handlers.
        setDesktopHandlers({[&](const QUrl &url) { opened << url.toString(); }, {}});
        RateDialog dialog;
        QStringList texts;
        for (QPushButton *button : dialog.findChildren<QPushButton *>())
            texts << button->text();
        QVERIFY(texts.contains(QStringLiteral("Rate Tessary")));
        QVERIFY(texts.contains(QStringLiteral("Not Now")));

        // Neither a file URL nor an empty setting reaches the handler; only the https URL below is
        // opened.
        writeSetting(keyReviewPageUrl, QStringLiteral("file:///etc/hosts"));
        dialog.accept();
        writeSetting(keyReviewPageUrl, QString());
        dialog.accept();
        QVERIFY(opened.isEmpty());
        writeSetting(keyReviewPageUrl, QStringLiteral("https://example.com/review"));
        dialog.accept();
        QCOMPARE(opened, QStringList{QStringLiteral("https://example.com/review")});
        setDesktopHandlers({});
    }
};

TSY_TEST_MAIN(TestScreenView)
#include "tst_screenview.moc"
