/*
 * Paints a note list's rows, plus a keyboard-help footer row, and tells the view how tall they
 * are. A row's layout comes from layoutNoteRow() and is cached under the model's row key, together
 * with the note, extras, uid, width and paddings it was made from. It is reused only while all of
 * these still match, and once the cache outgrows maxLayoutsKept it is cut back to the half most
 * recently used. Heights are kept separately by row number in m_rowHeights, where 0 means not yet
 * measured. rowsInserted(), rowsRemoved() and rowsMoved() must be called as the model changes so
 * these slots stay lined up with the rows, and recheck() and setRowWidth() clear them. Rows never
 * laid out get an estimated height instead of a full layout.
 */
#include "NoteRowDelegate.h"

#include "NoteRowsModel.h"
#include "app/Shortcuts.h"
#include "app/Theme.h"
#include "platform/widgets/ColourEmoji.h"
#include "platform/widgets/ImageLoader.h"

#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace tsy
{

namespace
{

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// Fills a rounded rect and centres the text in it. The painter's font and pen stay changed
// afterwards.
void drawCapsule(QPainter *p, const QRect &rect, const QString &text, const QColor &fg, const QColor &bg,
                 const QFont &font, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), radius, radius);
    p->fillPath(path, bg);
    p->setFont(font);
    p->setPen(fg);
    p->drawText(rect, Qt::AlignCenter, text);
}

void drawIcon(QPainter *p, const QString &symbol, const QColor &color, const QRect &rect)
{
    symbolIcon(symbol, color).paint(p, rect);
}

// The part of the paint device this paint can change, in the painter's
// coordinates; null when it is not known (all of it).
QRect paintedArea(QPainter *p)
{
    QRect area;
    // The system clip is in device coordinates, hence the inverted device transform. If that
    // transform cannot be inverted, this part leaves the area unknown.
    const QRegion system = p->paintEngine() ? p->paintEngine()->systemClip() : QRegion();
    bool invertible = false;
    const QTransform toPainter = p->deviceTransform().inverted(&invertible);
    if (!system.isEmpty() && invertible)
        area = toPainter.mapRect(system.boundingRect());
    // A painter clip narrows the area further; with no usable system clip, the painter clip alone
    // is used.
    if (p->hasClipping()) {
        const QRect clip = p->clipBoundingRect().toAlignedRect();
        area = area.isNull() ? clip : area & clip;
    }
    return area;
}

// Lines one below the other, 2 px apart, each shaped on its first paint
// only; lines a line's height or more outside `area` (when known) are not
// drawn: a paint would change nothing there (a long text of a note window's
// row is mostly off screen).
void drawLines(QPainter *p, ShapedLines &lines, const QFont &font, const QColor &color, const QRect &rect,
               const QRect &area)
{
    p->setFont(font);
    p->setPen(color);
    // Each line advances by the font's height plus 2 px. For example, a 16 px font places lines at
    // top, top+18 and top+36.
    const int lineHeight = QFontMetrics(font).height();
    int y = rect.top();
    for (qsizetype i = 0; i < lines.lines().size(); ++i) {
        const QRect lineRect(rect.left(), y, rect.width(), lineHeight);
        // The test widens the line by one line height on each side, so a line just outside the
        // area is still drawn. A null area draws every line.
        if (area.isNull() || lineRect.adjusted(0, -lineHeight, 0, lineHeight).intersects(area))
            lines.draw(p, i, lineRect);
        // y advances for skipped lines too, so later lines keep their places.
        y += lineHeight + 2;
    }
}

void drawFocusRing(QPainter *p, const QRect &rect)
{
    // Saved and restored so the ring's pen and empty brush do not leak into later drawing.
    p->save();
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(icColorMain(), 2));
    // Inset by 1 px so the 2 px pen stays inside the rect.
    p->drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), 4, 4);
    p->restore();
}

// A key cap of the help footer: the key's name on a grey cap, at least 20 wide.
int keyCapWidth(const QString &key)
{
    QFont font = fontSize13();
    font.setPixelSize(12);
    // The text width plus 10 px of padding, never below 20. For example, a key name 30 px wide
    // gives a 40 px cap, and one 6 px wide gives 20.
    return qMax(20, QFontMetrics(font).horizontalAdvance(key) + 10);
}

