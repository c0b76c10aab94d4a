/*
 * A popup frame that offers emoji through a search field, a tab bar with one tab per group, and an
 * icon-mode grid. Choosing a tab shows that group. Typing shows matches from all groups, and
 * clearing the search returns to the current tab's group. A click, activation or Return emits
 * emojiChosen and closes the popup, and the popup deletes itself on close. The event filter on the
 * search field and the grid adds Ctrl+PageUp/PageDown to move between tabs and arrow keys to move
 * from the search field into the grid.
 */
#include "EmojiPicker.h"

#include "app/NoFilesHere.h"
#include "app/PlainKeys.h"
#include "app/Theme.h"
#include "platform/widgets/ColourEmoji.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

namespace tsy
{

namespace
{
constexpr int cellSize = 36;
constexpr int columns = 9;

// The groups with only the emoji the colour font draws as one picture in a
// cell (a joined sequence newer than the font would be its parts side by
// side); a group left empty goes.
QList<EmojiGroup> drawnGroups(const QList<EmojiGroup> &groups)
{
    // With no colour emoji family found, the groups are kept unfiltered.
    if (colourEmojiFamily().isEmpty())
        return groups; // no colour font: the text font draws them as it can
    QList<EmojiGroup> drawn;
    for (const EmojiGroup &group : groups) {
        EmojiGroup kept{group.name, {}};
        for (const Emoji &emoji : group.emoji) {
            if (drawnAsOneColourEmoji(emoji.text))
                kept.emoji.append(emoji);
        }
        // Each tab is labelled with its group's first emoji, so a group left empty by filtering
        // must go.
        if (!kept.emoji.isEmpty())
            drawn.append(kept);
    }
    return drawn;
}
} // namespace

// Qt::Popup closes the frame when the user clicks outside it.
EmojiPicker::EmojiPicker(const QList<EmojiGroup> &groups, QWidget *parent)
    : QFrame(parent, Qt::Popup), m_groups(drawnGroups(groups)), m_search(new QLineEdit(this)), m_tabs(new QTabBar(this)),
      m_grid(new QListWidget(this)), m_empty(new QLabel(this))
{
    // Every close deletes the picker, so each picker is shown only once.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("emojiPicker"));
    setAccessibleName(QStringLiteral("Emoji"));
    setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    m_search->setPlaceholderText(QStringLiteral("Search emoji"));
    m_search->setAccessibleName(QStringLiteral("Search emoji"));
    m_search->setClearButtonEnabled(true);
    m_search->installEventFilter(this);
    refuseFilesIn(m_search);
    column->addWidget(m_search);

    // Emoji from the colour emoji font, and only those it draws as one picture.
    QFont emojiFont = colourEmojiFont(font());
    emojiFont.setPixelSize(20);
    m_tabs->setAccessibleName(QStringLiteral("Emoji groups"));
    m_tabs->setFont(emojiFont);
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setFocusPolicy(Qt::TabFocus);
    for (const EmojiGroup &group : m_groups) {
        const int index = m_tabs->addTab(group.emoji.first().text);
        m_tabs->setTabToolTip(index, group.name);
        m_tabs->setAccessibleTabName(index, group.name);
    }
    // Clearing the search emits textChanged, and search() then shows the group of the newly
    // current tab; showing it here as well would build the grid twice.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (!m_search->text().isEmpty())
            m_search->clear(); // shows the group
        else
            showGroup(index);
    });
    column->addWidget(m_tabs);

    m_grid->setAccessibleName(QStringLiteral("Emoji"));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setMovement(QListView::Static);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setUniformItemSizes(true);
    m_grid->setGridSize(QSize(cellSize, cellSize));
    m_grid->setFont(emojiFont);
    m_grid->setWrapping(true);
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The width is 9 × 36 = 324 plus the scroll bar's width plus 4, so nine cells fit in each row
    // beside the scroll bar.
    m_grid->setFixedWidth(columns * cellSize + m_grid->verticalScrollBar()->sizeHint().width() + 4);
    // 6 × 36 = 216 px, enough for six rows of cells.
    m_grid->setMinimumHeight(6 * cellSize);
    m_grid->installEventFilter(this);
    connect(m_grid, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { choose(item->data(Qt::UserRole).toString()); });
    connect(m_grid, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { choose(item->data(Qt::UserRole).toString()); });
    column->addWidget(m_grid, 1);

    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    followNamedColor(m_empty, QPalette::WindowText, QStringLiteral("txtColorLight"));
    column->addWidget(m_empty, 1);

    connect(m_search, &QLineEdit::textChanged, this, &EmojiPicker::search);
    setTabOrder(m_search, m_tabs);
    setTabOrder(m_tabs, m_grid);
    // With no groups, only the message naming the file is shown and the search field is disabled.
    if (m_groups.isEmpty()) {
        m_empty->setText(QStringLiteral("No emoji list found (%1).").arg(emojiTestPath));
        m_grid->hide();
        m_tabs->hide();
        m_search->setEnabled(false);
    } else {
        showGroup(0);
    }
}

