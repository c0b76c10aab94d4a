#pragma once

#include <QList>
#include <QString>

namespace tsy
{

struct Emoji {
    QString text; // the characters to insert
    QString name; // its CLDR short name, such as "grinning face"
};

// The emoji of one Unicode group ("Smileys & Emotion", "Animals & Nature", ...).
struct EmojiGroup {
    QString name;
    QList<Emoji> emoji;
};

// Unicode's list of emoji as the Debian package unicode-data installs it.
inline const QString emojiTestPath = QStringLiteral("/usr/share/unicode/emoji/emoji-test.txt");

// The groups of an emoji-test.txt, in its order: the fully-qualified emoji
// only, without the skin-tone variants (the base emoji stands for them) and
// without the "Component" group (skin tones and hair styles alone).
QList<EmojiGroup> parseEmojiTest(const QString &text);

// The groups read once from emojiTestPath; empty when the file is missing.
const QList<EmojiGroup> &emojiCatalog();

// The emoji whose names contain every word of `query` (case-insensitive), in
// catalogue order.
QList<Emoji> searchEmoji(const QList<EmojiGroup> &groups, const QString &query);

} // namespace tsy
