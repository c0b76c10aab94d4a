#include "NoteRowLayout.h"

#include "app/ScreenHooks.h"
#include "app/ShownName.h"
#include "app/Theme.h"
#include "platform/widgets/ColourEmoji.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QTextLayout>
#include <QUrl>
#include <algorithm>
#include <list>
#include <type_traits>

namespace tsy
{

QList<HeaderElement> headerElements(const NoteRowInput &input)
{
    const Notes &note = input.note;
    QList<HeaderElement> elements;
    if (input.type == ItemNoteType::storage && isPinned(note))
        elements << HeaderElement::pinIcon;
    if (input.extras.childCount >= 1)
        elements << HeaderElement::childCount;
    if (isInBin(note))
        elements << HeaderElement::binMarker;
    if (note.isPublic == 1)
        elements << HeaderElement::publicMarker;
    if (note.isOnWorkroomFirstLevel == 1 && (!note.idParent.isEmpty() || input.type != ItemNoteType::storage))
        elements << HeaderElement::storageMarker;
    if (isInBin(note))
        elements << HeaderElement::deleteButton;
    if (input.type == ItemNoteType::note_main || isInBin(note))
        elements << HeaderElement::moveButton;
    if (isActiveNote(note))
        elements << HeaderElement::commentButton;
    if (isEditableBy(note, input.uid))
        elements << HeaderElement::editButton;
    return elements;
}

QString storageMarkerText(const Notes &note)
{
    return note.idParent.isEmpty() ? QStringLiteral("storage") : QStringLiteral(" storage");
}

QString shownText(const QString &stored)
{
    return stored.trimmed();
}

// The note window's main row shows a note's texts whole up to this many
// characters each, well past a note's own limits; a longer text from the
// service (a 20 MB comment) ends there with an ellipsis instead of being laid
// out whole on the main thread.
constexpr qsizetype mainRowTextLimit = 40000;

// The stored text as shown (trimmed), cut at mainRowTextLimit. Only the kept
// part is copied: trimming a 20 MB text whole would copy it all.
QString mainRowText(const QString &stored)
{
    qsizetype begin = 0;
    while (begin < stored.size() && stored.at(begin).isSpace())
        ++begin;
    qsizetype end = stored.size();
    while (end > begin && stored.at(end - 1).isSpace())
        --end;
    if (end - begin <= mainRowTextLimit)
        return stored.mid(begin, end - begin);
    qsizetype cut = begin + mainRowTextLimit;
    if (stored.at(cut - 1).isHighSurrogate())
        --cut; // never half a character
    return stored.mid(begin, cut - begin) + QChar(0x2026);
}

QString linkHost(const QString &linkUrl)
{
    return QUrl(linkUrl).host().remove(QStringLiteral("www."));
}

QString moreBadge(qsizetype count)
{
    return QStringLiteral("+") + QString::number(count);
}

namespace
{
// A summary line's icon: 16 points at its leading end, centred.
QRect summaryIcon(const QRect &line)
{
    return QRect(line.left(), line.center().y() - 8, 16, 16);
}

// A summary line's "+N" capsule, just before `right`.
QRect summaryBadge(const QRect &line, int right, const QString &badge)
{
    const int width = qMax(32, QFontMetrics(fontSize13()).horizontalAdvance(badge) + 16);
    return QRect(right - width, line.center().y() - 10, width, 20);
}
} // namespace

QString byteCountText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

namespace
{

constexpr int lineSpacing = 2;
// The most lines a list row shows of a title, and of a comment or private
// comment.
constexpr int titleLines = 3;
constexpr int commentLines = 5;

const QFont &boldFontSize13()
{
    static const QFont font = [] {
        QFont bold = fontSize13();
        bold.setBold(true);
        return bold;
    }();
    return font;
}

// What rows are sized by in one of the few fonts they use, measured once:
// a QFontMetrics looks its font's engine up again each time it is made, and
// a list sizes every one of its rows. (Rows are laid out on the main thread
// only.)
struct FontFigures {
    QFont font;
    QString key;
    int height = 0;
    int averageCharWidth = 0;
    QHash<QString, int> advances; // of the short texts of a row's header
};

FontFigures &figuresOf(const QFont &font)
{
    static std::list<FontFigures> known; // (its elements stay where they are)
    for (FontFigures &figures : known)
        if (figures.font == font)
            return figures;
    if (known.size() >= 16)
        known.clear();
    const QFontMetrics metrics(font);
    return known.emplace_back(FontFigures{font, font.key(), metrics.height(), metrics.averageCharWidth(), {}});
}

int advanceOf(const QString &text, const QFont &font)
{
    QHash<QString, int> &advances = figuresOf(font).advances;
    if (const auto found = advances.constFind(text); found != advances.constEnd())
        return *found;
    if (advances.size() >= 1024)
        advances.clear();
    const int advance = QFontMetrics(font).horizontalAdvance(text);
    advances.insert(text, advance);
    return advance;
}

bool isBlank(QChar c)
{
    return c.isSpace();
}

// Lays out `text` (paragraphs split at '\n') at a width: at most maxLines
// lines (0: no limit). `complete` says whether `text` is the whole text or
// a cut of a longer one. Sets `exhausted` when the lines ran into the end of
// a cut text before the limit: then a longer cut is needed. `text` starts at
// `wholeOffset` in `whole`, of which only the first `known` characters are
// sure to be the text's own (a head that may go on): `ranOut` is set when
// the lines depend on what comes after them.
QStringList layOutLines(const QString &text, bool complete, const QString &whole, qsizetype wholeOffset,
                        qsizetype known, const QFont &font, int width, int maxLines, bool &exhausted, bool &ranOut)
{
    exhausted = false;
    QStringList lines;
    const QFontMetrics metrics(font);
    QString prepared = text;
    prepared.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(prepared, font);
    layout.setFormats(colourEmojiFormats(prepared)); // wrapped as drawn
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            exhausted = !complete;
            break;
        }
        line.setLineWidth(width);
        const int start = line.textStart();
        if (maxLines > 0 && lines.size() == maxLines - 1) {
            // The last line allowed: the rest of this paragraph, with an
            // ellipsis when anything is left out.
            qsizetype end = prepared.indexOf(QChar::LineSeparator, start);
            if (end < 0 && !complete) {
                // The paragraph goes on past the cut: wider than the line
                // unless the cut is short of it.
                if (metrics.horizontalAdvance(prepared.mid(start)) <= width) {
                    exhausted = true;
                    break;
                }
                lines << metrics.elidedText(prepared.mid(start), Qt::ElideRight, width);
                break;
            }
            const QString paragraph = end < 0 ? prepared.mid(start) : prepared.mid(start, end - start);
            // Anything but blanks after this paragraph, in the whole text?
            bool more = false;
            if (end >= 0) {
                qsizetype i = wholeOffset + end;
                for (; i < whole.size() && !more; ++i)
                    more = !isBlank(whole.at(i));
                ranOut = ranOut || (i > known && known < whole.size());
            }
            const QString ellipsis(QChar(0x2026));
            if (metrics.horizontalAdvance(paragraph) > width)
                lines << metrics.elidedText(paragraph, Qt::ElideRight, width);
            else if (more && metrics.horizontalAdvance(paragraph + ellipsis) <= width)
                lines << paragraph + ellipsis;
            else if (more)
                lines << metrics.elidedText(paragraph + ellipsis + ellipsis, Qt::ElideRight, width);
            else
                lines << paragraph;
            break;
        }
        if (!complete && line.textStart() + line.textLength() >= prepared.size()) {
            // The line reached the end of the cut: it may hold more words in the whole text.
            exhausted = true;
            break;
        }
        lines << prepared.mid(start, line.textLength()).remove(QChar::LineSeparator).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Lines of a stored text as shown (trimmed at both ends) wrapped to a width,
// at most maxLines (0: no limit), the last one elided when the text goes on.
// Only the start of the text that the lines can show is shaped: a 20 MB
// text costs as much as one that just fills the lines. Of `stored`, only
// the first `known` characters are sure to be the text's own (a head that
// may go on): `ranOut` says whether the lines needed more of it.
QStringList wrapText(const QString &stored, qsizetype known, const QFont &font, int width, int maxLines,
                     bool &ranOut)
{
    QStringList lines;
    ranOut = false;
    if (stored.isEmpty() || width <= 0)
        return lines;
    qsizetype begin = 0;
    while (begin < stored.size() && isBlank(stored.at(begin)))
        ++begin;
    qsizetype end = stored.size();
    while (end > begin && isBlank(stored.at(end - 1)))
        --end;
    const bool head = known < stored.size();
    if (head && begin >= known) {
        ranOut = true;
        return lines;
    }
    if (begin >= end)
        return lines;
    // A first cut that holds the lines when their characters are, on
    // average, at least half as wide as the font's average; a four times
    // longer one when the lines ran into its end (narrow or zero-width
    // characters), until the lines are full or the text is whole.
    const int perLine = width / std::max(1, figuresOf(font).averageCharWidth / 2) + 8;
    qsizetype cut = maxLines > 0 ? qsizetype(maxLines) * perLine + 64 : end - begin;
    while (true) {
        const bool complete = cut >= end - begin;
        if (head && (complete || begin + cut > known)) {
            ranOut = true;
            return lines;
        }
        const QString text = stored.mid(begin, complete ? end - begin : cut);
        bool exhausted = false;
        lines = layOutLines(text, complete, stored, begin, known, font, width, maxLines, exhausted, ranOut);
        if (!exhausted || ranOut)
            return lines;
        cut *= 4;
    }
}

// The characters of `stored` sure to be its text's own: all, but for a
// head of textHead characters (NoteRowInput::textHead) that ends with the
// ellipsis of a cut, those before the ellipsis.
qsizetype ownCharacters(const QString &stored, int textHead)
{
    if (textHead > 0 && stored.size() > textHead && stored.endsWith(QChar(0x2026)))
        return stored.size() - 1;
    return stored.size();
}

// The lines of a text as a row shows them (`whole`: a main row's, else at
// most maxLines), remembered for the texts wrapped last (rows are laid out
// on the main thread only): an edited title leaves the lines of the note's
// comment as they were, and a note shown in several lists is wrapped once.
struct WrapKey {
    QString text;
    qsizetype known; // of the text, its own characters (ownCharacters())
    QString font;
    int width;
    int maxLines;
    bool whole;
    friend bool operator==(const WrapKey &, const WrapKey &) = default;
};
size_t qHash(const WrapKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.known, key.font, key.width, key.maxLines, key.whole);
}

// A text's lines as a row paints them, or `ranOut` when they need more of
// the text than the head it was given.
struct WrappedText {
    std::shared_ptr<ShapedLines> lines;
    bool ranOut = false;
};

// (With the lines as they are painted: a text painted in one row is not
// shaped again for the next row showing it.)
WrappedText rowTextLines(const QString &stored, qsizetype known, const QFont &font, int width, int maxLines,
                         bool whole)
{
    const auto wrap = [&] {
        WrappedText wrapped;
        if (whole) {
            const QString shown = mainRowText(stored); // (never a head)
            wrapped.lines = std::make_shared<ShapedLines>(
                wrapText(shown, shown.size(), font, width, 0, wrapped.ranOut));
        } else {
            wrapped.lines =
                std::make_shared<ShapedLines>(wrapText(stored, known, font, width, maxLines, wrapped.ranOut));
        }
        return wrapped;
    };
    constexpr qsizetype longestRemembered = 65536; // a longer text costs more to look up than to cut and wrap
    if (stored.size() > longestRemembered)
        return wrap();
    static QHash<WrapKey, WrappedText> remembered;
    static qsizetype rememberedChars = 0; // kept at most a few MB
    WrapKey key{stored, known, figuresOf(font).key, width, maxLines, whole};
    if (const auto found = remembered.constFind(key); found != remembered.constEnd())
        return found.value();
    if (remembered.size() >= 2048 || rememberedChars > 2 * 1024 * 1024) {
        remembered.clear();
        rememberedChars = 0;
    }
    WrappedText wrapped = wrap();
    rememberedChars += stored.size();
    remembered.insert(std::move(key), wrapped);
    return wrapped;
}

int textHeight(qsizetype lineCount, const QFont &font)
{
    if (lineCount <= 0)
        return 0;
    return int(lineCount) * figuresOf(font).height + int(lineCount - 1) * lineSpacing;
}

int capsuleWidth(const QString &text, const QFont &font)
{
    return qMax(32, advanceOf(text, font) + 16);
}

// How many lines a stored text takes at a width, at most maxLines, told
// from its length and the font's average character width, without shaping
// it: a row's height before it is first shown.
int estimatedLineCount(const QString &stored, const QFont &font, int width, int maxLines)
{
    if (stored.isEmpty() || width <= 0)
        return 0;
    const int perLine = std::max(1, width / std::max(1, figuresOf(font).averageCharWidth));
    const qsizetype limit = maxLines > 0 ? qsizetype(maxLines) * perLine + 64 : stored.size();
    qsizetype begin = 0;
    while (begin < stored.size() && isBlank(stored.at(begin)))
        ++begin;
    qsizetype end = std::min(stored.size(), begin + limit);
    while (end > begin && isBlank(stored.at(end - 1)))
        --end;
    int lines = 0;
    qsizetype paragraph = 0;
    for (qsizetype i = begin; i <= end; ++i) {
        if (i < end && stored.at(i) != QLatin1Char('\n')) {
            ++paragraph;
            continue;
        }
        lines += int(std::max<qsizetype>(1, (paragraph + perLine - 1) / perLine));
        paragraph = 0;
        if (maxLines > 0 && lines >= maxLines)
            return maxLines;
    }
    return lines;
}

// Whether any of the first `known` characters of `stored` is not blank.
bool showsAnyText(const QString &stored, qsizetype known)
{
    return std::any_of(stored.cbegin(), stored.cbegin() + known, [](QChar c) { return !isBlank(c); });
}

// The lines a text takes in a row: how many, and, for a row to be painted,
// the lines themselves as painted.
struct MeasuredLines {
    int count = 0;
    std::shared_ptr<ShapedLines> shaped; // null where only the count was asked
    bool ranOut = false;                 // the lines need more of the text than its head
};

// Where a link's row goes: the row, its title's lines, its host under them.
struct LinkRowPlace {
    QRect rect;
    QRect title;
    QRect host;
};

// What the one layout walk (layOutRow) asks as it places a row's blocks: how
// many lines a text takes, and what to keep of each block once placed. The
// walk's geometry is the same whoever measures; a measurer is chosen once
// per call.
class RowMeasurer
{
  public:
    virtual ~RowMeasurer() = default;
    // The lines of `stored` at `width`: at most maxLines, or, `whole`, all
    // of a main row's text. Only the first `known` characters of `stored`
    // are sure to be the text's own (ownCharacters()).
    virtual MeasuredLines lines(const QString &stored, qsizetype known, const QFont &font, int width, int maxLines,
                                bool whole) const = 0;
    // The elements the header line shows. Its height is fixed: a measurer
    // that only sizes the row places none.
    virtual QList<HeaderElement> headerElements(const NoteRowInput &input) const = 0;
    // What is kept of a placed block for painting and clicks.
    virtual void keepParentText(NoteRowLayout &l, const QString &parentTitle, int width) const = 0;
    virtual void keepText(NoteRowLayout &l, TextRole role, const QFont &font, const QRect &rect,
                          std::shared_ptr<ShapedLines> &&shaped) const = 0;
    virtual void keepLinkRow(NoteRowLayout &l, const LinkRowPlace &place, std::shared_ptr<ShapedLines> &&title,
                             const NoteRowInput &input, qsizetype index) const = 0;
    // The summaries' parts, within l.linksSummary and l.filesSummary.
    virtual void keepLinksSummary(NoteRowLayout &l, const NoteRowInput &input) const = 0;
    virtual void keepFilesSummary(NoteRowLayout &l, const QList<Files> &others) const = 0;
};

// A row to be painted: its texts shaped and wrapped as drawn, everything a
// paint and a click need kept.
class ShapedRow final : public RowMeasurer
{
  public:
    MeasuredLines lines(const QString &stored, qsizetype known, const QFont &font, int width, int maxLines,
                        bool whole) const override
    {
        WrappedText wrapped = rowTextLines(stored, known, font, width, maxLines, whole);
        const int count = int(wrapped.lines->lines().size());
        return {count, std::move(wrapped.lines), wrapped.ranOut};
    }