void EmojiPicker::popUp(QWidget *anchor)
{
    // Centred under the anchor, moved sideways only as far as the screen
    // needs; placed again once shown, when the grid has its final size.
    auto place = [this, anchor] {
        // Starts centred under the anchor. For example, an anchor 100 wide and a picker 360 wide
        // give an x of -130 relative to the anchor.
        QPoint at = anchor->mapToGlobal(QPoint(anchor->width() / 2 - width() / 2, anchor->height() + 4));
        if (const QScreen *screen = anchor->screen()) {
            const QRect area = screen->availableGeometry();
            // Keeps x between the screen's left edge and right+1-width. The std::max keeps the
            // upper bound no lower than the left edge when the picker is wider than the screen,
            // which std::clamp requires.
            at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
            // If the picker would run past the bottom of the screen, it is placed above the anchor
            // with a 4 px gap, but never above the top of the screen.
            if (at.y() + height() > area.bottom())
                at.setY(std::max(area.top(), anchor->mapToGlobal(QPoint(0, 0)).y() - height() - 4));
        }
        move(at);
    };
    // Placing the picker before show() keeps it from appearing in the wrong spot; the second
    // place() uses the size it has once shown.
    adjustSize();
    place();
    show();
    place();
    m_search->setFocus();
}

QStringList EmojiPicker::shownEmoji() const
{
    QStringList shown;
    for (int i = 0; i < m_grid->count(); ++i)
        shown << m_grid->item(i)->data(Qt::UserRole).toString();
    return shown;
}

void EmojiPicker::showGroup(int index)
{
    // An out-of-range index, such as -1 from an empty tab bar, is ignored.
    if (index < 0 || index >= m_groups.size())
        return;
    showEmoji(m_groups[index].emoji);
}

void EmojiPicker::showEmoji(const QList<Emoji> &emoji)
{
    m_grid->clear();
    for (const Emoji &entry : emoji) {
        auto *item = new QListWidgetItem(entry.text, m_grid);
        item->setData(Qt::UserRole, entry.text);
        item->setToolTip(entry.name);
        item->setData(Qt::AccessibleTextRole, entry.name);
        item->setTextAlignment(Qt::AlignCenter);
        item->setSizeHint(QSize(cellSize, cellSize));
    }
    // The first cell becomes current so that Return from the search field picks it.
    if (m_grid->count() > 0)
        m_grid->setCurrentRow(0);
    // "No emoji found" appears only when there is a catalogue to search, so a search with no
    // matches says so.
    const bool nothing = emoji.isEmpty() && !m_groups.isEmpty();
    m_empty->setText(nothing ? QStringLiteral("No emoji found") : QString());
    m_empty->setVisible(nothing);
    m_grid->setVisible(!nothing);
}

void EmojiPicker::search(const QString &text)
{
    // A query of only whitespace shows the current tab's group rather than searching.
    if (text.trimmed().isEmpty())
        showGroup(m_tabs->currentIndex());
    else
        showEmoji(searchEmoji(m_groups, text));
}

void EmojiPicker::choose(const QString &emoji)
{
    if (emoji.isEmpty())
        return;
    Q_EMIT emojiChosen(emoji);
    close();
}

bool EmojiPicker::eventFilter(QObject *watched, QEvent *event)
{
    // This works on both watched widgets. The tabs wrap around, so with 8 tabs, Ctrl+PageUp from
    // tab 0 gives (0 - 1 + 8) % 8 = 7.
    if (event->type() == QEvent::KeyPress && (static_cast<QKeyEvent *>(event)->modifiers() & Qt::ControlModifier)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_PageDown || key == Qt::Key_PageUp) && m_tabs->count() > 0) {
            const int step = key == Qt::Key_PageDown ? 1 : -1;
            m_tabs->setCurrentIndex((m_tabs->currentIndex() + step + m_tabs->count()) % m_tabs->count());
            return true;
        }
    }
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Down or PageDown moves focus from the search field into the grid and ensures a current
        // cell there.
        if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_PageDown) && m_grid->count() > 0) {
            m_grid->setFocus();
            if (!m_grid->currentItem())
                m_grid->setCurrentRow(0);
            return true;
        }
        // Return in the search field picks the current cell, or the first cell if none is current.
        if (isReturnKey(*key) && m_grid->count() > 0) {
            choose((m_grid->currentItem() ? m_grid->currentItem() : m_grid->item(0))->data(Qt::UserRole).toString());
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace tsy