void drawKeyCap(QPainter *p, const QRect &rect, const QString &key)
{
    p->save();
    p->setOpacity(0.5);
    QPainterPath cap;
    cap.addRoundedRect(QRectF(rect), 4, 4);
    p->fillPath(cap, QColor(0x8E, 0x8E, 0x93, 128));
    QFont font = fontSize13();
    font.setPixelSize(12);
    p->setFont(font);
    // The cap is faint; its letters are not (at least 4.5:1 on the cap).
    p->setOpacity(1.0);
    p->setPen(txtColorMain());
    p->drawText(rect, Qt::AlignCenter, key);
    p->restore();
}

} // namespace

// Each line is a label followed by parts. Parts starting with "key:" are drawn as key caps; the
// rest are plain words. helpFooterText() and paintFooter() both read this format, and
// footerHeight() counts its lines, so all three depend on it.
QList<QStringList> helpFooterLines()
{
    // The arrow keys drawn as arrows, as the note window's hints draw them.
    auto keys = [](Shortcut shortcut) {
        static const QHash<QString, QString> arrows{{QStringLiteral("Up"), QStringLiteral("↑")},
                                                    {QStringLiteral("Down"), QStringLiteral("↓")},
                                                    {QStringLiteral("Left"), QStringLiteral("←")},
                                                    {QStringLiteral("Right"), QStringLiteral("→")}};
        QStringList caps;
        for (const QString &name : shortcutKeyNames(shortcutKeys(shortcut)))
            caps << QStringLiteral("key:") + arrows.value(name, name);
        return caps;
    };
    const QString ctrl = QStringLiteral("key:") + modifierKeyName(newWindowClickModifier);
    const QString alt = QStringLiteral("key:") + modifierKeyName(editNoteClickModifier);
    // Only the first position's keys and the last key of the fifth are shown, with "..." between
    // them. last() requires the fifth and the bottom shortcuts to have at least one key each.
    const QStringList first = keys(Shortcut::openListPosition1);
    const QStringList last = keys(Shortcut::openListPosition5);
    const QStringList top = keys(Shortcut::scrollListToTop);
    const QStringList bottom = keys(Shortcut::scrollListToBottom);
    return {
        QStringList{QStringLiteral("Add Note")} + keys(Shortcut::newNote),
        {QStringLiteral("Edit Note"), alt, QStringLiteral("+ note click")},
        QStringList{QStringLiteral("Open Note by list position")} + first +
            QStringList{QStringLiteral("..."), last.last()},
        {QStringLiteral("Open Note in New Window"), ctrl, QStringLiteral("+ note click")},
        QStringList{QStringLiteral("Scroll to top / bottom")} + top + QStringList{QStringLiteral("/"), bottom.last()},
        QStringList{QStringLiteral("Open New Storage Window")} + keys(Shortcut::newWindow),
    };
}

QString helpFooterText()
{
    QStringList read;
    for (const QStringList &line : helpFooterLines()) {
        QString text = line.first() + QLatin1Char(':');
        bool afterKey = false;
        for (qsizetype i = 1; i < line.size(); ++i) {
            const bool key = line.at(i).startsWith(QLatin1String("key:"));
            // Consecutive keys are joined with "+", everything else with a space. For example,
            // ["Add Note", "key:Ctrl", "key:N"] gives "Add Note: Ctrl+N", and ["Edit Note",
            // "key:Alt", "+ note click"] gives "Edit Note: Alt + note click".
            text += (key && afterKey ? QStringLiteral("+") : QStringLiteral(" ")) + (key ? line.at(i).mid(4) : line.at(i));
            afterKey = key;
        }
        read << text;
    }
    return read.join(QLatin1Char('\n'));
}

