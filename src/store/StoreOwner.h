#pragma once

#include "StoreContext.h"

#include <QString>

namespace tsy
{

// The user whose data the store holds, so that one account's notes never
// meet another account's sign-in.

// The recorded owner; "" when none is recorded (an empty or older store).
StoreResult<QString> storeOwner(StoreContext &context);
// Records the owner ("": none) in the context's transaction (the caller saves).
bool setStoreOwner(StoreContext &context, const QString &userId);
// Whether the store holds any account data: notes, links, attachments,
// authors or pending changes.
StoreResult<bool> storeHoldsAccountData(StoreContext &context);

} // namespace tsy