    QList<HeaderElement> headerElements(const NoteRowInput &input) const override
    {
        return tsy::headerElements(input);
    }

    void keepParentText(NoteRowLayout &l, const QString &parentTitle, int width) const override
    {
        QString parent = parentTitle.trimmed();
        parent.replace(QRegularExpression(QStringLiteral("\n+")), QStringLiteral("\n"));
        const QString firstLine = parent.section(QLatin1Char('\n'), 0, 0);
        l.parentText << QFontMetrics(fontSize13()).elidedText(firstLine, Qt::ElideRight, width);
    }

    void keepText(NoteRowLayout &l, TextRole role, const QFont &font, const QRect &rect,
                  std::shared_ptr<ShapedLines> &&shaped) const override
    {
        TextBlock block;
        block.lines = shaped->lines();
        block.font = font;
        block.rect = rect;
        block.role = role;
        block.shaped = std::move(shaped);
        l.texts << std::move(block);
    }

    void keepLinkRow(NoteRowLayout &l, const LinkRowPlace &place, std::shared_ptr<ShapedLines> &&title,
                     const NoteRowInput &input, qsizetype index) const override
    {
        NoteRowLayout::LinkItem item;
        item.rect = place.rect;
        item.titleRect = place.title;
        item.hostRect = place.host;
        item.shapedTitle = std::move(title);
        item.favicon = input.favicons.value(index);
        item.titleLines = item.shapedTitle->lines();
        item.host = linkHost(input.extras.links.at(index).linkUrl);
        item.shapedHost = std::make_shared<ShapedLines>(QStringList{item.host});
        l.linkRows << std::move(item);
    }