NoteRowDelegate::NoteRowDelegate(ItemNoteType type, const WindowEnv &env, QObject *parent)
    : QStyledItemDelegate(parent), m_type(type), m_env(env)
{
    // Only non-null images for URLs this delegate asked for fire faviconArrived(), so loads
    // started elsewhere are ignored.
    connect(&ImageLoader::shared(), &ImageLoader::finished, this, [this](const QUrl &url, const QImage &image) {
        if (!image.isNull() && m_faviconsAsked.contains(url))
            Q_EMIT faviconArrived();
    });
}

void NoteRowDelegate::drawFavicon(QPainter *p, const QUrl &url, const QRect &rect) const
{
    // FaviconView's look without a widget per link: the site's icon from the
    // shared image cache, the "link" symbol until (unless) it has come.
    const QImage image = url.isEmpty() ? QImage() : ImageLoader::shared().cachedImage(url);
    if (!image.isNull()) {
        p->drawImage(QRectF(rect), image);
        return;
    }
    drawIcon(p, QStringLiteral("link"), icColorLight(), rect);
    // Each URL is asked for at most once, even if its load fails: m_faviconsAsked is never cleared
    // in this code.
    if (!url.isEmpty() && !m_faviconsAsked.contains(url)) {
        m_faviconsAsked.insert(url);
        // Asked once the paint is over: the first request sets up the network
        // and its certificates, which would hold back the first frame.
        if (m_faviconsToLoad.isEmpty())
            QTimer::singleShot(0, this, [this] {
                for (const QUrl &asked : std::exchange(m_faviconsToLoad, {}))
                    ImageLoader::shared().load(asked);
            });
        m_faviconsToLoad.append(url);
    }
}

void NoteRowDelegate::setRowWidth(int width)
{
    // A new width clears every remembered height. Cached layouts are kept, because they store
    // their own width and are checked against it.
    if (width != m_width)
        m_rowHeights.clear();
    m_width = width;
}

void NoteRowDelegate::recheck(const QStringList &keys, int first, int last) const
{
    for (const QString &key : keys)
        if (const auto found = m_layouts.find(key); found != m_layouts.end()) {
            // Marked stale rather than removed. rowHeight() then lays the row out again, while
            // layoutFor() still reuses the entry if its inputs match.
            found->current = false;
            if (found->fromLongerHeads)
                found->width = 0; // (fits no width: laid out again, the longer heads read again)
        }
    // The heights of rows first..last are zeroed so sizeHint() measures them again. The range is
    // clipped to the stored heights: first=3, last=10 with 6 heights zeroes rows 3 to 5.
    const int end = std::min(last + 1, int(m_rowHeights.size()));
    if (first < end)
        std::fill(m_rowHeights.begin() + std::max(first, 0), m_rowHeights.begin() + end, 0);
}

void NoteRowDelegate::rowsInserted(int first, int count)
{
    // Inserted rows start at 0 (unmeasured). An insert past the end is ignored, since rows beyond
    // the stored heights have none anyway.
    if (first >= 0 && first <= int(m_rowHeights.size()))
        m_rowHeights.insert(m_rowHeights.begin() + first, count, 0);
}

void NoteRowDelegate::rowsRemoved(int first, int count)
{
    const int size = int(m_rowHeights.size());
    // Removal is clipped at the end: first=4, count=5 with 6 heights erases only rows 4 and 5.
    if (first >= 0 && first < size)
        m_rowHeights.erase(m_rowHeights.begin() + first, m_rowHeights.begin() + std::min(first + count, size));
}

void NoteRowDelegate::rowsMoved(int first, int count, int destination)
{
    // (rows past the heights given so far have none yet)
    const int reach = std::max(first + count, destination);
    if (first < 0 || count <= 0)
        return;
    if (reach > int(m_rowHeights.size()))
        m_rowHeights.resize(reach, 0);
    const auto rows = m_rowHeights.begin();
    // The block moves by rotation; destination is the slot before which the block lands. For
    // example, first=5, count=2, destination=1 puts rows 5 and 6 at 1 and 2, and destination=10
    // puts them at 8 and 9. A destination inside the block changes nothing.
    if (destination < first)
        std::rotate(rows + destination, rows + first, rows + first + count);
    else if (destination > first + count)
        std::rotate(rows + first, rows + first + count, rows + destination);
}

