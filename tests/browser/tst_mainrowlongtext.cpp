// The note window's main row over texts far past a note's limits (a 5 MB
// title and a 20 MB comment from the service): it lays out their start, up
// to 40,000 characters each with an ellipsis, not the whole text; a text
// within the limits is shown whole.

#include "BrowserTestSupport.h"
#include "TestEnv.h"
#include "browser/NoteRowLayout.h"

using namespace tsy;

namespace
{
// Words of a realistic text, `size` characters in all, in lines of ~70.
QString longText(qsizetype size)
{
    const QString words = QStringLiteral("the tide comes in twice a day and the path to the island floods ");
    QString text;
    text.reserve(size);
    while (text.size() < size)
        text += text.size() % 4480 < words.size() ? words.trimmed() + QLatin1Char('\n') : words;
    text.truncate(size);
    return text;
}

QString shown(const NoteRowLayout &layout, TextRole role)
{
    for (const TextBlock &block : layout.texts)
        if (block.role == role)
            return block.lines.join(QString());
    return {};
}
} // namespace

class TestMainRowLongText : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("TessaryTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_mainrowlongtext"));
        test::signInForTests();
    }

    void mainRowLaysOutTheStartOfAGiantText_data()
    {
        QTest::addColumn<qsizetype>("titleSize");
        QTest::addColumn<qsizetype>("commentSize");
        QTest::addColumn<bool>("cut");
        QTest::newRow("5 MB title, 20 MB comment") << qsizetype(5'000'000) << qsizetype(20'000'000) << true;
        QTest::newRow("a comment at its limit") << qsizetype(250) << qsizetype(33'000) << false;
    }
    void mainRowLaysOutTheStartOfAGiantText()
    {
        QFETCH(qsizetype, titleSize);
        QFETCH(qsizetype, commentSize);
        QFETCH(bool, cut);
        Notes note = test::note(test::ownId("giant"), "");
        note.title = longText(titleSize);
        note.comment = longText(commentSize);
        NoteRowInput in;
        in.type = ItemNoteType::note_main;
        in.note = note;
        in.uid = test::ownUid;
        const NoteRowLayout layout = layoutNoteRow(in, 600, 16, 16);
        for (const auto &[role, text] :
             {std::pair{TextRole::title, note.title}, std::pair{TextRole::comment, note.comment}}) {
            const QString lines = shown(layout, role);
            QVERIFY(!lines.isEmpty());
            // What the lines show is the text's start (line breaks and the
            // blanks at line ends aside).
            QString plain = text;
            plain.remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
            QString laidOut = lines;
            laidOut.remove(QLatin1Char(' '));
            if (cut) {
                QVERIFY(laidOut.endsWith(QChar(0x2026)));
                laidOut.chop(1);
                QVERIFY(laidOut.size() <= 40'000);
                QVERIFY(laidOut.size() > 30'000);
            }
            QVERIFY(plain.startsWith(laidOut));
            if (!cut)
                QCOMPARE(laidOut, plain);
        }
        // The row is as tall as what it lays out, not as the whole text.
        QVERIFY(layout.height < 16'000'000);
    }
};

TSY_TEST_MAIN(TestMainRowLongText)
#include "tst_mainrowlongtext.moc"