    void keepLinksSummary(NoteRowLayout &l, const NoteRowInput &input) const override
    {
        const QList<Links> &links = input.extras.links;
        const Links &first = links.first();
        l.linksSummaryTitle = shownLinkName(first.title, first.linkUrl);
        l.linksSummaryHost = linkHost(first.linkUrl);
        l.linksSummaryBadge = moreBadge(links.size() - 1);
        l.linksSummaryFavicon = input.favicons.value(0);
        const QFontMetrics metrics(fontSize13());
        const QRect &r = l.linksSummary;
        NoteRowLayout::SummaryParts &parts = l.linksSummaryParts;
        parts.icon = summaryIcon(r);
        parts.badge = summaryBadge(r, r.right(), l.linksSummaryBadge);
        const int textLeft = parts.icon.right() + 1 + 8 + 4;
        const int textWidth = parts.badge.left() - 8 - textLeft;
        parts.first = QRect(textLeft, r.top() + 4, textWidth, metrics.height());
        parts.second = QRect(textLeft, r.top() + 6 + metrics.height(), textWidth, metrics.height());
        l.linksSummaryLines = std::make_shared<ShapedLines>(
            QStringList{metrics.elidedText(l.linksSummaryTitle, Qt::ElideRight, textWidth), l.linksSummaryHost});
    }

