#include "EditableTexts.h"

#include "EditorRecords.h"
#include "UserCharacters.h"
#include "store/Entities.h"
#include "store/NoteAttributes.h"

#include <algorithm>

namespace tsy
{

namespace
{

// How many characters (code points, as the store counts them) of each text
// are read: enough for `limit` user-perceived characters of any ordinary
// text (a flag, a family emoji, a letter with a few accents). A text whose
// start holds no more than `limit` of them although it goes on (dozens of
// marks on one letter) is read whole.
int headCharsFor(int limit)
{
    return 4 * limit + 16;
}

qsizetype codePoints(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++count;
    return count;
}

const QString &textOf(const Notes &note, const QString &column)
{
    return column == QLatin1String("title")     ? note.title
           : column == QLatin1String("comment") ? note.comment
                                                : note.privateComment;
}

// The text as an editor with that limit holds it.
EditableText withinLimit(const QString &text, int limit)
{
    const bool over = exceedsUserCharacters(text, limit);
    return EditableText{over ? cutToUserCharacters(text, limit) : text, over};
}

} // namespace

StoreResult<std::optional<QList<EditableText>>> readEditableTexts(StoreContext &context, const QString &postId,
                                                                  const QStringList &columns, const QList<int> &limits)
{
    const int headChars = headCharsFor(*std::max_element(limits.cbegin(), limits.cend()));
    const Predicate thisNote = Predicate::equals("postId", postId);
    const auto found = context.fetch<Notes>(thisNote, {}, 1, TextCut{columns, headChars});
    if (!found)
        return found.error();
    if (found.value().isEmpty())
        return std::optional<QList<EditableText>>();
    const Notes &note = found.value().first();
    std::optional<Notes> full; // read only when a start cannot tell, and once
    QList<EditableText> texts;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString &column = columns.at(i);
        const int limit = limits.at(i);
        QString head = textOf(note, column);
        // A text cut by the read holds headChars characters and an ellipsis.
        const bool whole = codePoints(head) <= headChars;
        if (!whole)
            head.chop(1);
        const EditableText fromHead = withinLimit(head, limit);
        if (whole || fromHead.shortened) {
            texts << fromHead;
            continue;
        }
        // Rare: read the note whole.
        if (!full) {
            const auto all = context.fetch<Notes>(thisNote, {}, 1);
            if (!all)
                return all.error();
            if (all.value().isEmpty())
                return std::optional<QList<EditableText>>();
            full = all.value().first();
        }
        texts << withinLimit(textOf(*full, column), limit);
    }
    return std::optional<QList<EditableText>>(texts);
}

StoreResult<std::optional<EditableNoteTexts>> readEditableNoteTexts(StoreContext &context, const QString &postId)
{
    const auto texts = readEditableTexts(context, postId, {QStringLiteral("title"), QStringLiteral("comment")},
                                         {noteTitleLimit, noteCommentLimit});
    if (!texts)
        return texts.error();
    if (!texts.value())
        return std::optional<EditableNoteTexts>();
    return std::optional<EditableNoteTexts>(EditableNoteTexts{texts.value()->at(0), texts.value()->at(1)});
}

StoreResult<std::optional<NoteForEdit>> readNoteForEdit(StoreContext &context, const QString &postId)
{
    const auto note = readNoteSettings(context, postId);
    if (!note)
        return note.error();
    const auto texts = readEditableNoteTexts(context, postId);
    if (!texts)
        return texts.error();
    if (!note.value() || !texts.value())
        return std::optional<NoteForEdit>();
    return std::optional<NoteForEdit>(
        NoteForEdit{*note.value(), *texts.value(), readNoteLinksAndFiles(context, postId)});
}

StoreResult<std::optional<EditableText>> readEditablePrivateComment(StoreContext &context, const QString &postId)
{
    const auto texts = readEditableTexts(context, postId, {QStringLiteral("privateComment")}, {privateCommentLimit});
    if (!texts)
        return texts.error();
    if (!texts.value())
        return std::optional<EditableText>();
    return std::optional<EditableText>(texts.value()->first());
}

} // namespace tsy
