/*
 * Caps one message's links at maxNoteLinksPerMessage: of 25 links, the first 20 are kept in order
 * and one warning logs 5 of 25 refused.
 */
#include "NoteLinkLimits.h"

#include "platform/Log.h"

namespace tsy
{

QStringList noteLinksToOpen(const QStringList &links)
{
    if (links.size() <= maxNoteLinksPerMessage)
        return links;
    qCWarning(lcMain, "tsy: links refused: %lld of %lld in one message (at most %d are opened)",
              static_cast<long long>(links.size() - maxNoteLinksPerMessage), static_cast<long long>(links.size()),
              maxNoteLinksPerMessage);
    return links.first(maxNoteLinksPerMessage);
}

} // namespace tsy