    void keepFilesSummary(NoteRowLayout &l, const QList<Files> &others) const override
    {
        l.filesSummaryName = shownName(others.first().fileName);
        l.filesSummarySize = byteCountText(others.first().fileSize);
        if (others.size() >= 2)
            l.filesSummaryBadge = moreBadge(others.size() - 1);
        const QRect &r = l.filesSummary;
        NoteRowLayout::SummaryParts &parts = l.filesSummaryParts;
        parts.icon = summaryIcon(r);
        int right = r.right();
        if (!l.filesSummaryBadge.isEmpty()) {
            parts.badge = summaryBadge(r, right, l.filesSummaryBadge);
            right = parts.badge.left() - 8;
        }
        const int sizeWidth = QFontMetrics(fontSize13()).horizontalAdvance(l.filesSummarySize);
        parts.second = QRect(right - sizeWidth, r.top(), sizeWidth, r.height());
        const int nameLeft = parts.icon.right() + 1 + 8 + 4;
        parts.first = QRect(nameLeft, r.top(), parts.second.left() - 4 - nameLeft, r.height());
    }
};

// A row's height alone: its texts' line counts are told without shaping
// them, and nothing of the blocks is kept (a list sizes every row it has not
// shown yet this way).
class RowHeightOnly : public RowMeasurer
{
  public:
    QList<HeaderElement> headerElements(const NoteRowInput &) const override { return {}; }
    void keepParentText(NoteRowLayout &, const QString &, int) const override {}
    void keepText(NoteRowLayout &, TextRole, const QFont &, const QRect &, std::shared_ptr<ShapedLines> &&) const override
    {
    }
    void keepLinkRow(NoteRowLayout &, const LinkRowPlace &, std::shared_ptr<ShapedLines> &&, const NoteRowInput &,
                     qsizetype) const override
    {
    }
    void keepLinksSummary(NoteRowLayout &, const NoteRowInput &) const override {}
    void keepFilesSummary(NoteRowLayout &, const QList<Files> &) const override {}
};

// Line counts told from the texts' lengths and the font's average character
// width.
class EstimatedRowHeight final : public RowHeightOnly
{
  public:
    MeasuredLines lines(const QString &stored, qsizetype known, const QFont &font, int width, int maxLines,
                        bool whole) const override
    {
        const int most = whole ? 0 : maxLines;
        // A head that goes on is cut where its characters fill every line a
        // row shows, unless blanks take their place (600 line feeds before
        // the first word): then what follows them may fill the lines. Either
        // way the row may show all of them.
        if (most > 0 && known < stored.size())
            return {most, nullptr};
        return {estimatedLineCount(stored, font, width, most), nullptr};
    }
};

// The least height at any width: a line for each text that shows any.
class LeastRowHeight final : public RowHeightOnly
{
  public:
    MeasuredLines lines(const QString &stored, qsizetype known, const QFont &, int, int, bool) const override
    {
        // (a head blank as far as it is known may show nothing: the least is kept)
        return {showsAnyText(stored, known) ? 1 : 0, nullptr};
    }
};

// Places the header line's elements in l.header: the pin and the child
// count from the left edge, the others as a group from the right edge.
void placeHeader(NoteRowLayout &l, const QList<HeaderElement> &elements, const NoteRowInput &input)
{
    const Notes &note = input.note;
    const int midY = l.header.top() + rowmetrics::headerHeight / 2;
    auto centred = [midY](int x, int w, int h) { return QRect(x, midY - h / 2, w, h); };
    int x = l.header.left();
    const bool pin = elements.contains(HeaderElement::pinIcon);
    QList<NoteRowLayout::HeaderItem> trailing;
    for (HeaderElement element : elements) {
        switch (element) {
        case HeaderElement::pinIcon:
            x += 16;
            l.headerItems.append({element, centred(x, 10, 10), {}});
            x += 10;
            break;
        case HeaderElement::childCount: {
            x += pin ? 8 : 16;
            const QString text = QString::number(input.extras.childCount);
            const int w = capsuleWidth(text, fontSize12Counter());
            l.headerItems.append({element, centred(x, w, 20), text});
            x += w + 16;
            break;
        }
        default:
            trailing.append({element, {}, {}});
        }
    }
    // The trailing group, placed from the right edge.
    int total = 0;
    QList<QPair<int, int>> spans; // leading gap, width (trailing gap folded into the next gap)
    for (NoteRowLayout::HeaderItem &item : trailing) {
        int lead = 0, w = 0, trail = 0;
        switch (item.element) {
        case HeaderElement::binMarker:
            item.text = QStringLiteral("bin");
            w = capsuleWidth(item.text, fontSize12Counter());
            trail = 16;
            break;
        case HeaderElement::publicMarker:
            item.text = QLocale().toString(QDateTime::fromMSecsSinceEpoch(note.tsCreated).date(), QLocale::ShortFormat);
            w = advanceOf(item.text, fontSize12Counter()) + 8 +
                capsuleWidth(QStringLiteral("public"), fontSize12Counter());
            trail = 8;
            break;
        case HeaderElement::storageMarker:
            item.text = storageMarkerText(note);
            w = capsuleWidth(item.text, fontSize12Counter()) + (note.idParent.isEmpty() ? 0 : 12);
            trail = 8;
            break;
        case HeaderElement::deleteButton:
            w = rowmetrics::iconButton;
            trail = 8;
            break;
        case HeaderElement::moveButton:
            w = rowmetrics::iconButton;
            lead = isActiveNote(note) ? 8 : 0;
            trail = isActiveNote(note) ? 4 : 8;
            break;
        case HeaderElement::commentButton:
            lead = 8;
            w = rowmetrics::iconButton;
            trail = 8;
            break;
        case HeaderElement::editButton:
            w = rowmetrics::iconButton;
            trail = 8;
            break;
        default:
            break;
        }
        spans.append({lead, w});
        total += lead + w + trail;
        item.rect = QRect(0, 0, trail, 0); // trailing gap kept for the placement below
    }
    x = l.header.left() + l.header.width() - total;
    for (int i = 0; i < trailing.size(); ++i) {
        NoteRowLayout::HeaderItem item = trailing.at(i);
        const int trail = item.rect.width(); // the gap kept above
        x += spans.at(i).first;
        const int h = item.element == HeaderElement::binMarker || item.element == HeaderElement::publicMarker ||
                              item.element == HeaderElement::storageMarker
                          ? 20
                          : rowmetrics::iconButton;
        item.rect = centred(x, spans.at(i).second, h);
        x += spans.at(i).second + trail;
        l.headerItems.append(item);
    }
}

// The one layout walk: places a row's blocks from the top, each as high as
// `measure` says its lines are. (It is made for each measurer's own final
// type, so that its calls are direct: a list sizing 100k rows pays for no
// virtual call.)
template <class Measurer>
NoteRowLayout layOutRow(const NoteRowInput &input, int width, int topPadding, int bottomPadding,
                        const Measurer &measure)
{
    static_assert(std::is_base_of_v<RowMeasurer, Measurer> && std::is_final_v<Measurer>);
    NoteRowLayout l;
    const Notes &note = input.note;
    const bool main = input.type == ItemNoteType::note_main;
    const int cardWidth = qMin(rowmetrics::maxCardWidth, width - 16); // 8 px aside on narrow windows
    const int left = (width - cardWidth) / 2;
    const int innerLeft = left + 16;
    const int innerWidth = cardWidth - 32;
    int y = topPadding;
    const int cardTop = y;

    // Parent line.
    if (!input.extras.parentTitle.isEmpty() && input.type != ItemNoteType::note_attached) {
        measure.keepParentText(l, input.extras.parentTitle, innerWidth);
        l.parentLine = QRect(left, y, cardWidth, 44);
        y += 44;
        l.parentDivider = QRect(left + 8, y, cardWidth - 16, 1);
        y += 1;
    }

    // Header line.
    const int blockTop = y;
    l.header = QRect(left, y, cardWidth, rowmetrics::headerHeight);
    placeHeader(l, measure.headerElements(input), input);
    y += rowmetrics::headerHeight;

    // The three texts.
    const struct {
        const QString &stored;
        QFont font;
        int maxLines;
        TextRole role;
    } texts[] = {
        {note.privateComment, fontSize13(), commentLines, TextRole::privateComment},
        {note.title, boldFontSize13(), titleLines, TextRole::title},
        {note.comment, fontSize13(), commentLines, TextRole::comment},
    };
    for (const auto &text : texts) {
        if (text.stored.isEmpty())
            continue;
        MeasuredLines lines = measure.lines(text.stored, ownCharacters(text.stored, input.textHead), text.font,
                                            innerWidth, text.maxLines, main);
        l.needsLongerTexts = l.needsLongerTexts || lines.ranOut;
        const QRect rect(innerLeft, y, innerWidth, textHeight(lines.count, text.font));
        measure.keepText(l, text.role, text.font, rect, std::move(lines.shaped));
        y += rect.height() + 8;
    }
    l.noteBlock = QRect(left, blockTop, cardWidth, y - blockTop);

    // Links.
    const QList<Links> &links = input.extras.links;
    const QList<Files> others = nonImageFiles(input.extras.files);
    const QList<Files> images = imageFiles(input.extras.files);
    const int lineHeight13 = figuresOf(fontSize13()).height;
    if (!links.isEmpty() && (main || links.size() == 1)) {
        const int textLeft = innerLeft + 16 + 8 + 4;
        const int textWidth = qMax(10, left + cardWidth - 16 - 16 - textLeft);
        for (qsizetype i = 0; i < links.size(); ++i) {
            const Links &link = links.at(i);
            const QString title = shownLinkName(link.title, link.linkUrl);
            MeasuredLines titleLines = measure.lines(title, title.size(), fontSize13(), textWidth, 5, false);
            const int titleHeight = textHeight(titleLines.count, fontSize13());
            const int content = titleHeight + 4 + lineHeight13;
            const int h = qMax(40, content);
            const int top = y + (h - content) / 2;
            const LinkRowPlace place{QRect(innerLeft, y, innerWidth, h), QRect(textLeft, top, textWidth, titleHeight),
                                     QRect(textLeft, top + titleHeight + 4, textWidth, lineHeight13)};
            measure.keepLinkRow(l, place, std::move(titleLines.shaped), input, i);
            y += h + 8;
        }
    } else if (links.size() >= 2) {
        l.linksSummary = QRect(innerLeft, y, innerWidth, 44);
        measure.keepLinksSummary(l, input);
        y += 44 + (input.extras.files.isEmpty() ? 5 : 0);
    }

    // Attachments summary.
    if (!others.isEmpty()) {
        l.filesSummary = QRect(innerLeft, y, innerWidth, 44);
        measure.keepFilesSummary(l, others);
        y += 44;
    }

    // Image strip.
    if (!images.isEmpty()) {
        const int stripHeight =
            input.hasImageStrip ? imageStripHeight(int(images.size())) : rowmetrics::imageStripPlaceholderHeight;
        l.imageStrip = QRect(left, y, cardWidth, stripHeight);
        y += stripHeight;
    }

    l.card = QRect(left, cardTop, cardWidth, y - cardTop);
    l.height = y + bottomPadding;
    return l;
}

} // namespace

