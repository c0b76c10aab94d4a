#pragma once

#include <QStringList>

#include <list>
#include <memory>
#include <vector>

class QFont;
class QPainter;
class QRect;
class QTextLayout;

namespace tsy
{

// Single lines of text as a row draws them, each with what
// QPainter::drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, line) draws,
// but shaped on its first paint only: the shaped line is kept and drawn
// again on the next paints. The lines of a text are shared by every layout
// that shows that text at that width (a row's copies of its layout, a note
// shown in two lists), and go with the last of them. Shaped lines take some
// memory: only the lines painted last are kept shaped, the others are shaped
// again when they are painted again. Main thread only.
class ShapedLines
{
  public:
    ShapedLines() = default;
    explicit ShapedLines(QStringList lines);
    ~ShapedLines();
    ShapedLines(const ShapedLines &) = delete;
    ShapedLines &operator=(const ShapedLines &) = delete;

    const QStringList &lines() const { return m_lines; }
    // Draws line `index` in `rect` (vertically centred, from its left edge)
    // in the painter's font and pen, as drawText would.
    void draw(QPainter *painter, qsizetype index, const QRect &rect);

  private:
    struct Shaped;
    void forgetShapes();
    friend struct ShapedLinesBudget;

    QStringList m_lines;
    std::vector<std::unique_ptr<Shaped>> m_shaped; // by line, made on its first paint
    int m_shapedCount = 0;
    std::list<ShapedLines *>::iterator m_place; // in the budget's order, when listed
    bool m_listed = false;
};

} // namespace tsy
