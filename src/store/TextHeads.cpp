#include "TextHeads.h"

#include "SqliteHandle.h"
#include "Utf8Text.h"

#include <algorithm>
#include <sqlite3.h>

namespace tsy
{

qsizetype bytesOfCharacters(const QByteArray &bytes, int chars, bool whole)
{
    const auto *z = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype at = 0;
    // As SQLITE_SKIP_UTF8 steps, and as substr() stops at a zero byte.
    for (int counted = 0; counted < chars; ++counted) {
        if (at == size)
            return whole ? at : -1;
        if (z[at] == 0)
            return at;
        if (z[at++] >= 0xC0) {
            while (at < size && (z[at] & 0xC0) == 0x80)
                ++at;
        }
    }
    // The last character ends here only if no continuation byte may follow.
    return at < size || whole ? at : -1;
}

TextHeads::TextHeads(QString connectionName, QByteArray table)
    : m_connectionName(std::move(connectionName)), m_table(std::move(table))
{
}

TextHeads::~TextHeads()
{
    for (sqlite3_blob *blob : std::as_const(m_blobs))
        sqlite3_blob_close(blob);
    sqlite3_finalize(m_substr);
}

sqlite3_blob *TextHeads::blobOf(const char *column, qint64 rowid)
{
    if (!m_connection)
        m_connection = sqliteHandleOf(m_connectionName);
    if (!m_connection)
        return nullptr;
    const QByteArray name(column);
    if (sqlite3_blob *kept = m_blobs.value(name)) {
        if (sqlite3_blob_reopen(kept, rowid) == SQLITE_OK)
            return kept;
        // A handle that failed to move is of no further use.
        sqlite3_blob_close(kept);
        m_blobs.remove(name);
    }
    sqlite3_blob *blob = nullptr;
    // Fails for a value that is no text (NULL, a number).
    if (sqlite3_blob_open(m_connection, "main", m_table.constData(), column, rowid, 0, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return nullptr;
    }
    m_blobs.insert(name, blob);
    return blob;
}

std::optional<QString> TextHeads::substr(const QByteArray &bytes, int chars)
{
    if (!m_substr &&
        sqlite3_prepare_v2(m_connection, "SELECT substr(?1, 1, ?2)", -1, &m_substr, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_substr);
        m_substr = nullptr;
        return std::nullopt;
    }
    std::optional<QString> result;
    if (sqlite3_bind_text(m_substr, 1, bytes.constData(), int(bytes.size()), SQLITE_STATIC) == SQLITE_OK &&
        sqlite3_bind_int(m_substr, 2, chars) == SQLITE_OK && sqlite3_step(m_substr) == SQLITE_ROW) {
        // As the Qt driver makes a QString of a text column.
        const auto *text = static_cast<const QChar *>(sqlite3_column_text16(m_substr, 0));
        result = text ? QString(text, sqlite3_column_bytes16(m_substr, 0) / qsizetype(sizeof(QChar))) : QString();
    }
    sqlite3_reset(m_substr);
    sqlite3_clear_bindings(m_substr);
    return result;
}

std::optional<QString> TextHeads::madeUtf16(const QByteArray &bytes, int chars)
{
    // Well-formed UTF-8 (no overlong forms, no surrogates) SQLite makes the
    // same UTF-16 as Qt does, but for the noncharacters U+FFFE and U+FFFF,
    // which it makes U+FFFD: such texts take no statement step here.
    if (!bytes.isEmpty() && bytes.isValidUtf8() && !bytes.contains("\xEF\xBF\xBE") &&
        !bytes.contains("\xEF\xBF\xBF"))
        return textOfUtf8(bytes);
    return substr(bytes, chars);
}

qint64 TextHeads::bytes(const char *column, qint64 rowid)
{
    sqlite3_blob *blob = blobOf(column, rowid);
    return blob ? sqlite3_blob_bytes(blob) : 0;
}

std::optional<QString> TextHeads::head(const char *column, qint64 rowid, int chars)
{
    sqlite3_blob *blob = blobOf(column, rowid);
    if (!blob)
        return std::nullopt;
    const qint64 total = sqlite3_blob_bytes(blob);
    // The size comes from the row's header; reading even one byte of a value
    // stored after a long one walks that one's overflow pages.
    if (total == 0)
        return substr(QByteArray(), chars);
    // Enough for `chars` characters of valid UTF-8 and the byte after them;
    // more only for invalid bytes (a lead byte followed by many others).
    qint64 wanted = std::min<qint64>(total, 4 * qint64(std::max(0, chars)) + 1);
    for (;;) {
        QByteArray bytes(qsizetype(wanted), Qt::Uninitialized);
        if (sqlite3_blob_read(blob, bytes.data(), int(wanted), 0) != SQLITE_OK)
            return std::nullopt;
        const qsizetype used = bytesOfCharacters(bytes, chars, wanted == total);
        if (used >= 0) {
            bytes.truncate(used);
            return madeUtf16(bytes, chars);
        }
        wanted = std::min(total, wanted * 2);
    }
}

} // namespace tsy
