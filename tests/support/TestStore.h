#pragma once

#include "store/PersistenceController.h"

// The shared store's view context and its save, for tests that set up and
// read rows directly.
namespace tsy
{

inline StoreContext &viewContext()
{
    return PersistenceController::shared().viewContext();
}
inline void saveContextUi()
{
    PersistenceController::shared().saveContextUi();
}

} // namespace tsy