TextCut noteRowTextCut(ItemNoteType type)
{
    TextCut cut = shortNoteTexts();
    if (type == ItemNoteType::note_main) {
        cut.chars = int(mainRowTextLimit);
        return cut;
    }
    // As far as a row's estimated height looks (estimatedLineCount()) in
    // the widest row, in each text's font: the lines a row paints look
    // further only where they need to, and read the longer heads then.
    const int widest = rowmetrics::maxCardWidth - 32;
    const auto looked = [widest](const QFont &font, int maxLines) {
        return maxLines * std::max(1, widest / std::max(1, figuresOf(font).averageCharWidth)) + 64;
    };
    cut.chars = std::min(cut.chars, std::max(looked(boldFontSize13(), titleLines), looked(fontSize13(), commentLines)));
    return cut;
}

TextCut noteRowLongerTextCut()
{
    return shortNoteTexts();
}

int textHeadOf(const TextCut &cut)
{
    return cut.cuts() && cut.chars < noteRowLongerTextCut().chars ? cut.chars : 0;
}

NoteRowLayout layoutNoteRow(const NoteRowInput &input, int width, int topPadding, int bottomPadding)
{
    return layOutRow(input, width, topPadding, bottomPadding, ShapedRow());
}

int estimatedNoteRowHeight(const NoteRowInput &input, int width, int topPadding, int bottomPadding)
{
    return layOutRow(input, width, topPadding, bottomPadding, EstimatedRowHeight()).height;
}

