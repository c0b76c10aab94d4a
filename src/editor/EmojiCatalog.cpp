/*
 * Parses the text of emoji-test.txt line by line into named groups of fully-qualified emoji. The
 * catalogue reads and parses the file once and keeps the result. The search matches every query
 * word against the emoji names.
 */
#include "EmojiCatalog.h"

#include "platform/Log.h"

#include <QFile>
#include <QStringView>
#include <algorithm>

namespace tsy
{

namespace
{

bool hasSkinTone(QStringView codePoints)
{
    for (QStringView point : codePoints.split(u' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint value = point.toUInt(&ok, 16);
        // This range holds the five Unicode skin-tone modifiers; a sequence that contains any of
        // them is a skin-tone variant.
        if (ok && value >= 0x1F3FB && value <= 0x1F3FF)
            return true;
    }
    return false;
}

} // namespace

QList<EmojiGroup> parseEmojiTest(const QString &text)
{
    QList<EmojiGroup> groups;
    // This stays set until the next group header, so every line of the "Component" group is
    // dropped.
    bool skipGroup = false;
    const QString groupMark = QStringLiteral("# group: ");
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(groupMark)) {
            const QString name = line.mid(groupMark.size()).trimmed().toString();
            skipGroup = name == QStringLiteral("Component");
            if (!skipGroup)
                groups.append(EmojiGroup{name, {}});
            continue;
        }
        // Lines that come before the first group header have no group to go into and are skipped.
        if (line.isEmpty() || line.startsWith(u'#') || skipGroup || groups.isEmpty())
            continue;
        // "1F600 ; fully-qualified # 😀 E1.0 grinning face"
        const qsizetype semicolon = line.indexOf(u';');
        const qsizetype hash = line.indexOf(u'#');
        // A missing hash (-1) also fails this test, as does a hash that comes before the
        // semicolon.
        if (semicolon < 0 || hash < semicolon)
            continue;
        if (line.sliced(semicolon + 1, hash - semicolon - 1).trimmed() != QStringLiteral("fully-qualified"))
            continue;
        const QStringView codePoints = line.first(semicolon).trimmed();
        if (hasSkinTone(codePoints))
            continue;
        // After the hash: the emoji, its version ("E1.0") and its name.
        const QList<QStringView> words = line.sliced(hash + 1).trimmed().split(u' ', Qt::SkipEmptyParts);
        // words[0] is the emoji, words[1] its version, and the rest its name. For example, "😀 E1.0
        // grinning face" gives the text "😀" and the name "grinning face".
        if (words.size() < 3 || !words[1].startsWith(u'E'))
            continue;
        QStringList name;
        for (qsizetype i = 2; i < words.size(); ++i)
            name << words[i].toString();
        groups.last().emoji.append(Emoji{words[0].toString(), name.join(u' ')});
    }
    // Removes groups whose lines were all filtered out.
    groups.removeIf([](const EmojiGroup &group) { return group.emoji.isEmpty(); });
    return groups;
}

const QList<EmojiGroup> &emojiCatalog()
{
    // A function-local static is initialised once, and C++ makes that thread-safe. A failed read
    // leaves it empty for the rest of the run, with no retry.
    static const QList<EmojiGroup> catalog = [] {
        QFile file(emojiTestPath);
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcMain, "emoji list not readable: %s", qUtf8Printable(emojiTestPath));
            return QList<EmojiGroup>();
        }
        return parseEmojiTest(QString::fromUtf8(file.readAll()));
    }();
    return catalog;
}

QList<Emoji> searchEmoji(const QList<EmojiGroup> &groups, const QString &query)
{
    // simplified() collapses runs of whitespace. A query with no words returns nothing, not the
    // whole catalogue.
    const QStringList words = query.simplified().split(u' ', Qt::SkipEmptyParts);
    QList<Emoji> found;
    if (words.isEmpty())
        return found;
    for (const EmojiGroup &group : groups)
        for (const Emoji &emoji : group.emoji)
            if (std::all_of(words.cbegin(), words.cend(),
                            [&](const QString &word) { return emoji.name.contains(word, Qt::CaseInsensitive); }))
                found << emoji;
    return found;
}

} // namespace tsy
