#pragma once

#include "ShapedLines.h"
#include "store/Errors.h"
#include "store/NoteFacts.h"
#include "store/NoteRowExtras.h"

#include <QFont>
#include <QRect>
#include <QStringList>
#include <QUrl>
#include <memory>

namespace tsy
{

// Everything one note row draws from: the note, its extras, where it is
// shown and who looks at it.
struct NoteRowInput {
    Notes note;
    NoteRowExtras extras;
    ItemNoteType type = ItemNoteType::storage;
    QString uid;                // the signed-in user's id
    QList<QUrl> favicons;       // the favicon request of each link (extras.links order)
    bool hasImageStrip = false; // the strip widget of the viewer is shown over the strip area
    // The note's texts are heads of textHead characters (noteRowTextCut()):
    // one that ends with an ellipsis after them may go on. A row laid out
    // from them says when its lines need more (needsLongerTexts). 0: the
    // texts are as long as a row ever shows them.
    int textHead = 0;
};

// The elements of a row's header line, in drawing order.
enum class HeaderElement {
    pinIcon,
    childCount,
    binMarker,
    publicMarker,
    storageMarker,
    deleteButton,
    moveButton,
    commentButton,
    editButton,
};
QList<HeaderElement> headerElements(const NoteRowInput &input);

// The text of the storage marker: "storage", with a bookmark in front for a
// child note.
QString storageMarkerText(const Notes &note);

// The parts of a row a click or a key can act on.
enum class RowControl {
    none,
    parentLine,   // shows the parent note
    noteBlock,    // opens the note (the modifiers decide how)
    deleteButton, // asks to delete a note in the bin for good
    moveButton,   // the move-to picker
    commentButton,
    editButton,
    linkRow,      // opens the link (index)
    linksSummary, // the links sheet
    filesSummary, // the attachments sheet
    imageStrip,
};

struct RowHit {
    RowControl control = RowControl::none;
    int index = 0; // linkRow: which link
    friend bool operator==(const RowHit &, const RowHit &) = default;
};

// Which of the note's texts a text block shows, in drawing order.
enum class TextRole { privateComment, title, comment };

// A laid-out block of text lines.
struct TextBlock {
    QStringList lines;
    QFont font;
    QRect rect;
    TextRole role = TextRole::title;
    std::shared_ptr<ShapedLines> shaped; // the lines as painted
};

// The geometry of one row at a width: the card and every element in it, in
// the row's own coordinates (0, 0 is the top-left of the list row).
struct NoteRowLayout {
    QRect card;
    QRect parentLine;
    QRect parentDivider;
    QStringList parentText;
    QRect header;
    struct HeaderItem {
        HeaderElement element;
        QRect rect;
        QString text; // counters, markers, the public date
    };
    QList<HeaderItem> headerItems;
    QRect noteBlock; // header and texts
    QList<TextBlock> texts;
    struct LinkItem {
        QRect rect;
        QStringList titleLines;
        QString host;
        QUrl favicon;
        QRect titleRect;
        QRect hostRect;
        std::shared_ptr<ShapedLines> shapedTitle; // titleLines as painted
        std::shared_ptr<ShapedLines> shapedHost;  // the host as painted
    };
    QList<LinkItem> linkRows;
    // Where the parts of a summary line go (the links', the attachments').
    struct SummaryParts {
        QRect icon;   // the first link's favicon, the paperclip
        QRect first;  // the first link's title, the first attachment's name
        QRect second; // the first link's host (under its title), the attachment's size
        QRect badge;  // "+N"; empty without one
    };
    QRect linksSummary;
    SummaryParts linksSummaryParts;
    QString linksSummaryTitle;
    QString linksSummaryHost;
    QString linksSummaryBadge;
    QUrl linksSummaryFavicon;
    // The summary's first link as painted: its title elided to the room the
    // badge leaves, then its host.
    std::shared_ptr<ShapedLines> linksSummaryLines;
    QRect filesSummary;
    SummaryParts filesSummaryParts;
    QString filesSummaryName;
    QString filesSummarySize;
    QString filesSummaryBadge;
    QRect imageStrip;
    int height = 0;
    // A text's lines ran into the end of its head (NoteRowInput::textHead):
    // the row must be laid out again from the texts' longer heads
    // (noteRowLongerTextCut()) to show what it shows.
    bool needsLongerTexts = false;

    // The controls of the row in reading order, for keyboard use.
    QList<RowHit> controls() const;
    // What a screen reader calls a control ("Edit", "Link: example.org", ...).
    QString controlName(const RowHit &hit) const;
    QRect rectOf(const RowHit &hit) const;
    RowHit hitAt(const QPoint &point) const;
};

// What a row of `type` reads of a note's texts (title, comment, private
// comment) and keeps until it is shown: a list row, the heads its height is
// told from (textHead); a note window's main row, each text whole up to the
// length it lays out.
TextCut noteRowTextCut(ItemNoteType type);
// What a list row reads of a note's texts when its lines need more than the
// heads it keeps (NoteRowLayout::needsLongerTexts): more than five lines of
// the narrowest characters at the widest row hold.
TextCut noteRowLongerTextCut();
// The characters a row kept from a read with `cut` holds of each text, when
// they are heads a longer read may extend (NoteRowInput::textHead); else 0.
int textHeadOf(const TextCut &cut);

// Lays out a row for a list row of the given width and paddings.
NoteRowLayout layoutNoteRow(const NoteRowInput &input, int width, int topPadding, int bottomPadding);
// The height a row will about have, told from its texts' lengths without
// shaping them (a text whose head goes on, every line a row shows of it):
// what a list gives the rows it has not shown yet.
int estimatedNoteRowHeight(const NoteRowInput &input, int width, int topPadding, int bottomPadding);
// The least height a row has at any width (a line for each of its texts),
// told without shaping them.
int leastNoteRowHeight(const NoteRowInput &input, int topPadding, int bottomPadding);

// Text of a stored value as shown: trimmed at both ends.
QString shownText(const QString &stored);
// The host of a link without "www.", "" when it has none.
QString linkHost(const QString &linkUrl);
// "+N" for the rows beyond the first.
QString moreBadge(qsizetype count);
// A byte count in units of 1024 ("1.5 MB").
QString byteCountText(qint64 bytes);

// Fixed sizes of a row.
namespace rowmetrics
{
inline constexpr int maxCardWidth = 600;
inline constexpr int headerHeight = 44;
inline constexpr int iconButton = 24;
inline constexpr int imageStripPlaceholderHeight = 88; // the band drawn when no strip widget is shown
} // namespace rowmetrics

} // namespace tsy
