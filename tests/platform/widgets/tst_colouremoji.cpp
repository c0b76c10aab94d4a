#include "DrawnEmoji.h"
#include "TestEnv.h"
#include "UserInput.h"
#include "platform/widgets/ColourEmoji.h"
#include "platform/widgets/ColourEmojiField.h"

#include <QClipboard>
#include <QFontInfo>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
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

QImage drawn(QLineEdit &field)
{
    return field.grab().toImage();
}

// Two one-line fields side by side, one of them drawing its emoji in colour:
// everything a user or a caller can see of them but the emoji's colours must
// stay the same. Neither takes the focus, so that both draw alike (no
// cursor); keys and input method events reach them all the same.
struct TwinFields {
    QWidget window;
    QLineEdit *plain = new QLineEdit(&window);
    QLineEdit *coloured = new QLineEdit(&window);
    QSignalSpy plainEdited{plain, &QLineEdit::textEdited};
    QSignalSpy colouredEdited{coloured, &QLineEdit::textEdited};
    QSignalSpy plainChanged{plain, &QLineEdit::textChanged};
    QSignalSpy colouredChanged{coloured, &QLineEdit::textChanged};
    QSignalSpy plainCursor{plain, &QLineEdit::cursorPositionChanged};
    QSignalSpy colouredCursor{coloured, &QLineEdit::cursorPositionChanged};

    TwinFields()
    {
        plain->setGeometry(0, 0, 320, 30);
        coloured->setGeometry(0, 40, 320, 30);
        plain->setFocusPolicy(Qt::NoFocus);
        coloured->setFocusPolicy(Qt::NoFocus);
        drawEmojiInColour(coloured);
    }
    template <typename Act> void both(Act act)
    {
        act(plain);
        act(coloured);
        QCoreApplication::processEvents(); // the formats set after an input method's event
    }
    // Everything but the pixels.
    QString differences() const
    {
        QStringList found;
        const auto compare = [&](const char *what, const auto &a, const auto &b) {
            if (a != b)
                found << QLatin1String(what);
        };
        compare("text", plain->text(), coloured->text());
        compare("cursor", plain->cursorPosition(), coloured->cursorPosition());
        compare("selection", plain->selectedText(), coloured->selectedText());
        compare("selection start", plain->selectionStart(), coloured->selectionStart());
        compare("modified", plain->isModified(), coloured->isModified());
        compare("undo", plain->isUndoAvailable(), coloured->isUndoAvailable());
        compare("redo", plain->isRedoAvailable(), coloured->isRedoAvailable());
        compare("textEdited", QList<QList<QVariant>>(plainEdited), QList<QList<QVariant>>(colouredEdited));
        compare("textChanged", QList<QList<QVariant>>(plainChanged), QList<QList<QVariant>>(colouredChanged));
        compare("cursorPositionChanged", QList<QList<QVariant>>(plainCursor), QList<QList<QVariant>>(colouredCursor));
        return found.join(QLatin1String(", "));
    }
};

