#pragma once

#include "store/Entities.h"

#include <QRandomGenerator>
#include <QString>

namespace tsy
{
class StoreContext;
}

namespace tsy::bench
{

// Words of 2-9 random letters, some accented, up to at least `chars`
// characters, so that a 3-letter text matches a part of the notes as it does
// in real writing.
QString randomText(QRandomGenerator &rng, int chars);

// The `index`th note of a benchmark store: an active top-level note with a
// random title of 12-51 characters and a random comment of 1-4 KB, saved in
// index order.
Notes randomNote(QRandomGenerator &rng, int index);

// The size of the context's store file, its write-ahead log folded in first.
qint64 storeFileBytes(StoreContext &context);

// Waits until the search index has caught up, then folds the log in: a
// user's store as it is opened after the last quit, with nothing else to do
// while the sides are timed.
void settleStore(StoreContext &context);

} // namespace tsy::bench
