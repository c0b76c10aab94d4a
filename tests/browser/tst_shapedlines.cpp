#include "TestEnv.h"
#include "app/Theme.h"
#include "browser/ShapedLines.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <algorithm>

using namespace tsy;

namespace
{

// A row's line drawn into an image, the painter moved as a list moves it to
// a row (the line's rect in the row's own coordinates).
template <class Draw> QImage drawn(const QFont &font, const QColor &pen, Draw draw)
{
    QImage image(420, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.translate(7, 11);
    p.setFont(font);
    p.setPen(pen);
    draw(p);
    return image;
}

// Pixels in a strong colour: colour emoji have many, black text none.
int colouredPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 100;
        }
    }
    return count;
}

QFont boldFont13()
{
    QFont font = fontSize13();
    font.setBold(true);
    return font;
}

} // namespace

// A line kept shaped draws what drawText draws, on its first paint and on
// the next ones, in the pen and font each paint has.
class TestShapedLines : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void aKeptLineDrawsAsDrawTextDoes_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height"); // 0: the font's line height
        QTest::addColumn<bool>("bold");
        QTest::newRow("latin") << QStringLiteral("A river of northern stones, quietly") << 380 << 0 << false;
        QTest::newRow("bold title") << QStringLiteral("Long note 12: the map") << 380 << 0 << true;
        QTest::newRow("cyrillic") << QStringLiteral("Заметка о северных камнях") << 380 << 0 << false;
        QTest::newRow("right to left") << QStringLiteral("שלום עולם مرحبا بالعالم") << 380 << 0 << false;
        QTest::newRow("mixed directions") << QStringLiteral("see שלום 123 and on") << 380 << 0 << false;
        QTest::newRow("combining marks") << QStringLiteral("e\u0301te\u0301 n\u0303 A\u030A") << 380 << 0 << false;
        QTest::newRow("emoji") << QStringLiteral("notes 📝 and ✨ stars") << 380 << 0 << false;
        QTest::newRow("elided") << QStringLiteral("a line that ends where the room ends…") << 380 << 0 << false;
        QTest::newRow("wider than its rect (clipped)")
            << QStringLiteral("a long line that goes on well past the right edge of its rect") << 120 << 0 << false;
        QTest::newRow("in a taller rect (centred)") << QStringLiteral("centred in a taller rect") << 380 << 27 << false;
        QTest::newRow("in a lower rect (clipped)") << QStringLiteral("clipped at top and bottom") << 380 << 9 << false;
        QTest::newRow("leading blanks") << QStringLiteral("   indented") << 380 << 0 << false;
        QTest::newRow("trailing blank") << QStringLiteral("ends with a blank ") << 380 << 0 << false;
        QTest::newRow("tab") << QStringLiteral("a\tb") << 380 << 0 << false;
        QTest::newRow("ampersand") << QStringLiteral("Tom & Jerry && co") << 380 << 0 << false;
        QTest::newRow("empty") << QString() << 380 << 0 << false;
    }
    void aKeptLineDrawsAsDrawTextDoes()
    {
        QFETCH(QString, line);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, bold);
        const QFont font = bold ? boldFont13() : fontSize13();
        const QRect rect(16, 4, width, height > 0 ? height : QFontMetrics(font).height());
        ShapedLines kept(QStringList{QStringLiteral("another line"), line});
        for (const QColor &pen : {QColor(0x1C, 0x1C, 0x1E), QColor(Qt::red), QColor(0x8E, 0x8E, 0x93)}) {
            const QImage expected =
                drawn(font, pen, [&](QPainter &p) { p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, line); });
            const QImage painted = drawn(font, pen, [&](QPainter &p) { kept.draw(&p, 1, rect); });
            QCOMPARE(painted, expected);
        }
        // Drawn in another font, it is shaped in that one.
        const QFont other = bold ? fontSize13() : boldFont13();
        QCOMPARE(drawn(other, Qt::black, [&](QPainter &p) { kept.draw(&p, 1, rect); }),
                 drawn(other, Qt::black, [&](QPainter &p) { p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, line); }));
    }

    // A line holding a tab draws it as drawText does (a blank) and keeps its
    // emoji in colour, as the same line with a blank does.
    void aLineWithATabKeepsItsEmojiInColour()
    {
        const QFont font = fontSize13();
        const QRect rect(16, 4, 380, QFontMetrics(font).height());
        ShapedLines withTab(QStringList{QStringLiteral("a\t\U0001F600 \u26A0\uFE0F b")});
        ShapedLines withBlank(QStringList{QStringLiteral("a \U0001F600 \u26A0\uFE0F b")});
        const QImage tab = drawn(font, Qt::black, [&](QPainter &p) { withTab.draw(&p, 0, rect); });
        QCOMPARE(tab, drawn(font, Qt::black, [&](QPainter &p) { withBlank.draw(&p, 0, rect); }));
        QVERIFY(colouredPixels(tab) > 40);
    }

    // Lines painted long ago give up their shapes; they draw the same when
    // painted again.
    void linesPaintedAgainAfterManyOthersDrawTheSame()
    {
        const QFont font = fontSize13();
        const QRect rect(0, 0, 380, QFontMetrics(font).height());
        ShapedLines first(QStringList{QStringLiteral("the first line painted")});
        const QImage before = drawn(font, Qt::black, [&](QPainter &p) { first.draw(&p, 0, rect); });
        {
            std::vector<std::unique_ptr<ShapedLines>> others;
            for (int i = 0; i < 4000; ++i) {
                others.push_back(std::make_unique<ShapedLines>(QStringList{QString::number(i)}));
                drawn(font, Qt::black, [&](QPainter &p) { others.back()->draw(&p, 0, rect); });
            }
        }
        QCOMPARE(drawn(font, Qt::black, [&](QPainter &p) { first.draw(&p, 0, rect); }), before);
    }
};

TSY_TEST_MAIN(TestShapedLines)
#include "tst_shapedlines.moc"
