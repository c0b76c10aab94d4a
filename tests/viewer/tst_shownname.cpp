// Names shown in the viewer's rows: a direction control in a file name or a
// link title is shown as its code and the name is isolated, so that a name
// cannot reverse part of itself and pose as another; the stored name is kept.

#include "TestEnv.h"
#include "viewer/LinksSheet.h"
#include "viewer/ShownName.h"

#include <QLabel>
#include <QTest>

using namespace tsy;

namespace
{
const QChar isolate(0x2068);
const QChar popIsolate(0x2069);
} // namespace

class TestShownName : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void controlsShownAndNameIsolated_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown"); // isolated; none: the name as it is
        QTest::newRow("plain") << QStringLiteral("report.pdf") << QString();
        QTest::newRow("right-to-left override")
            << QStringLiteral("invoice\u202Etxt.exe") << QStringLiteral("invoice<U+202E>txt.exe");
        QTest::newRow("embedding and its end")
            << QStringLiteral("a\u202Bb\u202Cc") << QStringLiteral("a<U+202B>b<U+202C>c");
        QTest::newRow("isolates") << QStringLiteral("\u2067x\u2069.txt") << QStringLiteral("<U+2067>x<U+2069>.txt");
        QTest::newRow("right-to-left letters stay") << QStringLiteral("ملف.txt") << QString();
    }
    void controlsShownAndNameIsolated()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(shownName(name), shown.isNull() ? name : isolate + shown + popIsolate);
    }

    void linkRowShowsTheTitleSo()
    {
        const QString title = QStringLiteral("invoice\u202Etxt.exe");
        Links link;
        link.linkId = QStringLiteral("l1");
        link.linkUrl = QStringLiteral("https://a.example");
        link.title = title;
        LinksSheet sheet({link});
        QCOMPARE(sheet.rowButtons().size(), 1);
        LinkRowButton *row = sheet.rowButtons().first();
        QCOMPARE(row->titleText(), title); // kept as stored
        QStringList texts;
        for (const QLabel *label : row->findChildren<QLabel *>())
            texts << label->text();
        QVERIFY2(texts.contains(isolate + QStringLiteral("invoice<U+202E>txt.exe") + popIsolate),
                 qPrintable(texts.join(u'|')));
    }
};

TSY_TEST_MAIN(TestShownName)
#include "tst_shownname.moc"
