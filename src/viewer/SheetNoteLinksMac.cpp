/*
 * Shows a note's links as a scrollable list of card rows in a window-modal dialog, and clicking a
 * row opens its URL. The dialog is editable only when it is built with an empty list. In that case
 * setEditLinks supplies the rows, and each row also gets "Remove" and "Edit" icon buttons. Adding
 * and editing only emit linkEditRequested. Removal first asks for confirmation; on confirm it
 * drops the row from m_rows, rebuilds and emits editLinksChanged. rebuildRows is where m_rows
 * becomes widgets, so each change to m_rows here is followed by a call to it.
 */
#include "SheetNoteLinksMac.h"

#include "app/Desktop.h"
#include "app/ScreenView.h"
#include "app/SharedViews.h"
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
// Dynamic property holding the link id on each icon button; trashButton and pencilButton match it
// together with the accessible name to find a row's buttons.
const char *linkIdProperty = "linkId";

// Copies the stored link's fields into the lighter LinkLite that rows and signals carry.
LinkLite toLinkLite(const Links &link)
{
    return {link.linkId, link.linkUrl, link.postId, link.title, link.tsCreated};
}

// A flat 24×24 icon button whose name is both accessible name and tooltip; the trash and pencil
// lookups depend on that accessible name being "Remove" or "Edit".
QPushButton *iconButton(const QString &symbol, const QString &name, const QString &linkId)
{
    auto *button = new QPushButton;
    button->setFlat(true);
    button->setIcon(symbolIcon(symbol, QStringLiteral("icColorMain")));
    button->setFixedSize(24, 24);
    button->setFocusPolicy(Qt::NoFocus); // reachable from the row's keys instead
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setProperty(linkIdProperty, linkId);
    return button;
}
} // namespace

QString linkHostText(const QString &linkUrl)
{
    return QUrl(linkUrl).host().remove(QStringLiteral("www."));
}

// Builds a card with a favicon, the title over the host, and a chevron. Every child is transparent
// for mouse events, so presses land on the button itself.
LinkRowButton::LinkRowButton(const LinkLite &link, bool editable, QWidget *parent)
    : QAbstractButton(parent), m_link(link), m_editable(editable), m_title(new QLabel), m_host(new QLabel)
{
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(40);
    // Openability only sets the cursor and tooltip here; the click handler below calls openWebUrl
    // for every link.
    const bool openable = isOpenableWebUrl(QUrl(link.linkUrl));
    setCursor(openable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(QStringLiteral("Open link ") + titleText());
    setToolTip(openable ? link.linkUrl : link.linkUrl + QStringLiteral(" (cannot be opened)"));

    auto *favicon = new FaviconView(link.linkUrl, icColorLightPopover());
    favicon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title->setText(titleText());
    m_title->setFont(fontSize13());
    m_title->setWordWrap(true);
    m_title->setTextFormat(Qt::PlainText);
    // Caps the wrapped title at five lines of its font. With a line spacing of 16 px the label
    // stops at 80 px, and any longer title is cut off.
    m_title->setMaximumHeight(QFontMetrics(fontSize13()).lineSpacing() * 5);
    followNamedColor(m_title, QPalette::WindowText, QStringLiteral("txtColorMain"));
    m_host->setText(hostText());
    m_host->setFont(fontSize13());
    m_host->setTextFormat(Qt::PlainText);
    // The host colour follows editability, matching the two card backgrounds drawn in paintEvent.
    followNamedColor(m_host, QPalette::WindowText,
                     editable ? QStringLiteral("txtColorLightPopover") : QStringLiteral("txtColorLight"));
    for (QLabel *label : {m_title, m_host})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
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

    // clicked comes from a mouse release and, because the row takes strong focus, also from
    // keyboard activation.
    connect(this, &QAbstractButton::clicked, this, [this] { openWebUrl(QUrl(m_link.linkUrl)); });
}

// A link without a title shows its URL instead, in both the label and the accessible name.
QString LinkRowButton::titleText() const
{
    return m_link.title.isEmpty() ? m_link.linkUrl : m_link.title;
}

QString LinkRowButton::hostText() const
{
    return linkHostText(m_link.linkUrl);
}

// Paints the whole card. Editable rows use the item colour at alpha 0.7. Read-only rows use the
// placeholder colour at 0.2, rising to 0.3 while pressed. A focused row gets a 2 px highlight
// outline inset by 1, so the stroke stays inside the widget.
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
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    }
}

