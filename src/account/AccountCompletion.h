#pragma once

#include "store/Errors.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <functional>

namespace tsy
{

// A service completion that hands the result to `handler` on the thread of
// `context` (the main thread for the screens), and drops it when `context`
// is gone by then.
inline std::function<void(PackedResult)> completionOn(QObject *context, std::function<void(PackedResult)> handler)
{
    QPointer<QObject> guard(context);
    return [guard, handler = std::move(handler)](PackedResult result) {
        QObject *target = guard.data();
        if (!target)
            return;
        QMetaObject::invokeMethod(
            target,
            [guard, handler, result] {
                if (guard)
                    handler(result);
            },
            Qt::QueuedConnection);
    };
}

} // namespace tsy
