#pragma once

#include "EmojiCatalog.h"

#include <QFrame>

class QLabel;
class QLineEdit;
class QListWidget;
class QTabBar;

namespace tsy
{

// A small emoji picker shown as a popup under a button: a search field, the
// Unicode groups as tabs (each shown by its first emoji) and a grid of the
// group's emoji, or of the emoji whose names match the search. Arrows move
// in the grid, Down leaves the search field for it, Ctrl+Page Up/Down change
// the group, Return or a click picks (emojiChosen, then the popup closes),
// Escape closes it.
class EmojiPicker : public QFrame
{
    Q_OBJECT
  public:
    explicit EmojiPicker(const QList<EmojiGroup> &groups, QWidget *parent = nullptr);

    // Shows the picker centred under `anchor` (above it when there is no
    // room below), kept on its screen, with the focus in the search field.
    void popUp(QWidget *anchor);

    QLineEdit *searchField() const { return m_search; }
    QTabBar *groupTabs() const { return m_tabs; }
    QListWidget *grid() const { return m_grid; }
    // The emoji the grid shows, in order.
    QStringList shownEmoji() const;

  Q_SIGNALS:
    void emojiChosen(const QString &emoji);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void showGroup(int index);
    void showEmoji(const QList<Emoji> &emoji);
    void search(const QString &text);
    void choose(const QString &emoji);

    QList<EmojiGroup> m_groups;
    QLineEdit *m_search;
    QTabBar *m_tabs;
    QListWidget *m_grid;
    QLabel *m_empty;
};

} // namespace tsy