int leastNoteRowHeight(const NoteRowInput &input, int topPadding, int bottomPadding)
{
    return layOutRow(input, rowmetrics::maxCardWidth + 16, topPadding, bottomPadding, LeastRowHeight()).height;
}

QList<RowHit> NoteRowLayout::controls() const
{
    QList<RowHit> list;
    if (!parentLine.isEmpty())
        list.append({RowControl::parentLine, 0});
    list.append({RowControl::noteBlock, 0});
    for (const HeaderItem &item : headerItems) {
        switch (item.element) {
        case HeaderElement::deleteButton:
            list.append({RowControl::deleteButton, 0});
            break;
        case HeaderElement::moveButton:
            list.append({RowControl::moveButton, 0});
            break;
        case HeaderElement::commentButton:
            list.append({RowControl::commentButton, 0});
            break;
        case HeaderElement::editButton:
            list.append({RowControl::editButton, 0});
            break;
        default:
            break;
        }
    }
    for (int i = 0; i < linkRows.size(); ++i)
        list.append({RowControl::linkRow, i});
    if (!linksSummary.isEmpty())
        list.append({RowControl::linksSummary, 0});
    if (!filesSummary.isEmpty())
        list.append({RowControl::filesSummary, 0});
    return list;
}

QString NoteRowLayout::controlName(const RowHit &hit) const
{
    switch (hit.control) {
    case RowControl::none:
    case RowControl::imageStrip:
        return {};
    case RowControl::parentLine:
        return QStringLiteral("Parent note: ") + parentText.value(0);
    case RowControl::noteBlock:
        return QStringLiteral("Open note");
    case RowControl::deleteButton:
        return QStringLiteral("Delete Forever");
    case RowControl::moveButton:
        return QStringLiteral("Move To ...");
    case RowControl::commentButton:
        return QStringLiteral("Note Comment");
    case RowControl::editButton:
        return QStringLiteral("Edit Note");
    case RowControl::linkRow: {
        if (hit.index >= linkRows.size())
            return {};
        const LinkItem &link = linkRows.at(hit.index);
        return QStringLiteral("Link: ") + link.titleLines.join(QLatin1Char(' ')) +
               (link.host.isEmpty() ? QString() : QStringLiteral(", ") + link.host);
    }
    case RowControl::linksSummary:
        return QStringLiteral("Links: ") + linksSummaryTitle + QStringLiteral(", ") + linksSummaryBadge;
    case RowControl::filesSummary:
        return QStringLiteral("Attachments: ") + filesSummaryName +
               (filesSummaryBadge.isEmpty() ? QString() : QStringLiteral(", ") + filesSummaryBadge);
    }
    return {};
}

