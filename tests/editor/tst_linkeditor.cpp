// The link editor: its checks, how it changes the presenter's list, and
// undo per field, driven by keys.

#include "SheetTestSupport.h"
#include "editor/LinkEditSheet.h"
#include "editor/validators/LinkValidation.h"

#include <QPointer>
#include <QPushButton>

using namespace tsy;
using namespace tsy::editortest;
using Verdict = LinkCheck::Verdict;

// Drives the link editor sheet with real key and mouse events, and checks checkLink directly
// against a data table.
class TestLinkEditor : public QObject
{
    Q_OBJECT

    struct Opened {
        // Guarded pointer that turns null once the sheet is deleted, which is how the tests see
        // that Ctrl+S, Done or Escape closed it.
        QPointer<LinkEditSheet> sheet;
        // Shared so the save callback, which captures its own copy, writes to the slot the test
        // reads. An empty optional means the callback never ran, which tells a refused or
        // cancelled sheet from a save.
        std::shared_ptr<std::optional<QList<LinkLite>>> saved = std::make_shared<std::optional<QList<LinkLite>>>();
    };

    // Opens a sheet for the post "post" over the given list: an empty linkEditId adds a link, and
    // an id edits that link. Waits for the sheet to become active so key events reach it.
    Opened open(SheetHost &host, const QList<LinkLite> &links, const QString &linkEditId)
    {
        Opened opened;
        auto saved = opened.saved;
        opened.sheet = static_cast<LinkEditSheet *>(openLinkEditSheet(
            links, QStringLiteral("post"), linkEditId, [saved](const QList<LinkLite> &l) { *saved = l; },
            &host.vmGlobal, &host.window));
        opened.sheet->activateWindow();
        // QVERIFY returns from the enclosing function on failure, and that function must return
        // void, so it runs in a lambda. A failure is recorded and open still returns the sheet.
        [&] { QVERIFY(QTest::qWaitForWindowActive(opened.sheet)); }();
        return opened;
    }

  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tst_linkeditor"));
        StorageUser().setUid(testUid);
    }

    void checks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("normalised");
        // count is the length reported with a too-long verdict, and 0 in every other row.
        QTest::addColumn<int>("count");
        const QString longPath = QStringLiteral("a.example/") + QString(2048 - 17, QLatin1Char('p'));
        QTest::newRow("nothing") << ""
                                 << "" << int(Verdict::nothingEntered) << "" << 0;
        QTest::newRow("comment alone") << ""
                                       << "c" << int(Verdict::wrongFormat) << "" << 0;
        // In these four rows the refused text comes back as typed, with no scheme put in front.
        QTest::newRow("two characters") << "a."
                                        << "" << int(Verdict::wrongFormat) << "a." << 0;
        QTest::newRow("no dot") << "example"
                                << "" << int(Verdict::wrongFormat) << "example" << 0;
        QTest::newRow("leading dot") << ".example.com"
                                     << "" << int(Verdict::wrongFormat) << ".example.com" << 0;
        QTest::newRow("trailing dot") << "example.com."
                                      << "" << int(Verdict::wrongFormat) << "example.com." << 0;
        QTest::newRow("bare host") << "example.com"
                                   << "" << int(Verdict::accepted) << "http://example.com" << 0;
        QTest::newRow("https kept") << "https://a.example/x?y=1#z"
                                    << "" << int(Verdict::accepted) << "https://a.example/x?y=1#z" << 0;
        QTest::newRow("capital scheme") << "HTTP://a.example"
                                        << "" << int(Verdict::wrongFormat) << "http://HTTP://a.example" << 0;
        QTest::newRow("detector sees a part") << "a.example/x y"
                                              << "" << int(Verdict::wrongFormat) << "http://a.example/x y" << 0;
        QTest::newRow("2048 accepted") << longPath << "" << int(Verdict::accepted) << "http://" + longPath << 0;
        QTest::newRow("2049 refused") << longPath + "q"
                                      << "" << int(Verdict::linkTooLong) << "http://" + longPath + "q" << 2049;
        // A comment of 1000 characters passes; 1001 is refused with count 1001 while the link is
        // still normalised.
        QTest::newRow("comment 1000") << "a.example" << QString(1000, QLatin1Char('c')) << int(Verdict::accepted)
                                      << "http://a.example" << 0;
        QTest::newRow("comment 1001") << "a.example" << QString(1001, QLatin1Char('c')) << int(Verdict::commentTooLong)
                                      << "http://a.example" << 1001;
    }
    void checks()
    {
        QFETCH(QString, url);
        QFETCH(QString, comment);
        QFETCH(int, verdict);
        QFETCH(QString, normalised);
        QFETCH(int, count);
        const LinkCheck check = checkLink(url, comment);
        QCOMPARE(int(check.verdict), verdict);
        QCOMPARE(check.url, normalised);
        QCOMPARE(check.count, count);
    }

    // With an empty edit id, Ctrl+S adds a link built from both fields at the front of the list
    // and closes the sheet.
    void addingPutsTheLinkFirst()
    {
        SheetHost host;
        const QList<LinkLite> links = {makeLink("old1", "https://a.example", "A", "post", 200),
                                       makeLink("old2", "https://b.example", "B", "post", 100)};
        Opened opened = open(host, links, QString());
        QTest::keyClicks(opened.sheet->urlEditor(), QStringLiteral("new.example"));
        opened.sheet->commentEditor()->setFocus();
        QTest::keyClicks(opened.sheet->commentEditor(), QStringLiteral("mine"));
        QTest::keyClick(opened.sheet->commentEditor(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(opened.sheet.isNull());
        QVERIFY(opened.saved->has_value());
        const QList<LinkLite> saved = **opened.saved;
        QCOMPARE(saved.size(), 3);
        QCOMPARE(saved.first().linkUrl, QStringLiteral("http://new.example"));
        QCOMPARE(saved.first().title, QStringLiteral("mine"));
        QCOMPARE(saved.first().postId, QStringLiteral("post"));
        // The new id is the user id, an underscore and a generated part, 21 characters in all.
        QVERIFY(saved.first().linkId.startsWith(testUid + QLatin1Char('_')));
        QCOMPARE(saved.first().linkId.size(), 21);
        // The existing links follow unchanged and in their old order.
        QCOMPARE(saved.mid(1), links);
    }

    // Editing replaces the link where it stands: only its address changes, and its title, id and
    // position are kept.
    void editingKeepsThePlace()
    {
        SheetHost host;
        const QList<LinkLite> links = {makeLink("l1", "https://a.example", "A", "post", 200),
                                       makeLink("l2", "https://b.example", "B", "post", 100)};
        Opened opened = open(host, links, testId("l2"));
        QCOMPARE(opened.sheet->urlEditor()->toPlainText(), QStringLiteral("https://b.example"));
        opened.sheet->urlEditor()->selectAll();
        QTest::keyClicks(opened.sheet->urlEditor(), QStringLiteral("https://c.example"));
        QTest::mouseClick(opened.sheet->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(opened.sheet.isNull());
        QList<LinkLite> expected = links;
        expected[1].linkUrl = QStringLiteral("https://c.example");
        QCOMPARE(**opened.saved, expected);
    }

    // An address with no dot raises the linkAlert box; closing it leaves the sheet open and
    // unsaved, and Escape then closes the sheet without a save.
    void refusedInputKeepsTheFormOpen()
    {
        SheetHost host;
        Opened opened = open(host, {}, QString());
        QTest::keyClicks(opened.sheet->urlEditor(), QStringLiteral("nodot"));
        QTest::keyClick(opened.sheet->urlEditor(), Qt::Key_S, Qt::ControlModifier);
        QMessageBox *box = messageBox(opened.sheet, QStringLiteral("linkAlert"));
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Wrong Link Format"));
        QCOMPARE(box->buttons().first()->text(), QStringLiteral("Close"));
        box->reject();
        QVERIFY(opened.sheet->isVisible());
        QVERIFY(!opened.saved->has_value());
        QTest::keyClick(opened.sheet->urlEditor(), Qt::Key_Escape);
        QTRY_VERIFY(opened.sheet.isNull());
        QVERIFY(!opened.saved->has_value());
    }

    // Each field keeps its own undo history, so typing in the comment between steps does not enter
    // the address field's undo or redo.
    void undoPerField()
    {
        SheetHost host;
        Opened opened = open(host, {}, QString());
        QTextEdit *url = opened.sheet->urlEditor();
        QTest::keyClicks(url, QStringLiteral("abc"));
        opened.sheet->commentEditor()->setFocus();
        QTest::keyClicks(opened.sheet->commentEditor(), QStringLiteral("x"));
        url->setFocus();
        // Each typed character is its own undo step: two undos take "abc" to "a", and two
        // Ctrl+Shift+Z redos give "ab" and then "abc".
        QTest::keyClick(url, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(url, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(url->toPlainText(), QStringLiteral("a"));
        QTest::keyClick(url, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(url->toPlainText(), QStringLiteral("ab"));
        QTest::keyClick(url, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(url->toPlainText(), QStringLiteral("abc"));
        QCOMPARE(opened.sheet->commentEditor()->toPlainText(), QStringLiteral("x"));
    }

    // Shoots the sheet open on an existing link in both schemes. The second image must be darker
    // than the first at the pixel 5 in from the bottom-left corner.
    void looksRightInBothSchemes()
    {
        const QList<QImage> images = screenshotsInBothSchemes(
            [this](SheetHost &host) -> QWidget * {
                Opened opened = open(host, {makeLink("l1", "https://a.example", "Docs", "post")}, testId("l1"));
                return opened.sheet;
            },
            QStringLiteral("link-editor"));
        QVERIFY(images[1].pixelColor(5, images[1].height() - 5).lightness() <
                images[0].pixelColor(5, images[0].height() - 5).lightness());
    }
};

TSY_TEST_MAIN(TestLinkEditor)
#include "tst_linkeditor.moc"
