#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

struct sqlite3;
struct sqlite3_blob;
struct sqlite3_stmt;

namespace tsy
{

// The start of stored texts, read without the rest. SQLite loads a whole
// value to give any part of it (substr() of a 20 MB comment reads, copies
// and frees 20 MB); a blob handle reads only the bytes asked for.
//
// For the duration of one read on the connection (the handles it opens are
// closed when it goes, so no read stays open after that read).
class TextHeads
{
  public:
    // Over the connection of the named store context, for rows of `table`.
    TextHeads(QString connectionName, QByteArray table);
    ~TextHeads();
    TextHeads(const TextHeads &) = delete;
    TextHeads &operator=(const TextHeads &) = delete;

    // What substr(column, 1, chars) gives for the text value of `column` in
    // the row `rowid`, as the store's reads make it a QString: its first
    // `chars` characters as SQLite counts them, made UTF-16 by SQLite, so that
    // the result is the same to the character (invalid bytes included).
    // None when the value has no bytes (NULL, a number) or cannot be read; a
    // blob's bytes are read as a text's (callers ask only for texts).
    std::optional<QString> head(const char *column, qint64 rowid, int chars);
    // The size in bytes of the value of `column` in the row `rowid`, from the
    // row's header (nothing of the value is read); 0 for NULL, a number, or a
    // value that cannot be read.
    qint64 bytes(const char *column, qint64 rowid);

  private:
    sqlite3_blob *blobOf(const char *column, qint64 rowid);
    // substr(bytes, 1, chars) as a QString, by SQLite itself.
    std::optional<QString> substr(const QByteArray &bytes, int chars);
    // The same for `bytes` that hold at most `chars` characters, made UTF-16
    // without SQLite when that gives the same.
    std::optional<QString> madeUtf16(const QByteArray &bytes, int chars);

    QString m_connectionName;
    QByteArray m_table;
    sqlite3 *m_connection = nullptr;
    QHash<QByteArray, sqlite3_blob *> m_blobs; // per column, moved from row to row
    sqlite3_stmt *m_substr = nullptr;
};

// The number of leading bytes of `bytes` that hold its first `chars`
// characters as SQLite's substr() counts them (a byte from 0xC0 on starts a
// character that takes every continuation byte after it; any other byte is
// one character); -1 when `bytes` ends before the last of them is known to
// end (`whole`: nothing follows `bytes`).
qsizetype bytesOfCharacters(const QByteArray &bytes, int chars, bool whole);

} // namespace tsy