QRect NoteRowLayout::rectOf(const RowHit &hit) const
{
    auto headerRect = [this](HeaderElement element) {
        for (const HeaderItem &item : headerItems)
            if (item.element == element)
                return item.rect;
        return QRect();
    };
    switch (hit.control) {
    case RowControl::none:
        return {};
    case RowControl::parentLine:
        return parentLine;
    case RowControl::noteBlock:
        return noteBlock;
    case RowControl::deleteButton:
        return headerRect(HeaderElement::deleteButton);
    case RowControl::moveButton:
        return headerRect(HeaderElement::moveButton);
    case RowControl::commentButton:
        return headerRect(HeaderElement::commentButton);
    case RowControl::editButton:
        return headerRect(HeaderElement::editButton);
    case RowControl::linkRow:
        return hit.index < linkRows.size() ? linkRows.at(hit.index).rect : QRect();
    case RowControl::linksSummary:
        return linksSummary;
    case RowControl::filesSummary:
        return filesSummary;
    case RowControl::imageStrip:
        return imageStrip;
    }
    return {};
}

RowHit NoteRowLayout::hitAt(const QPoint &point) const
{
    if (!card.contains(point))
        return {};
    // Buttons first: they sit inside the note block.
    for (const RowHit &hit : controls())
        if (hit.control != RowControl::noteBlock && rectOf(hit).contains(point))
            return hit;
    if (imageStrip.contains(point))
        return {RowControl::imageStrip, 0};
    if (noteBlock.contains(point))
        return {RowControl::noteBlock, 0};
    return {};
}

} // namespace tsy
