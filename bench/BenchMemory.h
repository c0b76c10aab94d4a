#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <sqlite3.h>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace tsy::bench
{

// A line of /proc/self/status in MB ("VmRSS", "VmHWM").
inline double statusMegabytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// The page cache one connection holds, in MB.
inline double cacheMegabytes(sqlite3 *connection)
{
    int used = 0, highest = 0;
    if (!connection || sqlite3_db_status(connection, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0) != SQLITE_OK)
        return 0;
    return used / (1024.0 * 1024.0);
}

// Where the process's memory is, in MB: what its allocator hands out (SQLite's
// share, its page caches mostly, apart) and what it keeps after it was freed.
inline QString heapBreakdown()
{
    const double mb = 1024.0 * 1024.0;
    const double sqlite = double(sqlite3_memory_used()) / mb;
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 33)
    const struct mallinfo2 heap = mallinfo2();
    return QStringLiteral("allocated: SQLite %2, the rest %1; freed and kept %3")
        .arg((double(heap.uordblks) + double(heap.hblkhd)) / mb - sqlite, 0, 'f', 0)
        .arg(sqlite, 0, 'f', 0)
        .arg(double(heap.fordblks) / mb, 0, 'f', 0);
#else
    return QStringLiteral("SQLite %1").arg(sqlite, 0, 'f', 0);
#endif
}

} // namespace tsy::bench