void inputMethod(QLineEdit *field, const QString &preedit, const QString &commit)
{
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    QList<QInputMethodEvent::Attribute> attributes;
    if (!preedit.isEmpty())
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0, int(preedit.size()), underline);
    QInputMethodEvent event(preedit, attributes);
    event.setCommitString(commit);
    QCoreApplication::sendEvent(field, &event);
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

    // A one-line field draws the emoji typed, pasted or set into it in colour
    // and behaves as a plain field does in all else: text, cursor, selection,
    // undo and redo, modified flag, signals.
    void aFieldDrawsItsEmojiInColourAndBehavesAsAPlainField_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("typed") << QStringLiteral("typed");
        QTest::newRow("pasted") << QStringLiteral("pasted");
        QTest::newRow("set") << QStringLiteral("set");
        QTest::newRow("committed by an input method") << QStringLiteral("committed");
    }
    void aFieldDrawsItsEmojiInColourAndBehavesAsAPlainField()
    {
        QFETCH(QString, how);
        TwinFields f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        const QString face = QStringLiteral("\U0001F600");
        f.both([&](QLineEdit *field) {
            QTest::keyClicks(field, QStringLiteral("trip "));
            if (how == QLatin1String("typed")) {
                test::typeCharacter(field, face);
            } else if (how == QLatin1String("pasted")) {
                QGuiApplication::clipboard()->setText(face);
                QTest::keySequence(field, QKeySequence::Paste);
            } else if (how == QLatin1String("set")) {
                field->setText(QStringLiteral("trip ") + face);
            } else {
                inputMethod(field, QString(), face);
            }
            QTest::keyClicks(field, QStringLiteral(" x"));
        });
        QCOMPARE(f.coloured->text(), QStringLiteral("trip \U0001F600 x"));
        QCOMPARE(f.differences(), QString());
        QCOMPARE(test::yellowPixels(drawn(*f.plain)), 0);
        QVERIFY(test::yellowPixels(drawn(*f.coloured)) > 20);

        // Moves, selections and edits keep the emoji in colour, whichever
        // way they shift it.
        f.both([](QLineEdit *field) { QTest::keyClick(field, Qt::Key_Home); });
        QVERIFY(test::yellowPixels(drawn(*f.coloured)) > 20);
        f.both([](QLineEdit *field) { QTest::keyClick(field, Qt::Key_End, Qt::ShiftModifier); });
        QVERIFY(test::yellowPixels(drawn(*f.coloured)) > 20);
        f.both([](QLineEdit *field) {
            QTest::keyClick(field, Qt::Key_Home);
            QTest::keyClicks(field, QStringLiteral("A long "));
        });
        QCOMPARE(f.differences(), QString());
        QVERIFY(test::yellowPixels(drawn(*f.coloured)) > 20);
        f.both([](QLineEdit *field) { field->undo(); });
        QCOMPARE(f.differences(), QString());
        QVERIFY(test::yellowPixels(drawn(*f.coloured)) > 20);
        f.both([](QLineEdit *field) { field->redo(); });
        QCOMPARE(f.differences(), QString());
        // With the emoji gone, nothing is left in colour.
        f.both([](QLineEdit *field) { field->setText(QStringLiteral("A long trip and x")); });
        QCOMPARE(f.differences(), QString());
        QCOMPARE(drawn(*f.coloured), drawn(*f.plain));
    }

    // An input method composing in the field keeps its preedit and its own
    // formats: the field draws exactly as a plain one does until the input
    // method commits, even when it starts composing again at once.
    void aFieldLeavesAnInputMethodsCompositionAlone()
    {
        TwinFields f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.both([](QLineEdit *field) { field->setText(QStringLiteral("\U0001F600 ")); });
        QVERIFY(test::yellowPixels(drawn(*f.coloured)) > 20);
        // A commit and the next preedit, before the field is drawn.
        for (QLineEdit *field : {f.plain, f.coloured}) {
            inputMethod(field, QString(), QStringLiteral("a"));
            inputMethod(field, QStringLiteral("ka"), QString());
        }
        QCoreApplication::processEvents();
        QCOMPARE(f.differences(), QString());
        QCOMPARE(f.coloured->text(), QStringLiteral("\U0001F600 a"));
        QCOMPARE(drawn(*f.coloured), drawn(*f.plain));
        f.both([](QLineEdit *field) { inputMethod(field, QString(), QStringLiteral("\u304B")); });
        QCOMPARE(f.differences(), QString());
        QCOMPARE(f.coloured->text(), QStringLiteral("\U0001F600 a\u304B"));
        QVERIFY(test::yellowPixels(drawn(*f.coloured)) > 20);
        // A composition given up leaves the text as it was, its emoji again
        // in colour.
        f.both([](QLineEdit *field) { inputMethod(field, QStringLiteral("ki"), QString()); });
        QCOMPARE(drawn(*f.coloured), drawn(*f.plain));
        f.both([](QLineEdit *field) { inputMethod(field, QString(), QString()); });
        QCOMPARE(f.differences(), QString());
        QVERIFY(test::yellowPixels(drawn(*f.coloured)) > 20);
    }
};

TSY_TEST_MAIN(TestColourEmoji)
#include "tst_colouremoji.moc"
