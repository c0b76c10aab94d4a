#include "ExactTextEdit.h"

#include "PlainKeys.h"
#include "platform/widgets/ColourEmoji.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScopeGuard>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace tsy
{

namespace
{

// What QTextCursor::insertText() turns into a new block.
bool startsBlock(QChar ch)
{
    return ch == u'\n' || ch == u'\r' || ch == QChar::ParagraphSeparator || ch == QChar(0xFDD0) ||
           ch == QChar(0xFDD1);
}

// Length in the exact text of the first `documentLength` document characters
// (a "\r\n" is two characters there and one separator in the document).
qsizetype exactLengthOf(const QString &exact, qsizetype documentLength)
{
    qsizetype i = 0;
    for (qsizetype n = 0; n < documentLength && i < exact.size(); ++n)
        i += (exact[i] == u'\r' && i + 1 < exact.size() && exact[i + 1] == u'\n') ? 2 : 1;
    return i;
}

// The same, counted from the end.
qsizetype exactTailLengthOf(const QString &exact, qsizetype documentLength)
{
    qsizetype i = exact.size();
    for (qsizetype n = 0; n < documentLength && i > 0; ++n)
        i -= (exact[i - 1] == u'\n' && i >= 2 && exact[i - 2] == u'\r') ? 2 : 1;
    return exact.size() - i;
}

qsizetype commonPrefix(const QString &a, const QString &b, qsizetype limit)
{
    qsizetype n = 0;
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

qsizetype commonSuffix(const QString &a, const QString &b, qsizetype limit)
{
    qsizetype n = 0;
    while (n < limit && a[a.size() - 1 - n] == b[b.size() - 1 - n])
        ++n;
    return n;
}

QString separatorsAsNewlines(QString text)
{
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

} // namespace

QString documentTextOf(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        shown.append(startsBlock(ch) ? QChar(QChar::ParagraphSeparator) : ch);
    }
    return shown;
}

QString textAfterDocumentEdit(const QString &before, const QString &documentBefore, const QString &documentAfter,
                              qsizetype cursor, const QString &inserted)
{
    const qsizetype oldSize = documentBefore.size();
    const qsizetype newSize = documentAfter.size();
    // The edited span ends at the cursor when that fits both texts (typing
    // next to an equal character is then placed where the user typed).
    qsizetype suffix = -1;
    if (cursor >= 0 && cursor <= newSize && newSize - cursor <= oldSize &&
        QStringView(documentAfter).sliced(cursor) == QStringView(documentBefore).sliced(oldSize - (newSize - cursor)))
        suffix = newSize - cursor;
    qsizetype prefix = 0;
    if (suffix >= 0) {
        prefix = commonPrefix(documentBefore, documentAfter, std::min(oldSize - suffix, newSize - suffix));
    } else {
        prefix = commonPrefix(documentBefore, documentAfter, std::min(oldSize, newSize));
        suffix = commonSuffix(documentBefore, documentAfter, std::min(oldSize, newSize) - prefix);
    }
    const QString span = documentAfter.mid(prefix, newSize - prefix - suffix);
    const QString spanText = !inserted.isEmpty() && documentTextOf(inserted) == span ? inserted
                                                                                     : separatorsAsNewlines(span);
    const qsizetype head = exactLengthOf(before, prefix);
    const qsizetype tail = exactTailLengthOf(before, suffix);
    QString after = before.left(head) + spanText + before.right(tail);
    // Whatever happened, the text must be what the document shows.
    if (head + tail > before.size() || documentTextOf(after) != documentAfter)
        after = separatorsAsNewlines(documentAfter);
    return after;
}

ExactTextEdit::ExactTextEdit(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setTabChangesFocus(true);
    new ColourEmojiHighlighter(document()); // owned by the document
    connect(this, &QTextEdit::textChanged, this, &ExactTextEdit::documentChanged);
}

void ExactTextEdit::setExactText(const QString &text)
{
    if (text == m_exact && document()->toRawText() == m_document)
        return;
    m_settingText = true;
    const bool undo = document()->isUndoRedoEnabled();
    setPlainText(text);
    applyLineSpacing();
    document()->setUndoRedoEnabled(undo);
    m_exact = text;
    m_document = document()->toRawText();
    m_settingText = false;
}

void ExactTextEdit::insertExactText(const QString &text)
{
    m_inserted = text;
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    m_inserted.clear();
}

void ExactTextEdit::setLineSpacing(qreal pixels)
{
    m_lineSpacing = pixels;
    applyLineSpacing();
}

void ExactTextEdit::applyLineSpacing()
{
    if (m_lineSpacing <= 0)
        return;
    QTextDocument *doc = document();
    const bool modified = doc->isModified();
    const bool undo = doc->isUndoRedoEnabled();
    const bool setting = m_settingText;
    m_settingText = true;
    doc->setUndoRedoEnabled(false); // the spacing is no step the user can undo
    QTextBlockFormat format;
    format.setLineHeight(m_lineSpacing, QTextBlockFormat::LineDistanceHeight);
    QTextCursor cursor(doc);
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(format);
    doc->setUndoRedoEnabled(undo);
    doc->setModified(modified);
    m_settingText = setting;
}

void ExactTextEdit::documentChanged()
{
    if (m_settingText)
        return;
    const QString shown = document()->toRawText();
    if (shown == m_document)
        return; // only formats changed
    m_exact = textAfterDocumentEdit(m_exact, m_document, shown, textCursor().position(), m_inserted);
    m_document = shown;
    Q_EMIT exactTextChanged(m_exact);
}

void ExactTextEdit::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = heldModifiers(*event);
    const bool tabKey = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tabKey && !tabChangesFocus() && modifiers.testFlag(Qt::ControlModifier)) {
        // Where Tab types a tab, Ctrl+Tab leaves the text (the convention of
        // desktop text views), Ctrl+Shift+Tab backwards.
        event->accept();
        QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab && !modifiers.testFlag(Qt::ShiftModifier));
        return;
    }
    if (isReturnKey(*event) && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)) {
        event->accept();
        if (m_returnMovesFocus)
            focusNextChild();
        else if (!isReadOnly())
            insertExactText(QStringLiteral("\n")); // Shift+Return too: a line separator would look alike but differ
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void ExactTextEdit::setDataHandler(std::function<DataUse(const QMimeData *)> judge,
                                   std::function<void(const QMimeData *)> take)
{
    m_judge = std::move(judge);
    m_take = std::move(take);
}

ExactTextEdit::DataUse ExactTextEdit::useOf(const QMimeData *data) const
{
    if (data && data == m_dragData)
        return m_dragUse;
    return m_judge && data ? m_judge(data) : DataUse::text;
}

bool ExactTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    switch (useOf(source)) {
    case DataUse::taken:
        return true;
    case DataUse::refused:
        return false;
    case DataUse::text:
        break;
    }
    return QTextEdit::canInsertFromMimeData(source);
}

