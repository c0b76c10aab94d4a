/*
 * Builds the links sheet for one note and the button that shows each link in it. The sheet
 * converts stored links into LinkLite rows; a nonempty list makes it read-only, an empty one makes
 * it an editor of the list the note editor pushes in through setEditLinks. Each change to the rows
 * goes through rebuildRows, which throws away every row widget and builds them again. In editable
 * mode the sheet never edits a link itself: it emits linkEditRequested for add and edit, and after
 * a confirmed removal it emits editLinksChanged with the rows that remain.
 */
#include "LinksSheet.h"

#include "ListSheetChrome.h"
#include "RowWidgets.h"
#include "app/Desktop.h"
#include "app/RemoveConfirmation.h"
#include "app/ScreenView.h"
#include "app/SharedViews.h"
#include "app/ShownName.h"
#include "app/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

namespace tsy
{

namespace
{
// Dynamic property set on each trash and pencil button, so trashButton and pencilButton can find a
// link's buttons again after rows are rebuilt.
const char *linkIdProperty = "linkId";

LinkLite toLinkLite(const Links &link)
{
    return {link.linkId, link.linkUrl, link.postId, link.title, link.tsCreated};
}

// Tags the row icon button with its link id; the name doubles as accessible name and tool tip,
// which is what trashButton and pencilButton match on ("Remove", "Edit").
QPushButton *iconButton(const QString &symbol, const QString &name, const QString &linkId)
{
    QPushButton *button = rowIconButton(symbol, name, name);
    button->setProperty(linkIdProperty, linkId);
    return button;
}
} // namespace

QString linkHostText(const QString &linkUrl)
{
    return QUrl(linkUrl).host().remove(QStringLiteral("www."));
}

LinkRowButton::LinkRowButton(const LinkLite &link, bool editable, QWidget *parent)
    : QAbstractButton(parent), m_link(link), m_editable(editable), m_title(new QLabel), m_host(new QLabel)
{
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(40);
    // Decided once from the URL: the cursor and tool tip tell the user up front whether a click
    // can open it.
    const bool openable = isOpenableWebUrl(QUrl(link.linkUrl));
    setCursor(openable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(QStringLiteral("Open link ") + shownLinkName(m_link.title, m_link.linkUrl));
    // The tool tip shows the full URL, with a suffix when the link cannot be opened.
    setToolTip(openable ? shownName(link.linkUrl) : shownName(link.linkUrl) + QStringLiteral(" (cannot be opened)"));

    auto *favicon = new FaviconView(link.linkUrl, icColorLightPopover());
    favicon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title->setText(shownLinkName(m_link.title, m_link.linkUrl));
    m_title->setFont(fontSize13());
    m_title->setWordWrap(true);
    m_title->setTextFormat(Qt::PlainText);
    // Caps the title at five lines of the 13-point font; a longer title is cut off by the label
    // height rather than growing the row.
    m_title->setMaximumHeight(QFontMetrics(fontSize13()).lineSpacing() * 5);
    followNamedColor(m_title, QPalette::WindowText, QStringLiteral("txtColorMain"));
    m_host->setText(hostText());
    m_host->setFont(fontSize13());
    m_host->setTextFormat(Qt::PlainText);
    // Editable rows sit on a stronger card, so the host line uses the popover shade there.
    followNamedColor(m_host, QPalette::WindowText,
                     editable ? QStringLiteral("txtColorLightPopover") : QStringLiteral("txtColorLight"));
    for (QLabel *label : {m_title, m_host}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Inside a button a label draws in the button's text role; each
        // keeps the colour given to its own.
        label->setForegroundRole(QPalette::WindowText);
    }
    auto *chevron = new QLabel;
    chevron->setPixmap(symbolIcon(QStringLiteral("chevron.right"), icColorLightPopover()).pixmap(14, 14));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(m_title);
    texts->addWidget(m_host);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(0);
    layout->addWidget(favicon);
    layout->addSpacing(12);
    layout->addLayout(texts, 1);
    layout->addWidget(chevron);

    // The click opens the URL as stored; what happens for a non-web URL is left to openWebUrl.
    connect(this, &QAbstractButton::clicked, this, [this] { openWebUrl(QUrl(m_link.linkUrl)); });
}

QString LinkRowButton::titleText() const
{
    // The URL stands in for a title that is empty.
    return m_link.title.isEmpty() ? m_link.linkUrl : m_link.title;
}

QString LinkRowButton::hostText() const
{
    return linkHostText(m_link.linkUrl);
}

// Draws the card itself: editable rows get an opaque-ish 0.7 item colour whatever the pressed
// state, read-only rows a faint placeholder at 0.2 that deepens to 0.3 while pressed.
void LinkRowButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 8, 8);
    QColor background = m_editable ? bgColorItemPopover() : bgColorPlaceholder();
    background.setAlphaF(m_editable ? 0.7 : (isDown() ? 0.3 : 0.2));
    painter.fillPath(card, background);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // The focus ring is inset by 1 so its 2-pixel pen stays inside the widget, and its radius
        // shrinks from 8 to 7 to follow the card.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    }
}

