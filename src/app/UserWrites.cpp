/*
 * Completions for writes the user starts. afterUserWrite wraps a caller's completion so that, on
 * the main thread, the sync request or the refusal toast happens even when the caller is gone.
 * writeTellingAtOnce reports whether a write finished before it returned.
 */
#include "UserWrites.h"

#include "ViewModelWindowAlertToast.h"
#include "platform/Log.h"
#include "platform/OnMainThread.h"
#include "store/SyncRequest.h"

#include <QCoreApplication>
#include <memory>

namespace tsy
{

QString refusedWriteText(const StoreError &refusal)
{
    // A full disk gets its own advice, and the store's description is left out of it.
    if (refusal.diskFull)
        return QStringLiteral("This computer's disk is full. Free some space and try again");
    return QStringLiteral("The change could not be stored (%1). Try again").arg(refusal.description);
}

void toastWriteRefused(ViewModelWindowAlertToast *toasts, const StoreError &refusal)
{
    if (toasts)
        toasts->show(WindowToast::writeRefused(refusedWriteText(refusal)));
}

std::optional<WriteOutcome> writeTellingAtOnce(const std::function<void(WriteDone)> &write,
                                               std::function<void(const WriteOutcome &, bool atOnce)> written)
{
    // running stays true only while write() executes. A completion called synchronously records
    // its outcome and is told atOnce. One called later finds running false. The shared pointer
    // keeps Call alive for such a late call.
    struct Call {
        bool running = true;
        std::optional<WriteOutcome> outcome;
    };
    const auto call = std::make_shared<Call>();
    write([call, written = std::move(written)](const WriteOutcome &outcome) {
        if (call->running)
            call->outcome = outcome;
        written(outcome, call->running);
    });
    call->running = false;
    return call->outcome;
}

WriteDone afterUserWrite(const char *syncTag, QObject *context, ViewModelWindowAlertToast *toasts, WriteDone then)
{
    const QString tag = QString::fromLatin1(syncTag);
    const QPointer<ViewModelWindowAlertToast> window(toasts);
    const QPointer<QObject> caller(context);
    // hasCaller tells a null context, whose then always runs, apart from a context destroyed
    // since, whose then is skipped; the QPointer alone reads null in both cases.
    const bool hasCaller = context != nullptr;
    return onMainThread<const WriteOutcome &>(
        QCoreApplication::instance(),
        [tag, window, caller, hasCaller, then = std::move(then)](const WriteOutcome &outcome) {
            if (outcome.committed()) {
                syncNotesAsync(tag);
            } else {
                qCWarning(lcMain, "a write the user started was refused (%s): %s", qUtf8Printable(tag),
                          qUtf8Printable(outcome.refusal->description));
                toastWriteRefused(window, *outcome.refusal);
            }
            if (then && (!hasCaller || caller))
                then(outcome);
        });
}

} // namespace tsy
