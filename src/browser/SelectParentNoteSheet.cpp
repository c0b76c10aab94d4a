#include "SelectParentNoteSheet.h"

#include "ParentPickerView.h"
#include "ViewModelParentSearch.h"
#include "app/NoFilesHere.h"
#include "app/NoteCommands.h"
#include "app/ScreenView.h"
#include "app/SheetShortcutKeys.h"
#include "app/Theme.h"
#include "platform/widgets/ColourEmojiField.h"
#include "platform/widgets/ToastOverlay.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tsy
{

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
    m_search->setOffersStorage(!m_parentId.isEmpty() || m_isOnWorkroomFirstLevel != 1);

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
    // Its own toasts: the window's are behind the sheet.
    new ToastOverlay(this);
    refuseFilesIn(m_field);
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

    m_list = new ParentPickerView;
    m_list->setObjectName(QStringLiteral("parentPickerList"));
    m_list->setAccessibleName(QStringLiteral("Move To ..."));
    m_list->setModel(m_search);
    connect(m_list, &ParentPickerView::chosen, this, &SelectParentNoteSheet::choose);
    column->addWidget(m_list, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ScreenFrame(QStringLiteral("SheetSelectParentNote"), content));

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        m_chooseWhenAnswered = false; // Return chose for the text it was pressed on
        m_search->setSearchText(text);
    });
    connect(m_search, &ViewModelParentSearch::searchTextAnswered, this, &SelectParentNoteSheet::chooseFirstIfAnswered);
    setTabOrder(m_field, m_list);
    setTabOrder(m_list, m_clear);
    setTabOrder(m_clear, m_close);
}

void SelectParentNoteSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The ids go to the search when the sheet comes on screen; its first
    // search, of the empty text, then runs with them.
    m_search->setPostId(m_postId);
    m_search->setParentId(m_parentId);
    // The keys typed once "Move To ..." is chosen go into the search field:
    // it has the focus as the sheet gets it (a Return typed among them then
    // waits for their results), and the keys the server still sends to the
    // window behind are handed on to the sheet.
    if (!m_focusGiven) {
        m_focusGiven = true;
        m_field->setFocus(Qt::OtherFocusReason);
        if (parentWidget())
            holdKeysForSheetOver(parentWidget()->window());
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
    // A typed search goes straight to its first match, among the answers for
    // the text in the field: typed fast or pasted, that answer may still be
    // on its way, and the list still shows the previous one.
    if (enter && !m_field->text().trimmed().isEmpty()) {
        m_chooseWhenAnswered = true;
        chooseFirstIfAnswered();
        return true;
    }
    if (m_search->rowCount() == 0)
        return true;
    // Down, or Return with nothing typed, only reaches the first row, so that
    // Return never moves a note by surprise.
    m_list->setCurrentIndex(m_search->index(0));
    m_list->setFocus(Qt::TabFocusReason);
    return true;
}

void SelectParentNoteSheet::chooseFirstIfAnswered()
{
    if (!m_chooseWhenAnswered || !m_search->answersSearchText())
        return;
    m_chooseWhenAnswered = false;
    if (m_search->rowCount() > 0)
        choose(m_search->index(0));
}

bool SelectParentNoteSheet::storageRowShown() const
{
    return m_search->storageRowShown();
}

void SelectParentNoteSheet::choose(const QModelIndex &row)
{
    if (!row.isValid())
        return;
    if (row.data(ViewModelParentSearch::StorageRole).toBool())
        chooseStorage();
    else
        chooseNote(row.data(ViewModelParentSearch::PostIdRole).toString());
}

void SelectParentNoteSheet::chooseStorage()
{
    if (m_env.commands)
        m_env.commands->moveToStorage(m_postId);
    accept();
}

void SelectParentNoteSheet::chooseNote(const QString &parentId)
{
    if (m_env.commands)
        m_env.commands->moveUnder(m_postId, parentId);
    accept();
}

} // namespace tsy
