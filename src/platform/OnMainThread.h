#pragma once

#include "Completion.h"

#include <QCoreApplication>
#include <QThread>
#include <functional>

namespace tsy
{

// `job` wrapped for a store write's completion, which runs on the main thread
// or on the background context's thread: at once when called on the main
// thread, else posted there and dropped once `context` is gone. Made on the
// main thread.
inline std::function<void()> onMainThread(QObject *context, const std::function<void()> &job)
{
    const std::function<void()> posted = completeOn<>(context, job);
    return [job, posted] {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            job();
        else
            posted();
    };
}

} // namespace tsy
