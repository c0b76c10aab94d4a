#include "TestEnv.h"
#include "platform/widgets/ColourEmoji.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

using namespace tsy;

// Its QList is then a metatype of its own (a data column below).
Q_DECLARE_METATYPE(tsy::TextSpan)

namespace
{

// Pixels of `image` in a strong colour: a colour emoji has many, text drawn
// in black (and an outline emoji) none.
int colouredPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int high = std::max({c.red(), c.green(), c.blue()});
            const int low = std::min({c.red(), c.green(), c.blue()});
            count += high - low > 100 ? 1 : 0;
        }
    }
    return count;
}

QTextLayout *laidOut(QTextLayout &layout)
{
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return &layout;
}

// The font family each character of the laid-out text is drawn from.
QStringList familiesOfGlyphRuns(const QTextLayout &layout)
{
    QStringList families;
    for (const QGlyphRun &run : layout.glyphRuns())
        families << run.rawFont().familyName();
    return families;
}

} // namespace

class TestColourEmoji : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!colourEmojiFamily().isEmpty(), "no colour emoji font (fonts-noto-color-emoji, scripts/install-deps)");
    }

    void findsTheEmojiOfAText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<TextSpan>>("spans");
        using Spans = QList<TextSpan>;
        QTest::newRow("plain text") << QStringLiteral("Hiking trip 2024 #1 *") << Spans{};
        QTest::newRow("emoji of its own") << QStringLiteral("\U0001F600") << Spans{{0, 2}};
        QTest::newRow("within words") << QStringLiteral("a\U0001F600b") << Spans{{1, 2}};
        QTest::newRow("text symbol asked as emoji") << QStringLiteral("\u26A0\uFE0F Mark") << Spans{{0, 2}};
        QTest::newRow("text symbol alone") << QStringLiteral("\u26A0 \u00A9 \u2122") << Spans{};
        QTest::newRow("emoji asked as text") << QStringLiteral("\u231A\uFE0E") << Spans{};
        QTest::newRow("keycap") << QStringLiteral("1\uFE0F\u20E3 2") << Spans{{0, 3}};
        QTest::newRow("joined family") << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467x")
                                       << Spans{{0, 8}};
        QTest::newRow("flag") << QStringLiteral("\U0001F1E9\U0001F1EA") << Spans{{0, 4}};
        QTest::newRow("skin tone") << QStringLiteral("\U0001F44D\U0001F3FD!") << Spans{{0, 4}};
        QTest::newRow("two in a row, one span") << QStringLiteral("\u2705\U0001F614 ok") << Spans{{0, 3}};
        QTest::newRow("two apart") << QStringLiteral("\U0001F614 ok \u2705") << Spans{{0, 2}, {6, 1}};
    }

    void findsTheEmojiOfAText()
    {
        QFETCH(QString, text);
        QFETCH(QList<TextSpan>, spans);
        const QList<TextSpan> found = colourEmojiSpans(text);
        QStringList shown;
        for (const TextSpan &span : found)
            shown << QStringLiteral("%1+%2").arg(span.start).arg(span.length);
        QVERIFY2(found == spans, qPrintable(shown.join(QLatin1Char(' '))));
    }

    // The emoji come from the colour font, the words from the text's own.
    void emojiAreDrawnFromTheColourFontAndWordsFromTheTextFont()
    {
        const QString text = QStringLiteral("Warning \u26A0\uFE0F done \U0001F600");
        const QFont font = QGuiApplication::font();
        QTextLayout layout(text, font);
        layout.setFormats(colourEmojiFormats(text));
        const QStringList families = familiesOfGlyphRuns(*laidOut(layout));
        QVERIFY2(families.contains(colourEmojiFamily()), qPrintable(families.join(QLatin1Char(','))));
        QVERIFY2(families.contains(QFontInfo(font).family()), qPrintable(families.join(QLatin1Char(','))));

        QImage image(300, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        layout.draw(&painter, QPointF(4, 4));
        painter.end();
        QVERIFY(colouredPixels(image) > 20);
    }

    // A line drawn as drawText draws it: the same pixels without emoji, its
    // emoji in colour with them, nothing outside its rectangle.
    void aLineIsDrawnAsDrawTextDrawsItWithItsEmojiInColour()
    {
        const auto drawn = [](const QString &text, bool withEmoji) {
            QImage image(300, 40, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setFont(QGuiApplication::font());
            painter.setPen(Qt::black);
            const QRect rect(10, 5, 200, 30);
            if (withEmoji)
                drawLineWithColourEmoji(&painter, rect, Qt::AlignLeft | Qt::AlignVCenter, text);
            else
                painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
            return image;
        };
        QCOMPARE(drawn(QStringLiteral("route.txt"), true), drawn(QStringLiteral("route.txt"), false));
        const QImage emoji = drawn(QStringLiteral("Trip \U0001F600 plan.pdf"), true);
        QVERIFY(colouredPixels(emoji) > 20);
        QCOMPARE(colouredPixels(drawn(QStringLiteral("Trip \U0001F600 plan.pdf"), false)), 0);
        const QImage beyond = emoji.copy(QRect(210, 0, 90, 40));
        QCOMPARE(colouredPixels(beyond), 0);
    }

    void aCellShowsOnlyWhatTheFontDrawsAsOnePicture_data()
    {
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<bool>("one");
        QTest::newRow("face") << QStringLiteral("\U0001F600") << true;
        QTest::newRow("symbol as emoji") << QStringLiteral("\u26A0\uFE0F") << true;
        QTest::newRow("keycap") << QStringLiteral("1\uFE0F\u20E3") << true;
        QTest::newRow("flag") << QStringLiteral("\U0001F1E9\U0001F1EA") << true;
        QTest::newRow("joined family") << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467") << true;
        QTest::newRow("joined, unknown to the font") << QStringLiteral("\U0001F600\u200D\U0001F680") << false;
        QTest::newRow("two emoji") << QStringLiteral("\U0001F600\U0001F680") << false;
        QTest::newRow("letters") << QStringLiteral("ab") << false;
    }

    void aCellShowsOnlyWhatTheFontDrawsAsOnePicture()
    {
        QFETCH(QString, emoji);
        QFETCH(bool, one);
        QCOMPARE(drawnAsOneColourEmoji(emoji), one);
    }

    // An editor's emoji are drawn in colour; its text, undo history and
    // modified flag stay as they were.
    void anEditorDrawsItsEmojiInColourWithoutChangingTheText()
    {
        QTextEdit editor;
        new ColourEmojiHighlighter(editor.document());
        const QString text = QStringLiteral("Note \U0001F600\nsecond \u26A0\uFE0F line");
        editor.setPlainText(text);
        editor.document()->setModified(false);
        const int undoSteps = editor.document()->availableUndoSteps();
        editor.moveCursor(QTextCursor::End);
        editor.insertPlainText(QStringLiteral(" \u2705"));
        QCOMPARE(editor.toPlainText(), text + QStringLiteral(" \u2705"));
        QCOMPARE(editor.document()->availableUndoSteps(), undoSteps + 1);
        const QTextBlock second = editor.document()->lastBlock();
        QStringList families;
        for (const QTextLayout::FormatRange &range : second.layout()->formats())
            families << second.text().mid(range.start, range.length) + QLatin1Char(':') +
                            range.format.fontFamilies().toStringList().join(QLatin1Char(','));
        QCOMPARE(families, (QStringList{QStringLiteral("\u26A0\uFE0F:") + colourEmojiFamily(),
                                        QStringLiteral("\u2705:") + colourEmojiFamily()}));
        editor.document()->undo();
        QCOMPARE(editor.toPlainText(), text);
    }
};

TSY_TEST_MAIN(TestColourEmoji)
#include "tst_colouremoji.moc"
