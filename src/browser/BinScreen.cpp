#include "BinScreen.h"

#include "NoteListView.h"
#include "NoteRowLayout.h"
#include "NoteRowsModel.h"
#include "app/NoteCommands.h"
#include "app/ScreenToolbar.h"
#include "app/ScreenView.h"
#include "app/Shortcuts.h"
#include "app/Theme.h"
#include "store/Entities.h"
#include "store/LiveListModel.h"
#include "store/PersistenceController.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <utility>

namespace tsy
{

BinScreen::BinScreen(const WindowEnv &env, QWidget *parent) : QWidget(parent), m_env(env)
{
    setObjectName(QStringLiteral("bin"));
    m_model = new NoteRowsModel(*env.store, *env.settings,
                                {new LiveListModel(*env.store, LiveQuery<Notes>::of(binRootNotesFetchRequest())
                                                                   .cuttingTexts(noteRowTextCut(ItemNoteType::bin))
                                                                   .inBatchesOf(200)
                                                                   .firstReadInBackground())},
                                false, this);
    m_list = new NoteListView(m_model, ItemNoteType::bin, env);
    m_list->setObjectName(QStringLiteral("binList"));
    m_list->setAccessibleName(QStringLiteral("Bin"));

    m_empty = new QWidget;
    m_empty->setObjectName(QStringLiteral("binEmpty"));
    auto *emptyLayout = new QVBoxLayout(m_empty);
    auto *text = new QLabel(QStringLiteral("Bin Is Empty"));
    text->setObjectName(QStringLiteral("binEmptyText"));
    text->setFont(fontSize13());
    text->setAlignment(Qt::AlignCenter);
    text->setContentsMargins(16, 0, 16, 0);
    followNamedColor(text, QPalette::WindowText, QStringLiteral("txtColorLight"));
    // The keyboard's place in an empty bin, named by its text.
    text->setFocusPolicy(Qt::TabFocus);
    m_emptyText = text;
    emptyLayout->addWidget(text);

    m_content = new QStackedWidget;
    m_content->addWidget(m_list);
    m_content->addWidget(m_empty);
    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(m_content);
    body->setAutoFillBackground(true);
    followNamedColor(body, QPalette::Window, QStringLiteral("bgColorMain"));

    // The bin screen's own bar: it shows only while the bin screen does, not
    // over a note pushed in the bin window.
    m_toolbar = new ScreenToolbar(QStringLiteral("Bin"), this, m_env.window);
    m_toolbar->setObjectName(QStringLiteral("binToolbar"));
    auto *spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    m_emptyAction = m_toolbar->addAction(QStringLiteral("Empty"));
    m_emptyAction->setObjectName(QStringLiteral("emptyBin"));
    connect(m_emptyAction, &QAction::triggered, this, &BinScreen::askToEmpty);
    // A Tab stop (a toolbar's buttons take no focus by default); Return and
    // Space press it.
    m_toolbar->widgetForAction(m_emptyAction)->setFocusPolicy(Qt::TabFocus);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!m_env.window)
        layout->addWidget(m_toolbar);
    layout->addWidget(new ScreenFrame(QStringLiteral("ScreenNotesBin"), body));

    auto *top = new QShortcut(shortcutKeys(Shortcut::scrollListToTop), this, [this] {
        m_model->stopReadingToEnd(); // (a Ctrl+Down still reading does not scroll back down)
        if (m_model->noteCount() > 0)
            m_list->scrollToKey(m_model->keyAt(0), QAbstractItemView::PositionAtTop);
    });
    top->setContext(Qt::WindowShortcut);
    auto *bottom = new QShortcut(shortcutKeys(Shortcut::scrollListToBottom), this, [this] {
        // The rows not read yet are read in the background first.
        m_model->readToEnd([this] {
            if (m_model->noteCount() > 0)
                m_list->scrollToKey(m_model->keyAt(m_model->noteCount() - 1), QAbstractItemView::PositionAtBottom);
        });
    });
    bottom->setContext(Qt::WindowShortcut);

    connect(m_model, &NoteRowsModel::rowsChanged, this, &BinScreen::showListOrEmpty);
    // (a first read that found no note changes no row)
    connect(m_model->parts().first(), &LiveListModel::refreshed, this, &BinScreen::showListOrEmpty);
    showListOrEmpty();
}

void BinScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The keyboard starts on the bin's notes (or its text), not on "Empty",
    // which comes first in the window's Tab order.
    if (std::exchange(m_shownOnce, true))
        return;
    QWidget *focused = window()->focusWidget();
    if (!focused || !isAncestorOf(focused))
        m_content->currentWidget()->setFocus(Qt::OtherFocusReason);
}

BinScreen::~BinScreen() = default;

QWidget *BinScreen::currentContent() const
{
    return m_content->currentWidget();
}

void BinScreen::showListOrEmpty()
{
    // While the first rows are read, not "Bin Is Empty".
    const bool reading = m_model->parts().first()->isReadingFirst();
    const bool empty = m_model->noteCount() == 0 && !reading;
    // The keyboard stays in the bin: on its text once the last note left,
    // on the first note once one came into an empty bin.
    // (the window's focus, whether or not the window is the active one)
    QWidget *focused = window()->focusWidget();
    const bool hadFocus = focused && m_content->isAncestorOf(focused);
    m_content->setCurrentWidget(empty ? m_empty : static_cast<QWidget *>(m_list));
    QWidget *now = window()->focusWidget();
    if (hadFocus && !(now && m_content->currentWidget()->isAncestorOf(now))) {
        if (empty) {
            m_emptyText->setFocus(Qt::OtherFocusReason);
        } else {
            if (!m_list->currentIndex().isValid())
                m_list->setCurrentIndex(m_model->index(0, 0));
            m_list->setFocus(Qt::OtherFocusReason);
        }
    }
    // The list took the keys before its first rows were read: they land on
    // its first note once it came.
    if (!empty && m_list->hasFocus() && !m_list->currentIndex().isValid() && m_model->noteCount() > 0)
        m_list->setCurrentIndex(m_model->index(0, 0));
    // "Empty" only while the bin's top level holds a note (or may: the
    // first rows are on their way).
    m_emptyAction->setVisible(!empty);
}

void BinScreen::askToEmpty()
{
    if (m_env.commands)
        m_env.commands->askToEmptyBin();
}

} // namespace tsy