LinksSheet::LinksSheet(const QList<Links> &links, QWidget *parent)
    : QDialog(parent), m_editable(links.isEmpty()), m_close(new QPushButton(QStringLiteral("Close"))),
      m_scroll(new QScrollArea), m_list(new QWidget), m_rowsLayout(new QVBoxLayout(m_list))
{
    // m_editable has to be set before this call, since editing decides whether the window paints
    // its own background.
    setUpListSheetWindow(this, QStringLiteral("Links"), m_editable);
    for (const Links &link : links)
        m_rows << toLinkLite(link);

    setUpListSheetClose(m_close, this);
    QHBoxLayout *header = listSheetHeader(listSheetTitle(QStringLiteral("Links")));
    header->setSpacing(0);
    // Only the editing sheet gets "Add Link", placed before Close in the header.
    if (m_editable) {
        m_addLink = new QPushButton(QStringLiteral("Add Link"));
        m_addLink->setAccessibleName(QStringLiteral("Add Link"));
        m_addLink->setAutoDefault(false);
        connect(m_addLink, &QPushButton::clicked, this, &LinksSheet::addLink);
        header->addWidget(m_addLink);
        header->addSpacing(8);
    }
    header->addWidget(m_close);

    setUpListSheetRows(m_scroll, m_list, m_rowsLayout);
    placeListSheetContent(this, QStringLiteral("SheetNoteLinksMac"), header, m_scroll);
    // Builds the initial rows, and records the first link id so later rebuilds can tell whether a
    // new link arrived at the front.
    rebuildRows();
}

void LinksSheet::setEditLinks(const QList<LinkLite> &links)
{
    // A read-only sheet keeps the stored links it was made with; the editor's list is ignored.
    if (!m_editable)
        return;
    m_rows = links;
    rebuildRows();
}

QList<LinkRowButton *> LinksSheet::rowButtons() const
{
    return m_list->findChildren<LinkRowButton *>();
}

// Searches the current widgets, so a button returned here is destroyed by the next rebuildRows;
// nullptr when no row has that id.
QPushButton *LinksSheet::trashButton(const QString &linkId) const
{
    for (QPushButton *button : m_list->findChildren<QPushButton *>())
        if (button->property(linkIdProperty).toString() == linkId &&
            button->accessibleName() == QLatin1String("Remove"))
            return button;
    return nullptr;
}

QPushButton *LinksSheet::pencilButton(const QString &linkId) const
{
    for (QPushButton *button : m_list->findChildren<QPushButton *>())
        if (button->property(linkIdProperty).toString() == linkId && button->accessibleName() == QLatin1String("Edit"))
            return button;
    return nullptr;
}

