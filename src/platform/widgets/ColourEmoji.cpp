/*
 * Finds emoji in a text and has them drawn from the desktop's colour emoji font. The family is
 * looked up once; when it is empty, no span is found and every helper falls back to plain text.
 * colourEmojiSpans walks a text by code point, measures each emoji sequence with ICU properties,
 * keeps only sequences the colour font holds and merges neighbouring ones. The format, layout,
 * label and highlighter helpers each turn those spans into formats, a laid-out line, HTML or block
 * formats.
 */
#include "ColourEmoji.h"

#include <QFontInfo>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QGuiApplication>
#include <QRawFont>

#include <unicode/uchar.h>

namespace tsy
{

namespace
{

// U+FE0E and U+FE0F ask for text or emoji presentation of the character before them; U+200D joins
// emoji into one sequence; U+20E3 turns a digit, '#' or '*' into a keycap.
constexpr char32_t textPresentation = 0xFE0E;
constexpr char32_t emojiPresentation = 0xFE0F;
constexpr char32_t joiner = 0x200D;
constexpr char32_t keycap = 0x20E3;

bool has(char32_t c, UProperty property)
{
    return u_hasBinaryProperty(UChar32(c), property);
}

bool isKeycapBase(char32_t c)
{
    return (c >= '0' && c <= '9') || c == '#' || c == '*';
}

bool isRegionalIndicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

bool isTag(char32_t c)
{
    return c >= 0xE0020 && c <= 0xE007F;
}

// The colour font as drawn, to ask which characters it holds.
const QRawFont &colourRawFont()
{
    // Built once per thread; the pixel size only serves lookups of which characters exist.
    thread_local const QRawFont raw = [] {
        if (colourEmojiFamily().isEmpty())
            return QRawFont();
        QFont font = colourEmojiFont(QGuiApplication::font());
        font.setPixelSize(20);
        return QRawFont::fromFont(font);
    }();
    return raw;
}

// Reads code points of a UTF-16 text, with the position of each.
struct CodePoints {
    QStringView text;
    // Past the end this gives 0, so lookahead needs no bound checks; an unpaired surrogate comes
    // back as its own unit. For "😀" at 0, at(0) is U+1F600 and after(0) is 2.
    char32_t at(qsizetype i) const
    {
        if (i >= text.size())
            return 0;
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            return QChar::surrogateToUcs4(c, text[i + 1]);
        return c.unicode();
    }
    qsizetype after(qsizetype i) const { return i + (at(i) > 0xFFFF ? 2 : 1); }
};

// Where the emoji starting at `start` ends, or `start` when none starts there.
qsizetype emojiEnd(const CodePoints &text, qsizetype start)
{
    const char32_t c = text.at(start);
    qsizetype end = text.after(start);
    const char32_t next = text.at(end);
    bool emoji = false;
    if (isKeycapBase(c))
        emoji = next == keycap || (next == emojiPresentation && text.at(text.after(end)) == keycap);
    else if (has(c, UCHAR_EMOJI_PRESENTATION))
        emoji = next != textPresentation;
    else if (has(c, UCHAR_EMOJI))
        emoji = next == emojiPresentation;
    if (!emoji)
        return start;
    // Two regional indicators make one flag: for U+1F1E9 U+1F1EA, end moves from 2 to 4.
    if (isRegionalIndicator(c) && isRegionalIndicator(next))
        end = text.after(end);
    while (end < text.text.size()) {
        const char32_t more = text.at(end);
        if (more == emojiPresentation || more == keycap || has(more, UCHAR_EMOJI_MODIFIER) || isTag(more)) {
            end = text.after(end);
        } else if (more == joiner && has(text.at(end + 1), UCHAR_EMOJI)) {
            end = text.after(end + 1);
        } else {
            break;
        }
    }
    return end;
}

bool colourFontHolds(const CodePoints &text, qsizetype start, qsizetype end)
{
    const QRawFont &raw = colourRawFont();
    for (qsizetype i = start; i < end; i = text.after(i)) {
        const char32_t c = text.at(i);
        // U+FE0F and the joiner are not required in the font; any other missing character drops
        // the whole sequence.
        if (c != emojiPresentation && c != joiner && !raw.supportsCharacter(uint(c)))
            return false;
    }
    return true;
}

} // namespace

const QString &colourEmojiFamily()
{
    static const QString family = [] {
        // fontconfig names the desktop's emoji font for the generic "emoji";
        // without one it answers with some text font, which is no use here.
        const QString named = QFontInfo(QFont(QStringLiteral("emoji"))).family();
        QFont font;
        font.setFamilies({named});
        font.setStyleStrategy(QFont::NoFontMerging);
        // Both tests are needed: the name must mention emoji and the font must hold U+1F600 with
        // merging off, so a fallback text font can't pass.
        const bool colour = named.contains(QLatin1String("emoji"), Qt::CaseInsensitive) &&
                            QRawFont::fromFont(font).supportsCharacter(uint(0x1F600));
        return colour ? named : QString();
    }();
    return family;
}

QFont colourEmojiFont(const QFont &base)
{
    QFont font = base;
    if (!colourEmojiFamily().isEmpty()) {
        font.setFamilies({colourEmojiFamily()});
        font.setStyleStrategy(QFont::NoFontMerging);
    }
    return font;
}

QTextCharFormat colourEmojiFormat()
{
    QTextCharFormat format;
    // Only family and strategy are set, so the size comes from the text's own format.
    format.setFontFamilies(QStringList{colourEmojiFamily()});
    format.setFontStyleStrategy(QFont::NoFontMerging);
    return format;
}

QList<TextSpan> colourEmojiSpans(QStringView text)
{
    QList<TextSpan> spans;
    if (colourEmojiFamily().isEmpty())
        return spans;
    const CodePoints points{text};
    qsizetype i = 0;
    while (i < text.size()) {
        // Below U+00A9 only keycap bases can start an emoji.
        const char16_t unit = text[i].unicode();
        // UTF-16 surrogates are above 0xA9, so this shortcut never splits a pair.
        if (unit < 0xA9 && !isKeycapBase(unit)) {
            ++i;
            continue;
        }
        const qsizetype end = emojiEnd(points, i);
        if (end == i) {
            i = points.after(i);
            continue;
        }
        if (colourFontHolds(points, i, end)) {
            // Adjacent emoji join one span: "😀😀" gives {0, 4}. A sequence the font lacks is
            // skipped whole, still moving i to its end.
            if (!spans.isEmpty() && spans.last().start + spans.last().length == i)
                spans.last().length += end - i;
            else
                spans.append({i, end - i});
        }
        i = end;
    }
    return spans;
}

QList<QTextLayout::FormatRange> colourEmojiFormats(QStringView text)
{
    QList<QTextLayout::FormatRange> formats;
    const QList<TextSpan> spans = colourEmojiSpans(text);
    if (spans.isEmpty())
        return formats;
    const QTextCharFormat format = colourEmojiFormat();
    for (const TextSpan &span : spans)
        formats.append({int(span.start), int(span.length), format});
    return formats;
}

bool drawnAsOneColourEmoji(const QString &emoji)
{
    if (colourEmojiFamily().isEmpty())
        return false;
    static QHash<QString, bool> known; // the picker asks for every emoji at each opening
    if (const auto found = known.constFind(emoji); found != known.constEnd())
        return *found;
    QFont font = colourEmojiFont(QGuiApplication::font());
    font.setPixelSize(20);
    QTextLayout layout(emoji, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // One zero glyph makes the count -1 for good, as later runs add nothing; a joined sequence the
    // font draws as one glyph counts 1, its parts side by side count 2 or more.
    qsizetype glyphs = 0;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        for (const quint32 glyph : run.glyphIndexes()) {
            if (glyph == 0)
                glyphs = -1; // a part the font lacks
        }
        if (glyphs >= 0)
            glyphs += run.glyphIndexes().size();
    }
    const bool one = glyphs == 1;
    known.insert(emoji, one);
    return one;
}

void drawLineWithColourEmoji(QPainter *painter, const QRect &rect, int flags, const QString &text)
{
    QList<QTextLayout::FormatRange> formats = colourEmojiFormats(text);
    // Without emoji the flags go to drawText unchanged.
    if (formats.isEmpty()) {
        painter->drawText(rect, flags, text);
        return;
    }
    QTextLayout layout(text, painter->font(), painter->device());
    layout.setFormats(formats);
    QTextOption option;
    // One line without wrapping keeps the whole text on that line, however wide.
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    // For a rect at left 0 and width 100 and a text 40 wide, right alignment gives x = 99 + 1 - 40
    // = 60; vertical centring holds whatever the flags say.
    const qreal width = line.naturalTextWidth();
    qreal x = rect.left();
    if (flags & Qt::AlignRight)
        x = rect.right() + 1 - width;
    else if (flags & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - width) / 2;
    const qreal y = rect.top() + (rect.height() - line.height()) / 2;
    // The clip is restored, so it doesn't reach the caller's later drawing.
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    layout.draw(painter, QPointF(x, y));
    painter->restore();
}

void setTextWithColourEmoji(QLabel *label, const QString &text)
{
    const QList<TextSpan> spans = colourEmojiSpans(text);
    if (spans.isEmpty()) {
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        return;
    }
    const QString emojiStart = QStringLiteral("<span style=\"font-family:'%1'\">").arg(colourEmojiFamily());
    // pre-wrap keeps spaces and line breaks as plain text shows them; only the text between spans
    // is escaped.
    QString html = QStringLiteral("<span style=\"white-space:pre-wrap\">");
    qsizetype done = 0;
    for (const TextSpan &span : spans) {
        html += text.mid(done, span.start - done).toHtmlEscaped();
        html += emojiStart + text.mid(span.start, span.length) + QStringLiteral("</span>");
        done = span.start + span.length;
    }
    html += text.mid(done).toHtmlEscaped() + QStringLiteral("</span>");
    label->setTextFormat(Qt::RichText);
    label->setText(html);
}

void ColourEmojiHighlighter::highlightBlock(const QString &text)
{
    // A block without emoji keeps no format of this highlighter.
    const QList<TextSpan> spans = colourEmojiSpans(text);
    if (spans.isEmpty())
        return;
    const QTextCharFormat format = colourEmojiFormat();
    for (const TextSpan &span : spans)
        setFormat(int(span.start), int(span.length), format);
}

} // namespace tsy
