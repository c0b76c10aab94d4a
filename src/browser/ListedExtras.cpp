/*
 * Keeps each listed note's extras together with reverse indexes, so that a change can find the
 * rows it touches. insert(), remove() and removeIf() keep m_extras and the indexes in step through
 * index(). That function adds or removes a row under its parent, under each child it names, and in
 * the set of rows that count children. rowsNaming() answers a change by looking up the parent and
 * child indexes, adding every counting row for moves, and filtering on link and attachment
 * signatures before it compares actual ids.
 */
#include "ListedExtras.h"

namespace tsy
{

void ListedExtras::Namers::add(const QString &named, const QString &row)
{
    // An empty key is never indexed, so it never matches anything.
    if (named.isEmpty())
        return;
    // The first row naming a key goes into m_first, and later rows go into m_others. Adding the
    // same row twice leaves a single entry.
    const QString *first = m_first.find(named);
    if (!first)
        m_first.insert(named, row);
    else if (*first != row && !m_others.contains(named, row))
        m_others.insert(named, row);
}

void ListedExtras::Namers::remove(const QString &named, const QString &row)
{
    if (named.isEmpty())
        return;
    QString *first = m_first.find(named);
    if (!first)
        return;
    // The row is not the first: removing it from m_others is a no-op when it is absent.
    if (*first != row) {
        m_others.remove(named, row);
        return;
    }
    // (another row naming it takes its place)
    const auto other = m_others.find(named);
    // With no other row naming the key, the key is dropped, so m_first holds a key exactly while
    // some row names it.
    if (other == m_others.end()) {
        m_first.remove(named);
        return;
    }
    *first = other.value();
    m_others.erase(other);
}

bool ListedExtras::Namers::addRowsNaming(const QString &named, QSet<QString> &rows) const
{
    const QString *first = m_first.find(named);
    if (!first)
        return false;
    rows << *first;
    // Walks every value stored under this key in the multi-hash.
    for (auto it = m_others.constFind(named); it != m_others.cend() && it.key() == named; ++it)
        rows << it.value();
    return true;
}

namespace
{
// One bit of 64 for each id: a row whose signature shares no bit with a
// change's names none of its ids.
quint64 bitOf(const QString &id)
{
    // Distinct ids can share a bit, so a signature match is only a hint. If ids a and b fall on
    // one bit, a row with b passes the test for a change naming a, and namesAny() then rejects it.
    return quint64(1) << (qHash(id) % 64);
}
template <class Part> quint64 signatureOf(const QList<Part> &parts, QString Part::*id)
{
    quint64 bits = 0;
    for (const Part &part : parts)
        bits |= bitOf(part.*id);
    return bits;
}
quint64 signatureOf(const QSet<QString> &ids)
{
    quint64 bits = 0;
    for (const QString &id : ids)
        bits |= bitOf(id);
    return bits;
}
template <class Part> bool namesAny(const QList<Part> &parts, QString Part::*id, const QSet<QString> &ids)
{
    for (const Part &part : parts)
        if (ids.contains(part.*id))
            return true;
    return false;
}
} // namespace

void ListedExtras::index(const QString &postId, const NoteRowExtras &extras, bool add)
{
    // A set under a parent is erased once it empties, so m_byParent holds no empty sets.
    if (!extras.idParent.isEmpty()) {
        if (add) {
            m_byParent[extras.idParent].insert(postId);
        } else if (const auto found = m_byParent.find(extras.idParent); found != m_byParent.end()) {
            found->remove(postId);
            if (found->isEmpty())
                m_byParent.erase(found);
        }
    }
    for (const QString &child : extras.childIds) {
        if (add)
            m_byChild.add(child, postId);
        else
            m_byChild.remove(child, postId);
    }
    // Only rows that count their children without naming them are tracked; rowsNaming() adds them
    // all when notes moved.
    if (!extras.holdsChildIds()) {
        if (add)
            m_countingChildren.insert(postId);
        else
            m_countingChildren.remove(postId);
    }
}

void ListedExtras::insert(const QString &postId, const NoteRowExtras &extras)
{
    // The old extras are unindexed first; otherwise a changed parent or child list would leave
    // entries pointing at this row.
    if (const NoteRowExtras *before = find(postId))
        index(postId, *before, false);
    m_extras.insert(postId, {extras, signatureOf(extras.links, &Links::linkId), signatureOf(extras.files, &Files::fileId)});
    index(postId, extras, true);
}

void ListedExtras::remove(const QString &postId)
{
    const NoteRowExtras *found = find(postId);
    if (!found)
        return;
    // Unindexing must come before removal, since `found` points into m_extras.
    index(postId, *found, false);
    m_extras.remove(postId);
}

void ListedExtras::removeIf(const std::function<bool(const QString &)> &gone)
{
    m_extras.removeIf([this, &gone](const QString &postId, const Listed &listed) {
        if (!gone(postId))
            return false;
        // The row is unindexed inside the predicate while its extras are still there to read.
        index(postId, listed.extras, false);
        return true;
    });
}

ListedExtras::Naming ListedExtras::rowsNaming(const QSet<QString> &notes, bool asParent, bool asChild, bool moved,
                                              const QSet<QString> &linkIds, const QSet<QString> &fileIds) const
{
    namespace extrasPart = noteRowExtrasPart;
    Naming naming;
    for (const QString &note : notes) {
        if (asParent)
            if (const auto found = m_byParent.constFind(note); found != m_byParent.cend()) {
                naming.rows += *found;
                naming.parts |= extrasPart::parentTitle;
            }
        if (asChild && m_byChild.addRowsNaming(note, naming.rows))
            naming.parts |= extrasPart::children;
    }
    // With no notes named, nothing moved, so the counting rows are skipped.
    if (moved && !notes.isEmpty() && !m_countingChildren.isEmpty()) {
        naming.rows += m_countingChildren;
        naming.parts |= extrasPart::children;
    }
    if (!linkIds.isEmpty() || !fileIds.isEmpty()) {
        const quint64 links = signatureOf(linkIds), files = signatureOf(fileIds);
        // A full scan, but mostly one AND per row; ids are compared only when the signatures
        // overlap.
        m_extras.forEach([&](const QString &postId, const Listed &listed) {
            if (((listed.links & links) && namesAny(listed.extras.links, &Links::linkId, linkIds)) ||
                ((listed.files & files) && namesAny(listed.extras.files, &Files::fileId, fileIds)))
                naming.rows << postId;
        });
    }
    return naming;
}

} // namespace tsy