void ExactTextEdit::insertFromMimeData(const QMimeData *source)
{
    switch (useOf(source)) {
    case DataUse::taken:
        if (m_take)
            m_take(source);
        return;
    case DataUse::refused:
        return;
    case DataUse::text:
        break;
    }
    // Qt 6.4's own insert reads the data's first format without asking
    // whether there is one, and a clipboard no program owns (X11) has none:
    // a paste then crashed. Only text goes in here, so Qt gets the text alone,
    // read once (an owner that quits meanwhile changes nothing).
    if (!source || !source->hasText())
        return;
    m_inserted = source->text();
    QMimeData text;
    text.setText(m_inserted);
    QTextEdit::insertFromMimeData(&text);
    m_inserted.clear();
}

bool ExactTextEdit::judgeDrag(QDropEvent *event) const
{
    switch (useOf(event->mimeData())) {
    case DataUse::taken:
        // A copy: the source keeps its files.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return true;
    case DataUse::refused:
        event->ignore();
        return true;
    case DataUse::text:
        break;
    }
    return false;
}

void ExactTextEdit::dragEnterEvent(QDragEnterEvent *event)
{
    m_dragData = nullptr;
    m_dragUse = useOf(event->mimeData());
    m_dragData = event->mimeData();
    if (!judgeDrag(event))
        QTextEdit::dragEnterEvent(event);
}

void ExactTextEdit::dragMoveEvent(QDragMoveEvent *event)
{
    if (!judgeDrag(event))
        QTextEdit::dragMoveEvent(event);
}

void ExactTextEdit::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_dragData = nullptr;
    QTextEdit::dragLeaveEvent(event);
}

void ExactTextEdit::dropEvent(QDropEvent *event)
{
    const auto dragOver = qScopeGuard([this] { m_dragData = nullptr; });
    if (!judgeDrag(event)) {
        QTextEdit::dropEvent(event);
        return;
    }
    if (event->isAccepted() && m_take)
        m_take(event->mimeData());
}

} // namespace tsy
