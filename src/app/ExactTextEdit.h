#pragma once

#include <QString>
#include <QTextEdit>
#include <functional>

namespace tsy
{

// The text a plain-text document shows for `text`: every kind of line or
// paragraph break ("\n", "\r", "\r\n", U+2029) becomes one paragraph
// separator, every other character stays itself. QTextDocument::toPlainText()
// would also turn no-break spaces and line separators into plain ones.
QString documentTextOf(const QString &text);

// The text after an edit of the document: `before` is the exact text the
// document showed as `documentBefore`; `documentAfter` is what it shows now,
// and `cursor` where its cursor stands after the edit. Only the edited span
// changes; the rest keeps every character as it was. New paragraph
// separators become "\n", unless `inserted` (the text the edit put in, when
// known, such as a paste) shows in the document as the new span: then it is
// taken exactly.
QString textAfterDocumentEdit(const QString &before, const QString &documentBefore, const QString &documentAfter,
                              qsizetype cursor, const QString &inserted = {});

// A plain-text editor that keeps the text exactly as given and as typed:
// no-break spaces, line and paragraph separators, tabs and "\r\n" of a loaded
// text come back byte for byte, and an edit changes only what the user
// changed. Tab and Shift+Tab move the focus, unless tabs are typed (a text
// of several lines: then Ctrl+Tab and Ctrl+Shift+Tab move it); with
// returnMovesFocus, Return moves it on instead of starting a line (a one-line
// field). Pasted text is kept as pasted.
class ExactTextEdit : public QTextEdit
{
    Q_OBJECT
  public:
    // What becomes of data pasted or dropped into the editor.
    enum class DataUse {
        text,    // inserted as text
        taken,   // handed to the form instead (a note's editor attaches files)
        refused, // neither (the form cannot take it now)
    };

    explicit ExactTextEdit(QWidget *parent = nullptr);

    QString exactText() const { return m_exact; }
    // Shows the text; emits no exactTextChanged.
    void setExactText(const QString &text);
    // Inserts at the cursor as if typed (over a selection).
    void insertExactText(const QString &text);
    void setReturnMovesFocus(bool moves) { m_returnMovesFocus = moves; }
    // Tab types a tab; Ctrl+Tab and Ctrl+Shift+Tab move the focus.
    void setTabTyped(bool typed) { setTabChangesFocus(!typed); }
    bool returnMovesFocus() const { return m_returnMovesFocus; }
    // The spacing between lines, in pixels, kept over every change.
    void setLineSpacing(qreal pixels);
    // Lets the form judge pasted and dropped data before it becomes text:
    // `judge` says what becomes of it, `take` gets data judged `taken`
    // (a drop of it is a copy). Nothing judged otherwise than `text` is
    // inserted.
    void setDataHandler(std::function<DataUse(const QMimeData *)> judge, std::function<void(const QMimeData *)> take);

  Q_SIGNALS:
    // A change the user made (typing, paste, cut, drop, an insert).
    void exactTextChanged(const QString &text);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    void documentChanged();
    void applyLineSpacing();
    DataUse useOf(const QMimeData *data) const;
    // A drag of data the form judges: accepted as a copy, or refused; false
    // for data that goes in as text.
    bool judgeDrag(QDropEvent *event) const;

    QString m_exact;
    QString m_document;
    QString m_inserted;
    qreal m_lineSpacing = 0;
    bool m_settingText = false;
    bool m_returnMovesFocus = false;
    std::function<DataUse(const QMimeData *)> m_judge;
    std::function<void(const QMimeData *)> m_take;
    // The data of the drag over the field and how it was judged as it came
    // in: each read of a drag's data asks the program it comes from, so it
    // is not judged again at every move.
    const QMimeData *m_dragData = nullptr;
    DataUse m_dragUse = DataUse::text;
};

} // namespace tsy
