#include "SelectParentNoteSheet.h"

#include "ViewModelParentSearch.h"
#include "app/ContrastRatio.h"
#include "app/NoteCommands.h"
#include "app/ScreenView.h"
#include "app/Theme.h"
#include "platform/widgets/ColourEmoji.h"
#include "platform/widgets/ColourEmojiField.h"
#include "store/NoteReads.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tsy
{

// ---- PickerRow ----

PickerRow::PickerRow(const QString &title, const QString &text, bool isStorage, QWidget *parent)
    : QAbstractButton(parent), m_title(title), m_text(text), m_isStorage(isStorage)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QString name = !title.isEmpty() ? title : !text.isEmpty() ? text : QStringLiteral("Untitled note");
    setAccessibleName(name);
    setText(name);
}

void PickerRow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!event->isAutoRepeat())
            click();
        return;
    case Qt::Key_Down:
    case Qt::Key_Up: {
        // The neighbouring row in the list, if any.
        const auto *sheet = qobject_cast<const SelectParentNoteSheet *>(window());
        const QList<PickerRow *> shown = sheet ? sheet->rows() : QList<PickerRow *>();
        const qsizetype at = shown.indexOf(this) + (event->key() == Qt::Key_Down ? 1 : -1);
        if (at >= 0 && at < shown.size())
            shown.at(at)->setFocus(Qt::TabFocusReason);
        return;
    }
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

QSize PickerRow::sizeHint() const
{
    return {300, 50};
}

void PickerRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 8, 8);
    const double cardOpacity = isDown() ? 0.35 : 0.2;
    QColor background = bgColorPlaceholder();
    background.setAlphaF(float(cardOpacity));
    p.fillPath(card, background);
    if (hasFocus()) {
        p.setPen(QPen(icColorMain(), 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    const QRect inner = rect().adjusted(16, 0, -16, 0);
    const QRect arrow(inner.right() - 16, inner.center().y() - 8, 16, 16);
    symbolIcon(QStringLiteral("arrow.right"), icColorMain()).paint(&p, arrow);
    const int textWidth = inner.width() - 24;
    QFont bold = fontSize13();
    bold.setBold(true);
    if (m_isStorage) {
        p.setFont(bold);
        // The theme's blue, made readable on the card over the sheet (with a
        // margin: the card as painted may round a step away from this one).
        p.setPen(readableOn(colorBlue(), composited(bgColorPlaceholder(), cardOpacity, bgColorSecond()), 4.6));
        p.drawText(QRect(inner.left(), 0, textWidth, height()), Qt::AlignVCenter, m_title);
        return;
    }
    const QFontMetrics boldMetrics(bold);
    const QFontMetrics metrics(fontSize13());
    const int lineCount = (m_title.isEmpty() ? 0 : 1) + (m_text.isEmpty() ? 0 : 1);
    int y = (height() - lineCount * metrics.height()) / 2;
    if (!m_title.isEmpty()) {
        p.setFont(bold);
        p.setPen(txtColorMain());
        drawLineWithColourEmoji(&p, QRect(inner.left(), y, textWidth, boldMetrics.height()), Qt::AlignVCenter,
                                boldMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
        y += boldMetrics.height();
    }
    if (!m_text.isEmpty()) {
        p.setFont(fontSize13());
        p.setPen(txtColorLight());
        drawLineWithColourEmoji(&p, QRect(inner.left(), y, textWidth, metrics.height()), Qt::AlignVCenter,
                                metrics.elidedText(m_text, Qt::ElideRight, textWidth));
    }
}

// ---- SelectParentNoteSheet ----

namespace
{
// The first line of a stored text, trimmed.
QString oneLine(const QString &stored)
{
    return stored.trimmed().section(QLatin1Char('\n'), 0, 0);
}
} // namespace

SelectParentNoteSheet::SelectParentNoteSheet(const QString &postId, const QString &parentId,
                                             qint16 isOnWorkroomFirstLevel, const WindowEnv &env, QWidget *parent)
    : QDialog(parent), m_postId(postId), m_parentId(parentId), m_isOnWorkroomFirstLevel(isOnWorkroomFirstLevel),
      m_env(env)
{
    setObjectName(QStringLiteral("selectParentNoteSheet"));
    setWindowTitle(QStringLiteral("Move To ..."));
    setWindowModality(Qt::WindowModal);
    setFixedSize(400, 600);
    setAutoFillBackground(true);
    followNamedColor(this, QPalette::Window, QStringLiteral("bgColorSecond"));

    m_search = new ViewModelParentSearch(*env.store, QString(), QString(), this);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    auto *title = new QLabel(QStringLiteral("Move To ..."));
    QFont bold = fontSize13();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title);
    header->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Close"));
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setToolTip(QStringLiteral("ESC"));
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(m_close);
    column->addLayout(header);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(8, 6, 16, 0);
    searchRow->setSpacing(0);
    auto *glass = new QLabel;
    glass->setFixedSize(44, 40);
    glass->setAlignment(Qt::AlignCenter);
    glass->setPixmap(symbolIcon(QStringLiteral("magnifyingglass"), icColorLight()).pixmap(QSize(18, 18)));
    searchRow->addWidget(glass);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("parentSearchField"));
    m_field->setPlaceholderText(QStringLiteral("select parent note ..."));
    m_field->setAccessibleName(QStringLiteral("select parent note ..."));
    m_field->setFont(fontSize13Field());
    m_field->setFrame(false);
    drawEmojiInColour(m_field); // notes are searched by their titles and texts
    m_field->installEventFilter(this);
    searchRow->addWidget(m_field, 1);
    m_clear = new QToolButton;
    m_clear->setObjectName(QStringLiteral("clearButton"));
    m_clear->setAccessibleName(QStringLiteral("Clear"));
    m_clear->setAutoRaise(true);
    m_clear->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill"), icColorLight()));
    QSizePolicy keepSpace = m_clear->sizePolicy();
    keepSpace.setRetainSizeWhenHidden(true);
    m_clear->setSizePolicy(keepSpace);
    m_clear->setVisible(false);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_field->clear();
        m_search->setSearchText(QString());
    });
    searchRow->addWidget(m_clear);
    column->addLayout(searchRow);
    column->addSpacing(8);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    m_rowsHost = new QWidget;
    m_rowsHost->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(16, 0, 16, 0);
    m_rowsLayout->setSpacing(12);
    m_rowsLayout->addStretch(1);
    scroll->setWidget(m_rowsHost);
    column->addWidget(scroll, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ScreenFrame(QStringLiteral("SheetSelectParentNote"), content));

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        m_search->setSearchText(text);
        rebuildRows();
    });
    connect(m_search, &ViewModelParentSearch::searchedNotesListChanged, this, &SelectParentNoteSheet::rebuildRows);
    rebuildRows();
}

void SelectParentNoteSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The ids go to the search when the sheet comes on screen; its first
    // search, of the empty text, then runs with them.
    m_search->setPostId(m_postId);
    m_search->setParentId(m_parentId);
    if (!m_focusScheduled) {
        m_focusScheduled = true;
        QTimer::singleShot(200, this, [this] { m_field->setFocus(Qt::OtherFocusReason); });
    }
}

bool SelectParentNoteSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter && key->key() != Qt::Key_Down)
        return QDialog::eventFilter(watched, event);
    const QList<PickerRow *> shown = rows();
    if (shown.isEmpty())
        return true;
    // A typed search goes straight to its first match; with nothing typed
    // the keys only reach the first row, so that Return never moves a note
    // by surprise.
    if (enter && !m_field->text().trimmed().isEmpty())
        shown.first()->click();
    else
        shown.first()->setFocus(Qt::TabFocusReason);
    return true;
}

void SelectParentNoteSheet::orderTabs()
{
    QWidget *previous = m_field;
    for (PickerRow *row : rows()) {
        setTabOrder(previous, row);
        previous = row;
    }
    setTabOrder(previous, m_clear);
    setTabOrder(m_clear, m_close);
}

bool SelectParentNoteSheet::storageRowShown() const
{
    return m_search->searchText().isEmpty() && (!m_parentId.isEmpty() || m_isOnWorkroomFirstLevel != 1);
}

QList<PickerRow *> SelectParentNoteSheet::rows() const
{
    QList<PickerRow *> list;
    for (int i = 0; i < m_rowsLayout->count(); ++i)
        if (auto *row = qobject_cast<PickerRow *>(m_rowsLayout->itemAt(i)->widget()))
            list << row;
    return list;
}

void SelectParentNoteSheet::rebuildRows()
{
    for (PickerRow *row : rows()) {
        m_rowsLayout->removeWidget(row);
        row->deleteLater();
    }
    int at = 0;
    if (storageRowShown()) {
        auto *storage = new PickerRow(QStringLiteral("Storage"), QString(), true);
        storage->setObjectName(QStringLiteral("storageRow"));
        connect(storage, &PickerRow::clicked, this, &SelectParentNoteSheet::chooseStorage);
        m_rowsLayout->insertWidget(at++, storage);
    }
    for (const Notes &note : m_search->searchedNotesList()) {
        auto *row = new PickerRow(oneLine(note.title), oneLine(note.comment), false);
        connect(row, &PickerRow::clicked, this, [this, note] { chooseNote(note); });
        m_rowsLayout->insertWidget(at++, row);
    }
    orderTabs();
}

void SelectParentNoteSheet::chooseStorage()
{
    if (m_env.commands)
        m_env.commands->moveToStorage(m_postId);
    accept();
}

void SelectParentNoteSheet::chooseNote(const Notes &chosen)
{
    if (m_env.commands)
        m_env.commands->moveUnder(m_postId, chosen.postId);
    accept();
}

} // namespace tsy
