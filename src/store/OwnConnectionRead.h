#pragma once

#include <functional>

namespace tsy
{

class PersistenceController;
class StoreContext;

// Runs `read` on a connection of its own to the store, opened for it on a
// thread of the user-initiated pool and closed after it: a read a user
// waits for, which must not queue behind the background context's writes
// and search-index batches (the store's write-ahead log lets it run beside
// them, on the last committed state). `read` gets null when the connection
// could not be opened (reported).
void readOnOwnConnection(PersistenceController &store, std::function<void(StoreContext *)> read);

} // namespace tsy
