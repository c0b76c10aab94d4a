#include "UserWrites.h"

#include "ViewModelWindowAlertToast.h"
#include "platform/Completion.h"
#include "platform/Log.h"
#include "store/SyncRequest.h"

#include <QCoreApplication>
#include <QThread>

namespace tsy
{

QString refusedWriteText(const StoreError &refusal)
{
    if (refusal.diskFull)
        return QStringLiteral("This computer's disk is full. Free some space and try again");
    return QStringLiteral("The change could not be stored (%1). Try again").arg(refusal.description);
}

WriteDone onMainThreadAfterWrite(const WriteDone &job)
{
    const WriteDone posted = completeOn<WriteOutcome>(QCoreApplication::instance(), job);
    return [job, posted](const WriteOutcome &outcome) {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            job(outcome);
        else
            posted(outcome);
    };
}

WriteDone afterUserWrite(const char *syncTag, QObject *context, ViewModelWindowAlertToast *toasts, WriteDone then)
{
    const QString tag = QString::fromLatin1(syncTag);
    const QPointer<ViewModelWindowAlertToast> window(toasts);
    const QPointer<QObject> caller(context);
    const bool hasCaller = context != nullptr;
    return onMainThreadAfterWrite(
        [tag, window, caller, hasCaller, then = std::move(then)](const WriteOutcome &outcome) {
            if (outcome.committed()) {
                syncNotesAsync(tag);
            } else {
                qCWarning(lcMain, "a write the user started was refused (%s): %s", qUtf8Printable(tag),
                          qUtf8Printable(outcome.refusal->description));
                if (window)
                    window->show(WindowToast::writeRefused(refusedWriteText(*outcome.refusal)));
            }
            if (then && (!hasCaller || caller))
                then(outcome);
        });
}

} // namespace tsy
