#pragma once

#include <QListView>
#include <QStyledItemDelegate>

namespace tsy
{

// Draws a row of the move-to picker: "Storage" in blue, or a note's title in
// bold and its text, one line each; a card with an arrow at the end.
class ParentPickerDelegate : public QStyledItemDelegate
{
    Q_OBJECT
  public:
    // Every row is as high (the card and the gap below it).
    static constexpr int rowHeight = 62;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Where the row's card is drawn in its rectangle.
    static QRect cardRect(const QRect &row);
};

// The list of the move-to picker over a ViewModelParentSearch: every row as
// high, so only the rows on screen are laid out and drawn, however many are
// read. Keys: Return, Enter and Space choose the current row (chosen());
// Up and Down move between the rows; Tab and Backtab go through the rows and
// on from the first and the last; coming in by Tab starts at the first row,
// by Backtab at the last.
class ParentPickerView : public QListView
{
    Q_OBJECT
  public:
    explicit ParentPickerView(QWidget *parent = nullptr);

  Q_SIGNALS:
    void chosen(const QModelIndex &index);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
};

} // namespace tsy
