/*
 * Checks SheetPolicy, the sheet that shows the privacy policy or the terms text picked by a
 * ViewModelGlobalShowDocs doc type. Each test builds a fresh view model and sets its doc type
 * through showDocumentOfType. It then either builds the sheet directly or lets presentWhileShown
 * attach one to a window as the view model's show flag turns on and off. The checks cover the
 * title, the bundled text, sizing and scrolling, text colour across schemes, and the empty page
 * shown when the resource text cannot be read.
 */
#include "AppTestSupport.h"
#include "TestEnv.h"
#include "app/GlobalViewModels.h"
#include "app/SheetPolicy.h"
#include "app/Theme.h"
#include "store/AppInfo.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

using namespace tsy;

class TestPolicy : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() { test::nameTestApplication("tst_policy"); }

    // Only 0 gives the privacy policy; 1 and any other value, such as 7, give the terms. The terms
    // column picks which text function supplies the expected page.
    void titleAndTextFollowDocType_data()
    {
        QTest::addColumn<int>("docType");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("terms");
        QTest::newRow("privacy") << 0 << "Privacy Policy" << false;
        QTest::newRow("terms") << 1 << "Terms & Conditions" << true;
        QTest::newRow("any other value") << 7 << "Terms & Conditions" << true;
    }
    void titleAndTextFollowDocType()
    {
        QFETCH(int, docType);
        QFETCH(QString, title);
        QFETCH(bool, terms);
        ViewModelGlobalShowDocs docs;
        docs.showDocumentOfType(docType);
        // The sheet reads its document from docs when it is built, so showDocumentOfType must come
        // first; with a null parent it is a top-level widget owned by this scope.
        SheetPolicy sheet(&docs, nullptr);
        QCOMPARE(sheet.title(), title);
        QCOMPARE(sheet.windowTitle(), title);
        const QString expected = terms ? termsText() : privacyPolicyText();
        // Guards the expected text itself, so the comparison below cannot pass on two empty or
        // placeholder pages.
        QVERIFY(expected.size() > 200);
        QVERIFY(!expected.contains(QStringLiteral("lorem"), Qt::CaseInsensitive));
        QCOMPARE(sheet.text(), expected);
        QCOMPARE(sheet.minimumSize(), QSize(400, 400));
        QCOMPARE(sheet.size(), QSize(600, 700));
        // A long text wraps and scrolls vertically only.
        auto *scroll = sheet.findChild<QScrollArea *>();
        QVERIFY(scroll);
        QCOMPARE(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        auto *text = qobject_cast<QLabel *>(scroll->widget());
        QVERIFY(text && text->wordWrap());
    }

    // The text stays readable when the scheme changes while the sheet is open.
    void textColourFollowsTheScheme()
    {
        ViewModelGlobalShowDocs docs;
        // Starting in light means the first pass of the loop, to dark, is a real change the label
        // has to follow.
        setCurrentColorScheme(ColorScheme::light);
        SheetPolicy sheet(&docs, nullptr);
        auto *text = qobject_cast<QLabel *>(sheet.findChild<QScrollArea *>()->widget());
        for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            setCurrentColorScheme(scheme);
            QCOMPARE(text->palette().color(QPalette::WindowText), namedColor(QStringLiteral("txtColorMain"), scheme));
        }
    }

    void escapeAndCloseClearTheFlagOnly()
    {
        QWidget window;
        window.show();
        ViewModelGlobalShowDocs docs;
        // presentWhileShown ties a sheet's life to docs.showDocument(), so no sheet exists until
        // the flag turns on.
        SheetPolicy::presentWhileShown(&window, &docs);
        QVERIFY(!window.findChild<SheetPolicy *>());

        docs.showDocumentOfType(1);
        auto *sheet = window.findChild<SheetPolicy *>();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        // Escape clears showDocument but keeps docType at 1, and the sheet leaves the window
        // later, which is why QTRY_VERIFY is used.
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(!docs.showDocument());
        QCOMPARE(docs.docType(), 1);
        QTRY_VERIFY(!window.findChild<SheetPolicy *>());

        docs.showDocumentOfType(0);
        sheet = window.findChild<SheetPolicy *>();
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("Privacy Policy"));
        // Found by the object name "closeButton", so renaming that button breaks this lookup.
        QPushButton *close = sheet->findChild<QPushButton *>(QStringLiteral("closeButton"));
        QCOMPARE(close->text(), QStringLiteral("Close"));
        close->click();
        QVERIFY(!docs.showDocument());
        QTRY_VERIFY(!window.findChild<SheetPolicy *>());

        // The presenter clearing the flag closes it too.
        docs.showDocumentOfType(0);
        QVERIFY(window.findChild<SheetPolicy *>());
        docs.setShowDocument(false);
        QTRY_VERIFY(!window.findChild<SheetPolicy *>());
    }

    void missingOrUndecodableTextGivesAnEmptyPage()
    {
        // Take the built-in texts away and put a broken "pp" in their place.
        Q_CLEANUP_RESOURCE(tessary_resources);
        const QString error =
            test::registerTestResources({{QStringLiteral(":/assets/pp"), QByteArray("bad \xff\xfe utf-8")}});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Both types give an empty text: the terms resource is gone with the built-in set, and
        // "pp" cannot be decoded. The title still follows the doc type.
        for (int docType : {0, 1}) {
            ViewModelGlobalShowDocs docs;
            docs.showDocumentOfType(docType);
            SheetPolicy sheet(&docs, nullptr);
            QCOMPARE(sheet.title(),
                     docType == 0 ? QStringLiteral("Privacy Policy") : QStringLiteral("Terms & Conditions"));
            QCOMPARE(sheet.text(), QString());
        }
        Q_INIT_RESOURCE(tessary_resources);
        // A non-empty terms text shows the built-in resources were registered again.
        QVERIFY(!termsText().isEmpty());
    }
};

TSY_TEST_MAIN(TestPolicy)
#include "tst_policy.moc"
