#pragma once

#include "BenchMedian.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QString>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace tsy::bench
{

// A core application keeping the longest turn of the main thread (the
// outermost event it delivers) since its figures were last reset.
class TurnTimedApplication : public QCoreApplication
{
  public:
    using QCoreApplication::QCoreApplication;
    double longestMs = 0;
    QString longestWhat;
    bool notify(QObject *receiver, QEvent *event) override
    {
        // Only the main thread's turns (the background context's blocks
        // pass through here too).
        if (m_depth > 0 || thread() != QThread::currentThread())
            return QCoreApplication::notify(receiver, event);
        // Named before the event is delivered: a single-shot timer's receiver
        // is gone after it.
        const char *className = receiver->metaObject()->className();
        const int type = int(event->type());
        QElapsedTimer clock;
        clock.start();
        ++m_depth;
        const bool done = QCoreApplication::notify(receiver, event);
        --m_depth;
        const double ms = clock.nsecsElapsed() / 1e6;
        if (ms > longestMs) {
            longestMs = ms;
            longestWhat = QStringLiteral("event %1 to %2").arg(type).arg(QLatin1String(className));
        }
        return done;
    }

    static TurnTimedApplication *instance()
    {
        return static_cast<TurnTimedApplication *>(QCoreApplication::instance());
    }

  private:
    int m_depth = 0;
};

// A user's write timed on the main thread.
struct Hold {
    double longestMs = 0; // the longest main-thread turn, the call included
    double wholeMs = 0;   // from the call until the write is over
};

// Prints each side's median of its longest hold, its worst, and its median
// time until the write was over, one line a side.
inline void printHolds(const char *const names[], const std::vector<Hold> holds[], int sides)
{
    for (int side = 0; side < sides; ++side) {
        std::vector<double> longest, whole;
        for (const Hold &hold : holds[side]) {
            longest.push_back(hold.longestMs);
            whole.push_back(hold.wholeMs);
        }
        std::printf("  %-32s median %7.1f ms, worst %7.1f ms; written in %7.1f ms\n", names[side], median(longest),
                    longest.empty() ? 0.0 : *std::max_element(longest.begin(), longest.end()), median(whole));
    }
}

} // namespace tsy::bench
