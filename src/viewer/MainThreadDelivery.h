#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <utility>

namespace tsy
{

// Runs fn on the thread of `context` (the main thread for every screen) from
// any thread, after the calls posted before it; dropped when the context is
// gone by then.
template <class F> void deliverTo(QObject *context, F &&fn)
{
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        context,
        [guard, fn = std::forward<F>(fn)]() mutable {
            if (guard)
                fn();
        },
        Qt::QueuedConnection);
}

} // namespace tsy