void LinksSheet::rebuildRows()
{
    // Every rebuild starts from an empty layout, so pointers to old row widgets must not be kept
    // across calls.
    dropRowWidgets(m_rowsLayout);
    // Editable with no links: only the header.
    m_scroll->setVisible(!m_rows.isEmpty());
    LinkRowButton *firstRow = nullptr;
    for (const LinkLite &link : std::as_const(m_rows)) {
        auto *line = new QWidget;
        // Only an editing list gives its first and last lines extra room above and below.
        QHBoxLayout *lineLayout = listSheetRowLine(line, m_editable, m_editable && link == m_rows.first(),
                                                   m_editable && link == m_rows.last());
        auto *block = new LinkRowButton(link, m_editable);
        firstRow = firstRow ? firstRow : block;
        lineLayout->addWidget(block, 1);
        if (m_editable) {
            const QString linkId = link.linkId;
            QPushButton *trash = iconButton(QStringLiteral("trash"), QStringLiteral("Remove"), linkId);
            QPushButton *pencil = iconButton(QStringLiteral("pencil"), QStringLiteral("Edit"), linkId);
            // The id is captured by value, so each button acts on its own link even though the
            // loop variable changes.
            connect(trash, &QPushButton::clicked, this, [this, linkId] { askRemoveLink(linkId); });
            connect(pencil, &QPushButton::clicked, this, [this, linkId] { editLink(linkId); });
            lineLayout->addSpacing(8);
            lineLayout->addWidget(trash);
            lineLayout->addSpacing(8);
            lineLayout->addWidget(pencil);
        }
        m_rowsLayout->addWidget(line);
    }
    // The trailing stretch keeps rows packed at the top when they are fewer than the sheet's
    // height.
    m_rowsLayout->addStretch(1);

    // A new first link (the link editor puts new links at the front) is
    // scrolled into view.
    const QString firstId = m_rows.isEmpty() ? QString() : m_rows.first().linkId;
    // Example: rows [B, A] with the view scrolled down; the editor adds C in front, firstId C
    // differs from B, so the view jumps to the top. Removing A keeps B first and leaves the scroll
    // position alone.
    if (!firstId.isEmpty() && firstId != m_firstLinkId)
        m_scroll->verticalScrollBar()->setValue(0);
    m_firstLinkId = firstId;
}

void LinksSheet::addLink()
{
    if (m_editable)
        Q_EMIT linkEditRequested(QString());
}

void LinksSheet::editLink(const QString &linkId)
{
    if (m_editable)
        Q_EMIT linkEditRequested(linkId);
}

void LinksSheet::askRemoveLink(const QString &linkId)
{
    if (!m_editable)
        return;
    // An id no longer in the rows opens no dialog and leaves the pending id unchanged.
    const auto found =
        std::find_if(m_rows.cbegin(), m_rows.cend(), [&](const LinkLite &l) { return l.linkId == linkId; });
    if (found == m_rows.cend())
        return;
    // Remembered until the dialog answers; removeLinkConfirmed acts on this id, not on any
    // argument.
    m_cdRemoveLinkId = linkId;
    // The dialog shows the URL, and the title on a second line when there is one.
    const QString message = found->title.isEmpty()
                                ? shownName(found->linkUrl)
                                : shownName(found->linkUrl) + QLatin1Char('\n') + shownName(found->title);
    m_confirmation = openRemoveConfirmation(this, QStringLiteral("confirmRemoveLink"), QStringLiteral("Confirm Remove"),
                                            message, [this] { removeLinkConfirmed(); });
}

void LinksSheet::removeLinkConfirmed()
{
    // Nothing is pending, so a repeated or late confirmation removes nothing.
    if (m_cdRemoveLinkId.isEmpty())
        return;
    const QString linkId = m_cdRemoveLinkId;
    // Removes every row carrying the id, then clears the pending id before rebuilding and telling
    // the editor the new list.
    m_rows.removeIf([&](const LinkLite &l) { return l.linkId == linkId; });
    m_cdRemoveLinkId.clear();
    rebuildRows();
    Q_EMIT editLinksChanged(m_rows);
}

} // namespace tsy
