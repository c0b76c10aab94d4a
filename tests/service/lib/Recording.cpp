/*
 * Lookup helpers over a recorded request or gateway connection. Header lookups go through
 * valuesOf, which scans the whole list in received order and compares names case-insensitively, so
 * duplicates all count and the first received value wins for single-value lookups. Query lookups
 * compare decoded names exactly. Every lookup is a linear scan that leaves the record unchanged.
 */
#include "Recording.h"

namespace tsy::testservice
{

namespace
{
QList<QByteArray> valuesOf(const HeaderList &headers, const QByteArray &name)
{
    QList<QByteArray> values;
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            values.append(value);
    return values;
}
} // namespace

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    const QList<QByteArray> values = valuesOf(headers, name);
    // An absent field and a field with an empty value both give an empty QByteArray here;
    // hasHeader tells them apart.
    return values.isEmpty() ? QByteArray() : values.first();
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    return !valuesOf(headers, name).isEmpty();
}

QList<QByteArray> RecordedRequest::headerValues(const QByteArray &name) const
{
    return valuesOf(headers, name);
}

QList<QByteArray> RecordedRequest::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &header : headers)
        names.append(header.first);
    return names;
}

QString RecordedRequest::queryValue(const QString &name) const
{
    // An item written without '=' was recorded with an empty value, so queryValue returns empty
    // for it as for an absent item; hasQueryItem tells them apart.
    for (const auto &[key, value] : query)
        if (key == name)
            return value;
    return {};
}

bool RecordedRequest::hasQueryItem(const QString &name) const
{
    for (const auto &item : query)
        if (item.first == name)
            return true;
    return false;
}

QByteArray GatewayConnection::header(const QByteArray &name) const
{
    const QList<QByteArray> values = valuesOf(headers, name);
    return values.isEmpty() ? QByteArray() : values.first();
}

bool GatewayConnection::hasHeader(const QByteArray &name) const
{
    return !valuesOf(headers, name).isEmpty();
}

} // namespace tsy::testservice
