#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace tsy::bench
{

// The main thread's CPU time so far, in ms: what other processes take on a
// loaded machine does not count.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The application, timing each turn of the main thread (the outermost event
// it delivers): the CPU time of all of them, painting apart from the rest
// (an edit's work includes what it leaves for later turns: a delayed
// layout, a search's result coming back), and the longest turns with what
// they delivered. A handler that runs in a turn may mark it (markTurn()):
// the longest turn of each mark is kept too.
class TimedApplication : public QApplication
{
  public:
    using QApplication::QApplication;

    struct Turn {
        double ms = 0;    // wall time
        double cpuMs = 0; // the main thread's CPU time
        QString what;     // the event and its receiver, and the turn's mark
    };
    double workMs = 0;                    // CPU, painting apart
    double paintMs = 0;                   // CPU
    QList<Turn> longest;                  // since resetTurns(), the longest first (at most 8)
    QHash<QString, double> longestMarked; // mark -> the longest turn's ms
    QHash<QString, double> mostCpuMarked; // mark -> the most CPU time of one turn
    double mostCpuMs = 0;                 // the most CPU time of one turn since resetTurns()

    void resetTurns()
    {
        longest.clear();
        longestMarked.clear();
        mostCpuMarked.clear();
        mostCpuMs = 0;
    }
    // Says what the turn being delivered did.
    void markTurn(const QString &mark) { m_mark = mark; }
    // A turn that is no event (a call made from the bench's own loop).
    void noteTurn(const Turn &turn)
    {
        mostCpuMs = std::max(mostCpuMs, turn.cpuMs);
        if (longest.size() == 8 && turn.ms <= longest.last().ms)
            return;
        longest.append(turn);
        std::sort(longest.begin(), longest.end(), [](const Turn &a, const Turn &b) { return a.ms > b.ms; });
        if (longest.size() > 8)
            longest.removeLast();
    }
    double longestMs() const { return longest.isEmpty() ? 0 : longest.first().ms; }
    // With TSY_BENCH_TURNS=1, names each of the longest turns of a side.
    void printLongTurns(const char *side) const
    {
        if (qEnvironmentVariableIsSet("TSY_BENCH_TURNS"))
            for (const Turn &turn : longest)
                std::fprintf(stderr, "  %s: a long turn %.1f ms: %s\n", side, turn.ms, qPrintable(turn.what));
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0 || thread() != QThread::currentThread())
            return QApplication::notify(receiver, event);
        const QEvent::Type type = event->type();
        const QString what =
            QStringLiteral("event %1 to %2").arg(int(type)).arg(QLatin1String(receiver->metaObject()->className()));
        QElapsedTimer clock;
        clock.start();
        const double start = threadCpuMs();
        m_mark.clear();
        ++m_depth;
        const bool done = QApplication::notify(receiver, event);
        --m_depth;
        const double spent = threadCpuMs() - start;
        const double ms = clock.nsecsElapsed() / 1e6;
        (type == QEvent::Paint || type == QEvent::UpdateRequest || type == QEvent::UpdateLater ? paintMs : workMs) +=
            spent;
        if (!m_mark.isEmpty()) {
            longestMarked[m_mark] = std::max(longestMarked.value(m_mark), ms);
            mostCpuMarked[m_mark] = std::max(mostCpuMarked.value(m_mark), spent);
        }
        noteTurn({ms, spent, m_mark.isEmpty() ? what : what + QStringLiteral(" (") + m_mark + QLatin1Char(')')});
        return done;
    }

  private:
    int m_depth = 0;
    QString m_mark;
};

// Runs the event loop for `ms`: what a step left for later turns is done.
inline void idle(int ms = 300)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace tsy::bench