void NoteRowDelegate::rememberRowHeight(int row, int height) const
{
    if (row < 0)
        return;
    // Grows as needed with 0 fill, so rows measured out of order do not shift other rows.
    if (row >= int(m_rowHeights.size()))
        m_rowHeights.resize(row + 1, 0);
    m_rowHeights[row] = height;
}

void NoteRowDelegate::setFocusedControl(const QPersistentModelIndex &index, const RowHit &hit)
{
    m_focusIndex = index;
    m_focusHit = hit;
}

bool NoteRowDelegate::hasImageStripHook() const
{
    return m_env.hooks && m_env.hooks->imagesStrip;
}

namespace
{
// Whether a texts are the same: the same shared data (the usual case: the
// row's note as the model holds it), else compared. A 20 MB comment is
// compared once after it changed, not on every paint.
bool sameText(const QString &a, const QString &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool sameNote(const Notes &a, const Notes &b)
{
    if (!sameText(a.title, b.title) || !sameText(a.comment, b.comment) ||
        !sameText(a.privateComment, b.privateComment))
        return false;
    // Copies with the three texts blanked compare everything else, so operator== does not compare
    // the texts that were already checked cheaply.
    Notes left = a, right = b;
    left.title = right.title = left.comment = right.comment = left.privateComment = right.privateComment = QString();
    return left == right;
}
} // namespace

NoteRowInput NoteRowDelegate::inputFor(const QModelIndex &index) const
{
    NoteRowInput input = inputForHeight(index);
    // Favicons are added only here; inputForHeight() leaves them out.
    input.favicons = index.data(NoteRowsModel::FaviconsRole).value<QList<QUrl>>();
    return input;
}

// Reads everything a height needs except favicons; rowHeight() uses it to estimate rows that have
// no cached layout.
NoteRowInput NoteRowDelegate::inputForHeight(const QModelIndex &index) const
{
    NoteRowInput input;
    input.note = index.data(NoteRowsModel::NoteRole).value<Notes>();
    input.extras = index.data(NoteRowsModel::ExtrasRole).value<NoteRowExtras>();
    input.uid = index.data(NoteRowsModel::UserIdRole).toString();
    input.type = m_type;
    input.hasImageStrip = hasImageStripHook();
    // The model's text head; layoutShown() sets it to 0 when it switches to the longer texts.
    input.textHead = index.data(NoteRowsModel::TextHeadRole).toInt();
    return input;
}

bool NoteRowDelegate::CachedLayout::fits(const NoteRowInput &input, int width, int top, int bottom) const
{
    // Compares the stored inputs, not the key: a layout for the same key with another width,
    // padding, note, extras or user is not reused.
    return this->width == width && this->top == top && this->bottom == bottom && sameNote(note, input.note) &&
           extras == input.extras && uid == input.uid;
}

NoteRowLayout NoteRowDelegate::layoutShown(const QModelIndex &index, const NoteRowInput &input, int width, int top,
                                           int bottom, bool *fromLongerHeads)
{
    NoteRowLayout layout = layoutNoteRow(input, width, top, bottom);
    if (fromLongerHeads)
        *fromLongerHeads = layout.needsLongerTexts;
    // If the cut texts suffice, the first layout is returned. Otherwise the model's longer texts
    // are read and the row is laid out a second time, so such a row costs two layouts.
    if (!layout.needsLongerTexts)
        return layout;
    // Its lines show more of a text than the head the row keeps.
    NoteRowInput longer = input;
    longer.note = index.data(NoteRowsModel::LongerTextsRole).value<Notes>();
    longer.textHead = 0;
    return layoutNoteRow(longer, width, top, bottom);
}

NoteRowLayout NoteRowDelegate::layoutAt(const QModelIndex &index, int width) const
{
    // Always lays out afresh, without reading or writing the layout cache or the row heights.
    return layoutShown(index, inputFor(index), width, index.data(NoteRowsModel::TopPaddingRole).toInt(),
                       index.data(NoteRowsModel::BottomPaddingRole).toInt());
}

NoteRowLayout NoteRowDelegate::layoutFor(const QModelIndex &index) const
{
    const QString key = index.data(NoteRowsModel::KeyRole).toString();
    const int top = index.data(NoteRowsModel::TopPaddingRole).toInt();
    const int bottom = index.data(NoteRowsModel::BottomPaddingRole).toInt();
    const NoteRowInput input = inputFor(index);
    const auto found = m_layouts.find(key);
    // A hit stamps the entry with the next counter value, which forgetOldLayouts() uses as its
    // age.
    if (found != m_layouts.end() && found->fits(input, m_width, top, bottom)) {
        found->current = true;
        found->used = ++m_layoutsAsked;
        return found->layout;
    }
    bool fromLongerHeads = false;
    const NoteRowLayout layout = layoutShown(index, input, m_width, top, bottom, &fromLongerHeads);
    // (kept with the note as the row holds it, which later rows are compared with)
    m_layouts.insert(key, CachedLayout{input.note, input.extras, input.uid, m_width, top, bottom, layout, true,
                                       ++m_layoutsAsked, fromLongerHeads});
    rememberRowHeight(index.row(), 0); // the row is placed anew at its layout's height
    // Trimming runs only after an insert pushes the cache past maxLayoutsKept, never on a hit.
    if (m_layouts.size() > maxLayoutsKept)
        forgetOldLayouts();
    return layout;
}

void NoteRowDelegate::forgetOldLayouts() const
{
    std::vector<quint64> used;
    used.reserve(m_layouts.size());
    for (const CachedLayout &cached : std::as_const(m_layouts))
        used.push_back(cached.used);
    // nth_element places at `kept` the value with maxLayoutsKept/2 - 1 larger values after it, and
    // every older entry is removed. The counters are unique, so exactly maxLayoutsKept/2 entries
    // remain. For example, with maxLayoutsKept 100 and 101 entries, the 50 most recently used
    // stay.
    const auto kept = used.end() - maxLayoutsKept / 2;
    std::nth_element(used.begin(), kept, used.end());
    const quint64 oldestKept = *kept;
    m_layouts.removeIf([oldestKept](const auto &cached) { return cached.value().used < oldestKept; });
}

QSize NoteRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const int row = index.row();
    // A remembered height above 0 answers at once. A 0, or a row past the stored heights, is
    // measured again and remembered.
    if (row >= 0 && row < int(m_rowHeights.size()) && m_rowHeights[row] > 0)
        return QSize(m_width, m_rowHeights[row]);
    const int height = rowHeight(index);
    rememberRowHeight(row, height);
    return QSize(m_width, height);
}

