/*
 * Opens a new connection to the store on a user-initiated pool thread for each read and hands it
 * to the caller's block, which gets null after a reported failure to open.
 */
#include "OwnConnectionRead.h"

#include "Errors.h"
#include "PersistenceController.h"
#include "Queues.h"

#include <QAtomicInteger>

namespace tsy
{

void readOnOwnConnection(PersistenceController &store, std::function<void(StoreContext *)> read)
{
    runUserInitiated([path = store.storePath(), read = std::move(read)] {
        // The shared counter gives each connection a distinct name, so reads running at once on
        // the pool never share one.
        static QAtomicInteger<int> count;
        StoreContext context(QStringLiteral("tsy.store.reading.%1").arg(count.fetchAndAddRelaxed(1)), path);
        StoreError error;
        if (!context.open(&error)) {
            reportError(error.description, TSY_CONTEXT("readOnOwnConnection(_:_:)"));
            read(nullptr);
            return;
        }
        read(&context);
    });
}

} // namespace tsy
