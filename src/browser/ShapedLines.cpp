#include "ShapedLines.h"

#include "platform/widgets/ColourEmoji.h"

#include <QCoreApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

namespace tsy
{

struct ShapedLines::Shaped {
    QTextLayout layout;
    QFont font; // the painter's font it was shaped in
    int dpi = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    qreal height = 0;
    qreal width = 0;
};

// The texts holding shaped lines, the one painted longest ago first: past
// `maxLines` shaped lines (about 4 KB each: some 5 MB, a dozen screens of
// rows), the oldest forget theirs.
struct ShapedLinesBudget {
    static constexpr int maxLines = 1200;
    std::list<ShapedLines *> order;
    int lines = 0;

    // Never destroyed: texts may outlive it, in caches ended at exit. Their
    // shapes go with the application (their fonts' engines go then).
    static ShapedLinesBudget &shared()
    {
        static ShapedLinesBudget *budget = [] {
            qAddPostRoutine([] {
                ShapedLinesBudget &all = *budget;
                while (!all.order.empty())
                    all.order.front()->forgetShapes();
            });
            return new ShapedLinesBudget;
        }();
        return *budget;
    }
    // `texts` was just painted: it goes last.
    void painted(ShapedLines *texts, std::list<ShapedLines *>::iterator &place, bool &listed)
    {
        if (listed)
            order.splice(order.end(), order, place);
        else
            place = order.insert(order.end(), texts);
        listed = true;
    }
    void trimAfter(ShapedLines *painting)
    {
        while (lines > maxLines && order.front() != painting)
            order.front()->forgetShapes();
    }
};

namespace
{

// What drawText does more with a line than lay it out on one line: breaks
// and length variants; trailing blanks, which it measures; decorations.
bool drawnAsPlainText(const QString &line, const QFont &font)
{
    if (font.underline() || font.overline() || font.strikeOut())
        return true;
    for (const QChar c : line)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x9c) || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return true;
    return line.back().isSpace();
}

// drawText, not asked to expand tabs, draws each tab as a blank; the line is
// laid out the same way (one character for one, so its emoji spans hold).
QString withTabsAsBlanks(QString line)
{
    line.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return line;
}

} // namespace

ShapedLines::ShapedLines(QStringList lines) : m_lines(std::move(lines)) {}

ShapedLines::~ShapedLines()
{
    forgetShapes();
}

void ShapedLines::forgetShapes()
{
    ShapedLinesBudget &budget = ShapedLinesBudget::shared();
    budget.lines -= m_shapedCount;
    m_shapedCount = 0;
    m_shaped.clear();
    if (m_listed) {
        budget.order.erase(m_place);
        m_listed = false;
    }
}

void ShapedLines::draw(QPainter *painter, qsizetype index, const QRect &rect)
{
    const QString &text = m_lines.at(index);
    if (text.isEmpty())
        return; // drawText draws nothing either
    const QFont &font = painter->font();
    if (painter->transform().type() > QTransform::TxTranslate || drawnAsPlainText(text, font)) {
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
        return;
    }
    ShapedLinesBudget &budget = ShapedLinesBudget::shared();
    if (m_shaped.size() != size_t(m_lines.size()))
        m_shaped.resize(size_t(m_lines.size()));
    std::unique_ptr<Shaped> &shaped = m_shaped[size_t(index)];
    const int dpi = painter->device() ? painter->device()->logicalDpiY() : 0;
    if (!shaped || shaped->font != font || shaped->dpi != dpi || shaped->direction != painter->layoutDirection()) {
        // Laid out as drawText lays out a line that it does not wrap.
        auto made = std::make_unique<Shaped>();
        made->font = font;
        made->dpi = dpi;
        made->direction = painter->layoutDirection();
        made->layout.setText(withTabsAsBlanks(text));
        made->layout.setFont(font);
        made->layout.setFormats(colourEmojiFormats(text));
        QTextOption option;
        option.setTextDirection(made->direction);
        option.setAlignment(Qt::AlignLeft);
        made->layout.setTextOption(option);
        made->layout.setCacheEnabled(true);
        made->layout.beginLayout();
        QTextLine line = made->layout.createLine();
        const bool oneLine = line.isValid();
        if (oneLine) {
            line.setLineWidth(0x01000000);
            line.setPosition(QPointF(0, 0));
            made->height = line.ascent() + line.descent();
            made->width = line.naturalTextWidth();
        }
        const bool more = made->layout.createLine().isValid();
        made->layout.endLayout();
        if (!oneLine || more) {
            painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
            return;
        }
        if (!shaped) {
            ++m_shapedCount;
            ++budget.lines;
        }
        shaped = std::move(made);
    }
    budget.painted(this, m_place, m_listed);
    // Centred as drawText centres it.
    const qreal yOffset = (rect.height() - shaped->height) / 2;
    const QPointF at(rect.x(), rect.y() + yOffset);
    const bool clip = !QRectF(rect).contains(QRectF(at, QSizeF(shaped->width, shaped->height)));
    if (clip) {
        painter->save();
        painter->setClipRect(rect, Qt::IntersectClip);
    }
    shaped->layout.lineAt(0).draw(painter, at);
    if (clip)
        painter->restore();
    budget.trimAfter(this);
}

} // namespace tsy
