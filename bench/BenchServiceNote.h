#pragma once

#include "store/Entities.h"

#include <QList>
#include <QRandomGenerator>

namespace tsy
{
class StoreContext;
}

namespace tsy::bench
{

// The `index`th note of a benchmark store as the service sends it, with the
// rows a sync writes beside it: randomNote's note (a title of 12-51
// characters, a comment of 1-4 KB, saved in index order), two links, and on
// one note in 20 an attachment from the service (every other one a picture,
// so the lists make image strips); a private comment of up to 1 KB on about
// 30% of the notes; one note in 500 with a title of 2,000-5,000 characters.
struct ServiceNote {
    Notes note;
    QList<Links> links;
    QList<Files> files;
};
ServiceNote serviceNote(QRandomGenerator &rng, int index);

// Inserts the note and its links and attachments (the caller saves).
void insertServiceNote(StoreContext &context, const ServiceNote &shaped);

// serviceNote(rng, index) inserted as it is; returns its note.
Notes insertServiceNote(StoreContext &context, QRandomGenerator &rng, int index);

} // namespace tsy::bench
