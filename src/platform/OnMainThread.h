#pragma once

#include "Completion.h"

#include <QCoreApplication>
#include <QThread>
#include <functional>

namespace tsy
{

// `job` wrapped for a completion that runs on the main thread or on another
// (a store write's, on the background context's thread): at once when called
// on the main thread, else posted there and dropped once `context` is gone.
// Made on the main thread.
//
//   onMainThread<const WriteOutcome &>(qApp, [](const WriteOutcome &outcome) { ... });
template <class... Args, class F> std::function<void(Args...)> onMainThread(QObject *context, F job)
{
    std::function<void(Args...)> function(std::move(job));
    const std::function<void(Args...)> posted = completeOn<Args...>(context, function);
    return [function, posted](Args... args) {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            function(std::forward<Args>(args)...);
        else
            posted(std::forward<Args>(args)...);
    };
}

} // namespace tsy