// An empty list selects editable mode, which shows only the header with "Add Link" until
// setEditLinks fills it. A non-empty list gives a read-only dialog that shows the links at once.
// The size stays between 400 and 600 pixels square.
SheetNoteLinksMac::SheetNoteLinksMac(const QList<Links> &links, QWidget *parent)
    : QDialog(parent), m_editable(links.isEmpty()), m_close(new QPushButton(QStringLiteral("Close"))),
      m_scroll(new QScrollArea), m_list(new QWidget), m_rowsLayout(new QVBoxLayout(m_list))
{
    setWindowTitle(QStringLiteral("Links"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(400, 400);
    setMaximumSize(600, 600);
    resize(400, 400);
    // Only the read-only dialog paints its own window background.
    if (!m_editable) {
        setAutoFillBackground(true);
        followNamedColor(this, QPalette::Window, QStringLiteral("bgColorSecond"));
    }
    for (const Links &link : links)
        m_rows << toLinkLite(link);

    auto *title = new QLabel(QStringLiteral("Links"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    followNamedColor(title, QPalette::WindowText, QStringLiteral("txtColorMain"));
    m_close->setToolTip(QStringLiteral("ESC"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setAutoDefault(false);
    // Close rejects the dialog; autoDefault off stops it from becoming the button that Enter
    // presses.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(0);
    header->addWidget(title);
    header->addStretch(1);
    if (m_editable) {
        m_addLink = new QPushButton(QStringLiteral("Add Link"));
        m_addLink->setAccessibleName(QStringLiteral("Add Link"));
        m_addLink->setAutoDefault(false);
        connect(m_addLink, &QPushButton::clicked, this, &SheetNoteLinksMac::addLink);
        header->addWidget(m_addLink);
        header->addSpacing(8);
    }
    header->addWidget(m_close);

    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_scroll->setWidget(m_list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addWidget(m_scroll, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The content sits inside ZStackScreenOrSheet under this dialog's name. rebuildRows runs last
    // because it uses the scroll area and rows layout set up above.
    layout->addWidget(new ZStackScreenOrSheet(QStringLiteral("SheetNoteLinksMac"), content));
    rebuildRows();
}

void SheetNoteLinksMac::setEditLinks(const QList<LinkLite> &links)
{
    // Read-only dialogs ignore updates, so their rows stay the ones given to the constructor.
    if (!m_editable)
        return;
    m_rows = links;
    rebuildRows();
}

// Rows are found by type under m_list; rows rebuildRows has discarded are unparented first, so
// they no longer appear here.
QList<LinkRowButton *> SheetNoteLinksMac::rowButtons() const
{
    return m_list->findChildren<LinkRowButton *>();
}

// Linear search of m_list's buttons by link id and accessible name; returns nullptr in a read-only
// dialog or for an unknown id.
QPushButton *SheetNoteLinksMac::trashButton(const QString &linkId) const
{
    for (QPushButton *button : m_list->findChildren<QPushButton *>())
        if (button->property(linkIdProperty).toString() == linkId &&
            button->accessibleName() == QLatin1String("Remove"))
            return button;
    return nullptr;
}

QPushButton *SheetNoteLinksMac::pencilButton(const QString &linkId) const
{
    for (QPushButton *button : m_list->findChildren<QPushButton *>())
        if (button->property(linkIdProperty).toString() == linkId && button->accessibleName() == QLatin1String("Edit"))
            return button;
    return nullptr;
}

void SheetNoteLinksMac::rebuildRows()
{
    // Each old line is hidden and detached at once, then destroyed from the event loop. takeAt
    // also returns the trailing stretch, which has no widget and only its item is deleted.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *line = item->widget()) {
            line->hide();
            line->setParent(nullptr);
            line->deleteLater();
        }
        delete item;
    }
    // Editable with no links: only the header.
    m_scroll->setVisible(!m_rows.isEmpty());
    LinkRowButton *firstRow = nullptr;
    for (const LinkLite &link : std::as_const(m_rows)) {
        auto *line = new QWidget;
        auto *lineLayout = new QHBoxLayout(line);
        // Margins for editable rows: 8 on the left, 16 above the first row, 16 below the last and
        // 8 below the others. Read-only rows get only 8 below. first and last compare LinkLite
        // values with ==.
        const bool first = m_editable && link == m_rows.first();
        const bool last = m_editable && link == m_rows.last();
        lineLayout->setContentsMargins(m_editable ? 8 : 0, first ? 16 : 0, 0, last ? 16 : 8);
        lineLayout->setSpacing(0);
        auto *block = new LinkRowButton(link, m_editable);
        firstRow = firstRow ? firstRow : block;
        lineLayout->addWidget(block, 1);
        if (m_editable) {
            // A copy of the id for each row, so each lambda captures its own link id.
            const QString linkId = link.linkId;
            QPushButton *trash = iconButton(QStringLiteral("trash"), QStringLiteral("Remove"), linkId);
            QPushButton *pencil = iconButton(QStringLiteral("pencil"), QStringLiteral("Edit"), linkId);
            connect(trash, &QPushButton::clicked, this, [this, linkId] { askRemoveLink(linkId); });
            connect(pencil, &QPushButton::clicked, this, [this, linkId] { editLink(linkId); });
            lineLayout->addSpacing(8);
            lineLayout->addWidget(trash);
            lineLayout->addSpacing(8);
            lineLayout->addWidget(pencil);
        }
        m_rowsLayout->addWidget(line);
    }
    // The stretch keeps rows packed at the top when they don't fill the scroll area.
    m_rowsLayout->addStretch(1);

    // A new first link (the link editor puts new links at the front) is
    // scrolled into view.
    const QString firstId = m_rows.isEmpty() ? QString() : m_rows.first().linkId;
    // Example: going from [A] to [B, A] changes the first id from A to B, so the list scrolls to
    // the top. Rebuilding with A still first keeps the scroll position. An empty list stores an
    // empty id and never scrolls.
    if (!firstId.isEmpty() && firstId != m_firstLinkId)
        m_scroll->verticalScrollBar()->setValue(0);
    m_firstLinkId = firstId;
}

// An empty id asks the link editor for a new link; this does nothing in a read-only dialog.
void SheetNoteLinksMac::addLink()
{
    if (m_editable)
        Q_EMIT linkEditRequested(QString());
}

void SheetNoteLinksMac::editLink(const QString &linkId)
{
    if (m_editable)
        Q_EMIT linkEditRequested(linkId);
}

// Unknown ids show nothing. The pending id waits in m_cdRemoveLinkId for removeLinkConfirmed. The
// message is the URL, followed by the title on a second line when there is one.
void SheetNoteLinksMac::askRemoveLink(const QString &linkId)
{
    if (!m_editable)
        return;
    const auto found =
        std::find_if(m_rows.cbegin(), m_rows.cend(), [&](const LinkLite &l) { return l.linkId == linkId; });
    if (found == m_rows.cend())
        return;
    m_cdRemoveLinkId = linkId;
    const QString message = found->title.isEmpty() ? found->linkUrl : found->linkUrl + QLatin1Char('\n') + found->title;
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("confirmRemoveLink"));
    box->setWindowTitle(QStringLiteral("Confirm Remove"));
    box->setText(QStringLiteral("Confirm Remove"));
    box->setInformativeText(message);
    QPushButton *confirm = box->addButton(QStringLiteral("Confirm"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel is the default button, so Enter doesn't remove. The box deletes itself on close, and
    // open() returns at once with the choice arriving through buttonClicked.
    box->setDefaultButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton *clicked) {
        if (clicked == confirm)
            removeLinkConfirmed();
    });
    m_confirmation = box;
    box->open();
}

// With no pending id this does nothing. Clearing the id after removal makes a repeated confirm
// harmless. Every row with that id is removed, then the list is rebuilt before the new list is
// emitted.
void SheetNoteLinksMac::removeLinkConfirmed()
{
    if (m_cdRemoveLinkId.isEmpty())
        return;
    const QString linkId = m_cdRemoveLinkId;
    m_rows.removeIf([&](const LinkLite &l) { return l.linkId == linkId; });
    m_cdRemoveLinkId.clear();
    rebuildRows();
    Q_EMIT editLinksChanged(m_rows);
}

} // namespace tsy
