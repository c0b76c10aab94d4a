/*
 * Stores records as one compact JSON object per line and strips a given text from such files.
 * append() and readAll() work on the file named at construction, while removeTextFromJsonLines()
 * takes any path. All three hold the one process-wide lock of jsonLinesLock(), so a rewrite reads,
 * filters and replaces a file without an append slipping in between.
 */
#include "JsonLinesFile.h"

#include "JsonLinesRewrite.h"
#include "PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

namespace tsy
{

QMutex &jsonLinesLock()
{
    // A function-local static, so the mutex exists before its first use from any thread, whatever
    // the order of static initialisation.
    static QMutex lock;
    return lock;
}

JsonLinesFile::JsonLinesFile(QString fileName) : m_fileName(std::move(fileName)) {}

QString JsonLinesFile::path() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/') + m_fileName;
}

void JsonLinesFile::append(const QJsonObject &record)
{
    QMutexLocker lock(&jsonLinesLock()); // shared with removeTextFromJsonLines()
    const QString file = path();
    makePrivateFolder(QFileInfo(file).absolutePath());
    QFile out(file);
    // The permission argument applies only when the file is created; setPermissions() below
    // narrows an older file to 0600 as well.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append, QFile::ReadOwner | QFile::WriteOwner))
        return; // a lost usage record must never disturb the caller
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    out.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
    out.write("\n");
}

namespace
{

QJsonValue withoutText(const QJsonValue &value, const QString &text);

// Rebuilds the object with `text` removed from every key and, through the value overload, from
// every nested string. For text "42", {"user-42": "id 42"} becomes {"user-": "id "}. Keys that
// become equal collapse to one entry, and the one iterated later wins.
QJsonObject withoutText(const QJsonObject &object, const QString &text)
{
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.insert(QString(it.key()).remove(text), withoutText(it.value(), text));
    return out;
}

QJsonValue withoutText(const QJsonValue &value, const QString &text)
{
    if (value.isString())
        return value.toString().remove(text);
    if (value.isObject())
        return withoutText(value.toObject(), text);
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &item : value.toArray())
            out.append(withoutText(item, text));
        return out;
    }
    return value;
}

} // namespace

void removeTextFromJsonLines(const QString &path, const QString &text)
{
    if (text.isEmpty())
        return;
    QMutexLocker lock(&jsonLinesLock());
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return;
    const QByteArray raw = text.toUtf8();
    QByteArray rewritten;
    bool changed = false;
    while (!in.atEnd()) {
        const QByteArray line = in.readLine();
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        const QByteArray kept =
            record.isEmpty() ? line : QJsonDocument(withoutText(record, text)).toJson(QJsonDocument::Compact) + '\n';
        if (record.isEmpty() && line.contains(raw)) {
            changed = true; // unreadable, and it names the text
            continue;
        }
        changed = changed || kept != line;
        rewritten += kept;
    }
    in.close();
    // With nothing to remove, the file and its modification time are left alone.
    if (!changed)
        return;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    out.write(rewritten);
    out.commit();
}

QList<QJsonObject> JsonLinesFile::readAll() const
{
    QMutexLocker lock(&jsonLinesLock()); // shared with removeTextFromJsonLines()
    QList<QJsonObject> records;
    QFile in(path());
    if (!in.open(QIODevice::ReadOnly))
        return records;
    while (!in.atEnd()) {
        // Blank lines are skipped. A line that does not parse still adds an empty object, so
        // damaged lines count among the records.
        const QByteArray line = in.readLine().trimmed();
        if (!line.isEmpty())
            records.append(QJsonDocument::fromJson(line).object());
    }
    return records;
}

} // namespace tsy
