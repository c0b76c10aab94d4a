#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringView>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextLayout>

class QLabel;
class QPainter;
class QRect;

namespace tsy
{

// Emoji drawn in colour. The desktop's text fonts (DejaVu Sans among them)
// hold black-and-white glyphs for many emoji, and a text takes a glyph from
// its own font before any fallback: "😀" would be drawn as an outline while
// a newer "🥰" comes in colour from the fallback. So the spans of a text that
// are emoji in emoji presentation are drawn from the colour emoji font alone,
// and the rest keeps the text's font.

// The family the desktop names for "emoji" (Noto Color Emoji on Debian, from
// fonts-noto-color-emoji); empty when no such font is installed.
const QString &colourEmojiFamily();

// `base` (its size and weight) drawn from the colour emoji font only.
QFont colourEmojiFont(const QFont &base);

// The format that draws a span of a text from the colour emoji font, at the
// text's own size.
QTextCharFormat colourEmojiFormat();

struct TextSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const TextSpan &) const = default;
};

// The spans of `text` shown as emoji pictures: a character of default emoji
// presentation (unless U+FE0E asks for text), a character followed by U+FE0F,
// a keycap, a flag, with their skin tones, tags and U+200D-joined parts;
// only those the colour font can draw (others stay with the text's font).
// Main thread only.
QList<TextSpan> colourEmojiSpans(QStringView text);

// The format ranges of colourEmojiSpans(text), for a QTextLayout.
QList<QTextLayout::FormatRange> colourEmojiFormats(QStringView text);

// Whether the colour font draws `emoji` as one picture (a joined sequence
// it knows as one glyph, not as its parts side by side). Main thread only.
bool drawnAsOneColourEmoji(const QString &emoji);

// Draws `text` on one line in `rect` as QPainter::drawText(rect, flags, text)
// does (left, right or centred; vertically centred; in the painter's font and
// pen), its emoji from the colour emoji font. Clipped to `rect`.
void drawLineWithColourEmoji(QPainter *painter, const QRect &rect, int flags, const QString &text);

// Shows `text` in `label` as plain text would show it, its emoji in colour
// (as rich text, when it holds any). The text itself stays the caller's.
void setTextWithColourEmoji(QLabel *label, const QString &text);

// Draws the emoji of a text document from the colour emoji font, for the
// editors: only how the text is drawn changes, not the text.
class ColourEmojiHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
  public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

  protected:
    void highlightBlock(const QString &text) override;
};

} // namespace tsy