int NoteRowDelegate::rowHeight(const QModelIndex &index) const
{
    if (index.data(NoteRowsModel::KindRole).toInt() == int(NoteRowsModel::Kind::footer))
        return footerHeight();
    const QString key = index.data(NoteRowsModel::KeyRole).toString();
    const auto found = m_layouts.constFind(key);
    // A current layout at this width gives the exact height without reading the note from the
    // model.
    if (found != m_layouts.constEnd() && found->current && found->width == m_width)
        return found->layout.height;
    // A row once shown keeps an exact height; one never shown gets a height
    // told from its texts' lengths, until the list shows it.
    if (found != m_layouts.constEnd())
        return layoutFor(index).height;
    const int top = index.data(NoteRowsModel::TopPaddingRole).toInt();
    const int bottom = index.data(NoteRowsModel::BottomPaddingRole).toInt();
    const NoteRowInput input = inputForHeight(index);
    // (kept by row only: a long list's rows never shown hold no copy of their notes here)
    return estimatedNoteRowHeight(input, m_width, top, bottom);
}

int NoteRowDelegate::footerHeight() const
{
    // A top margin of 8, then 24 px per help line, then 4 + 24 more. With the six lines of
    // helpFooterLines() that is 8 + 144 + 28 = 180 px.
    return 8 + int(helpFooterLines().size()) * 24 + 4 + 24;
}

