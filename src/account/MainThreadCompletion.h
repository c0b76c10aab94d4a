#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <functional>

namespace tsy
{

// A completion for a service that calls back on a worker thread: it hands the
// result to `handler` on the main thread, and drops it when `context` is gone
// by then.
template <class Arg> std::function<void(Arg)> completeOnMain(QObject *context, std::function<void(Arg)> handler)
{
    QPointer<QObject> guard(context);
    return [guard, handler = std::move(handler)](Arg result) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, handler, result] {
                if (guard)
                    handler(result);
            },
            Qt::QueuedConnection);
    };
}

} // namespace tsy
