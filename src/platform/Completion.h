#pragma once

#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <functional>
#include <memory>
#include <tuple>

namespace tsy
{

namespace completiondetail
{

// Whether the context object still lives. Cleared (under the mutex) by the
// object's destroyed() signal, so a completion posted from another thread
// either reaches the object's event queue before it goes (and is dropped with
// that queue) or sees it gone.
struct Liveness {
    QMutex mutex;
    QObject *object = nullptr;
    QMetaObject::Connection watch;
    // The last copy of the completion is gone: stop watching the object.
    ~Liveness() { QObject::disconnect(watch); }
};

} // namespace completiondetail

// Wraps `completion` so that, called from any thread (any number of times),
// it runs on the thread of `context` through that thread's event loop, and
// not at all once `context` is destroyed. The services the screens call take
// their completion through this, so a screen never hops threads itself and
// no completion touches a widget from a pool thread. Call it on the thread
// `context` lives in.
//
//   signInAsync(email, completeOn<PackedResult>(this, [this](PackedResult r) { ... }));
template <class... Args, class F> std::function<void(Args...)> completeOn(QObject *context, F completion)
{
    std::function<void(Args...)> function(std::move(completion));
    if (!context || !function)
        return [](Args...) {}; // nobody to tell
    auto liveness = std::make_shared<completiondetail::Liveness>();
    liveness->object = context;
    liveness->watch =
        QObject::connect(context, &QObject::destroyed, [weak = std::weak_ptr<completiondetail::Liveness>(liveness)] {
            if (const auto alive = weak.lock()) {
                QMutexLocker lock(&alive->mutex);
                alive->object = nullptr;
            }
        });
    return [liveness, function = std::move(function)](Args... args) {
        QMutexLocker lock(&liveness->mutex);
        if (!liveness->object)
            return;
        QMetaObject::invokeMethod(
            liveness->object,
            [function, arguments = std::make_tuple(std::decay_t<Args>(args)...)]() mutable {
                std::apply(function, std::move(arguments));
            },
            Qt::QueuedConnection);
    };
}

} // namespace tsy