void NoteRowDelegate::paintFooter(QPainter *p, const QRect &rect) const
{
    const QList<QStringList> lines = helpFooterLines();
    const QFont font = fontSize13();
    const QFontMetrics metrics(font);
    // The block is centred as a whole, its lines aligned to the leading edge.
    int blockWidth = 0;
    // Estimates a line's width from the same pieces the drawing loop uses. For example, a 60 px
    // label with one 30 px key cap gives 8+60+8+30+4 = 110.
    auto lineWidth = [&](const QStringList &line) {
        int w = 8 + metrics.horizontalAdvance(line.first()) + 8;
        for (int i = 1; i < line.size(); ++i) {
            const QString &part = line.at(i);
            if (part.startsWith(QLatin1String("key:")))
                w += keyCapWidth(part.mid(4)) + 4;
            else
                w += metrics.horizontalAdvance(part) + 8;
        }
        return w;
    };
    for (const QStringList &line : lines)
        blockWidth = qMax(blockWidth, lineWidth(line));
    // The left edge of the centred block; a block wider than the row starts at the row's left.
    const int left = rect.left() + qMax(0, (rect.width() - blockWidth) / 2);
    int y = rect.top() + 8;
    p->setFont(font);
    for (const QStringList &line : lines) {
        int x = left + 8;
        p->setPen(txtColorLight());
        p->setFont(font);
        const int w = metrics.horizontalAdvance(line.first());
        p->drawText(QRect(x, y, w, 20), Qt::AlignVCenter, line.first());
        x += w + 8;
        for (int i = 1; i < line.size(); ++i) {
            const QString &part = line.at(i);
            const bool last = i == line.size() - 1;
            // A key followed by "..." or "/" gets no gap after it, so the separator sits against
            // it. The last part never adds trailing space.
            const bool beforeText = !last && !line.at(i + 1).startsWith(QLatin1String("key:")) &&
                                    (line.at(i + 1) == QLatin1String("...") || line.at(i + 1) == QLatin1String("/"));
            if (part.startsWith(QLatin1String("key:"))) {
                const int cw = keyCapWidth(part.mid(4));
                drawKeyCap(p, QRect(x, y, cw, 20), part.mid(4));
                x += cw + (last || beforeText ? 0 : 4);
            } else {
                // "+ note click" sits flush after its key cap; other words get 4 px on each side.
                const int pad = part == QLatin1String("+ note click") ? 0 : 4;
                const int tw = metrics.horizontalAdvance(part);
                p->setPen(txtColorLight());
                p->setFont(font);
                p->drawText(QRect(x + pad, y, tw, 20), Qt::AlignVCenter, part);
                x += tw + 2 * pad;
            }
        }
        // Must stay at 24 so the footer fits the height footerHeight() reports.
        y += 24;
    }
}

void NoteRowDelegate::setDropHover(const QPersistentModelIndex &index, bool outline)
{
    m_dropIndex = index;
    // The outline is on only for a valid index, so passing an invalid index also clears it.
    m_dropOutline = index.isValid() && outline;
}

void NoteRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Every path out restores this, including the early return for the footer.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (index.data(NoteRowsModel::KindRole).toInt() == int(NoteRowsModel::Kind::footer)) {
        paintFooter(p, option.rect);
        p->restore();
        return;
    }
    const NoteRowInput input = inputFor(index);
    const NoteRowLayout l = layoutFor(index);
    // From here all drawing uses row-local coordinates, matching the layout's rects. paintedArea()
    // is read after the translate, so it is in the same coordinates.
    p->translate(option.rect.topLeft());
    const QRect area = paintedArea(p);
    const Notes &note = input.note;

    // Card.
    const bool pinnedLook = m_type == ItemNoteType::storage && isPinned(note);
    QPainterPath card;
    card.addRoundedRect(QRectF(l.card), 8, 8);
    p->fillPath(card, pinnedLook ? bgColorSecondPinned() : bgColorSecond());
    // The card's focus ring needs both selection and focus.
    if (option.state & QStyle::State_Selected && option.state & QStyle::State_HasFocus)
        drawFocusRing(p, l.card);
    if (showsDropOutline(index)) {
        p->save();
        QPen pen(withAlpha(icColorMain(), 0.7), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(l.card).adjusted(1, 1, -1, -1), 4, 4);
        p->restore();
    }

    // Parent line.
    if (!l.parentLine.isEmpty()) {
        p->setFont(fontSize13());
        p->setPen(txtColorLight());
        // Only the first entry of parentText is drawn, inset 16 px on each side; value(0) yields
        // an empty string when there is none.
        drawLineWithColourEmoji(p, l.parentLine.adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                l.parentText.value(0));
        p->fillRect(l.parentDivider, withAlpha(bgDividerLight(), 0.1));
    }

    // Header.
    for (const NoteRowLayout::HeaderItem &item : l.headerItems) {
        switch (item.element) {
        case HeaderElement::pinIcon:
            drawIcon(p, QStringLiteral("pin.fill"), icColorLight(), item.rect);
            break;
        case HeaderElement::childCount:
            drawCapsule(p, item.rect, item.text, txtColorCounter(), bgColorCounter(), fontSize12Counter(), 10);
            break;
        case HeaderElement::binMarker:
            drawCapsule(p, item.rect, item.text, colorBadgeWhite(), colorBinMarkerRed(), fontSize12Counter(), 10);
            break;
        case HeaderElement::publicMarker: {
            const QFontMetrics metrics(fontSize12Counter());
            const int dateWidth = metrics.horizontalAdvance(item.text);
            p->setFont(fontSize12Counter());
            p->setPen(txtColorLight());
            p->drawText(QRect(item.rect.left(), item.rect.top(), dateWidth, item.rect.height()), Qt::AlignVCenter,
                        item.text);
            // The marker's rect holds both the date text and the capsule; the capsule takes
            // whatever is left 8 px after the date.
            const QRect capsule(item.rect.left() + dateWidth + 8, item.rect.top(), item.rect.width() - dateWidth - 8,
                                item.rect.height());
            drawCapsule(p, capsule, QStringLiteral("public"), colorBadgeWhite(), colorPublicMarkerBlue(),
                        fontSize12Counter(), 10);
            break;
        }
        case HeaderElement::storageMarker: {
            QPainterPath path;
            path.addRoundedRect(QRectF(item.rect), 10, 10);
            p->fillPath(path, icColorMain());
            QRect textRect = item.rect;
            // A note with a parent gets a bookmark icon, and its text area starts 12 px in.
            if (!note.idParent.isEmpty()) {
                drawIcon(p, QStringLiteral("bookmark.fill"), txtColorCounter(),
                         QRect(item.rect.left() + 8, item.rect.center().y() - 5, 10, 10));
                textRect.setLeft(item.rect.left() + 12);
            }
            p->setFont(fontSize12Counter());
            p->setPen(txtColorCounter());
            p->drawText(textRect, Qt::AlignCenter, item.text.trimmed());
            break;
        }
        case HeaderElement::deleteButton:
            drawIcon(p, QStringLiteral("trash"), icColorMain(), item.rect.adjusted(3, 3, -3, -3));
            break;
        case HeaderElement::moveButton:
            drawIcon(p, QStringLiteral("arrowshape.turn.up.right"), icColorMain(), item.rect.adjusted(3, 3, -3, -3));
            break;
        case HeaderElement::commentButton:
            drawIcon(p, QStringLiteral("text.bubble"), icColorMain(), item.rect.adjusted(3, 3, -3, -3));
            break;
        case HeaderElement::editButton:
            drawIcon(p, QStringLiteral("square.and.pencil"), icColorMain(), item.rect.adjusted(4, 2, -2, -4));
            break;
        }
    }

    // Texts.
    for (const TextBlock &block : l.texts)
        drawLines(p, *block.shaped, block.font,
                  block.role == TextRole::privateComment ? txtColorLight() : txtColorMain(), block.rect, area);

    // Links.
    for (const NoteRowLayout::LinkItem &link : l.linkRows) {
        // A 16 px favicon, vertically centred on the link row.
        drawFavicon(p, link.favicon, QRect(link.rect.left(), link.rect.center().y() - 8, 16, 16));
        drawLines(p, *link.shapedTitle, fontSize13(), txtColorMain(), link.titleRect, area);
        drawLines(p, *link.shapedHost, fontSize13(), txtColorLight(), link.hostRect, area);
        drawIcon(p, QStringLiteral("chevron.right"), icColorLight(),
                 QRect(link.rect.right() - 12, link.rect.center().y() - 6, 12, 12));
    }
    if (!l.linksSummary.isEmpty()) {
        const NoteRowLayout::SummaryParts &parts = l.linksSummaryParts;
        drawFavicon(p, l.linksSummaryFavicon, parts.icon);
        // (the title elided to its room when the row was laid out)
        p->setFont(fontSize13());
        p->setPen(txtColorMain());
        l.linksSummaryLines->draw(p, 0, parts.first);
        p->setPen(txtColorLight());
        l.linksSummaryLines->draw(p, 1, parts.second);
        drawCapsule(p, parts.badge, l.linksSummaryBadge, txtColorCounter(), bgColorCounter(), fontSize13Counter(), 10);
    }
    if (!l.filesSummary.isEmpty()) {
        const NoteRowLayout::SummaryParts &parts = l.filesSummaryParts;
        drawIcon(p, QStringLiteral("paperclip"), icColorLight(), parts.icon);
        // An empty badge rect means no file count is drawn.
        if (!parts.badge.isEmpty())
            drawCapsule(p, parts.badge, l.filesSummaryBadge, txtColorCounter(), bgColorCounter(), fontSize13Counter(),
                        10);
        p->setFont(fontSize13());
        p->setPen(txtColorLight());
        p->drawText(parts.second, Qt::AlignVCenter, l.filesSummarySize);
        p->setPen(txtColorMain());
        // The file name is elided to its room here, at paint time, unlike the links summary, whose
        // lines were cut at layout.
        drawLineWithColourEmoji(
            p, parts.first, Qt::AlignVCenter,
            QFontMetrics(fontSize13()).elidedText(l.filesSummaryName, Qt::ElideRight, parts.first.width()));
    }

    // Image strip: the viewer's strip is a widget over this area; without
    // it, a plain band that says how many pictures the note has.
    if (!l.imageStrip.isEmpty() && !input.hasImageStrip) {
        const QRect band = l.imageStrip.adjusted(16, 8, -16, -8);
        QPainterPath path;
        path.addRoundedRect(QRectF(band), 6, 6);
        p->fillPath(path, withAlpha(bgColorPlaceholder(), 0.25));
        // Counts only image files among the extras: 1 gives "1 image", 3 gives "3 images".
        const int count = int(imageFiles(input.extras.files).size());
        drawIcon(p, QStringLiteral("photo"), icColorLight(), QRect(band.left() + 12, band.center().y() - 10, 20, 20));
        p->setFont(fontSize13());
        p->setPen(txtColorLight());
        p->drawText(band.adjusted(44, 0, 0, 0), Qt::AlignVCenter,
                    count == 1 ? QStringLiteral("1 image") : QStringLiteral("%1 images").arg(count));
    }

    // Keyboard focus on one control of the current row.
    if (m_focusIndex == index && m_focusHit.control != RowControl::none &&
        m_focusHit.control != RowControl::noteBlock && (option.state & QStyle::State_HasFocus))
        drawFocusRing(p, l.rectOf(m_focusHit).adjusted(-2, -2, 2, 2));
    // Restores the state saved at the start, undoing the translate and the render hint before the
    // next row.
    p->restore();
}

QWidget *NoteRowDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // Without the hook no editor is created, and paint() draws the plain band in its place.
    if (!hasImageStripHook())
        return nullptr;
    const NoteRowInput input = inputFor(index);
    // The strip gets only the note's image files, with the parent passed in.
    return m_env.hooks->imagesStrip(input.note.postId, imageFiles(input.extras.files), m_env, parent);
}

void NoteRowDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    // Placed over the layout's strip rect, moved into view coordinates. paint() leaves that rect
    // empty when the hook exists.
    editor->setGeometry(layoutFor(index).imageStrip.translated(option.rect.topLeft()));
}

} // namespace tsy
