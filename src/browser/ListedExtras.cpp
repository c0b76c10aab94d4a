#include "ListedExtras.h"

namespace tsy
{

void ListedExtras::Namers::add(const QString &named, const QString &row)
{
    if (named.isEmpty())
        return;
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
    if (*first != row) {
        m_others.remove(named, row);
        return;
    }
    // (another row naming it takes its place)
    const auto other = m_others.find(named);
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
    for (auto it = m_others.constFind(named); it != m_others.cend() && it.key() == named; ++it)
        rows << it.value();
    return true;
}

void ListedExtras::index(const QString &postId, const NoteRowExtras &extras, bool add, int which) const
{
    const auto note = [&postId, add](Namers &namers, const QString &named) {
        if (add)
            namers.add(named, postId);
        else
            namers.remove(named, postId);
    };
    which &= m_indexed;
    if ((which & parents) && !extras.idParent.isEmpty()) {
        if (add) {
            m_byParent[extras.idParent].insert(postId);
        } else if (const auto found = m_byParent.find(extras.idParent); found != m_byParent.end()) {
            found->remove(postId);
            if (found->isEmpty())
                m_byParent.erase(found);
        }
    }
    if (which & children) {
        for (const QString &child : extras.childIds)
            note(m_byChild, child);
        if (!extras.holdsChildIds()) {
            if (add)
                m_countingChildren.insert(postId);
            else
                m_countingChildren.remove(postId);
        }
    }
    if (which & links)
        for (const Links &link : extras.links)
            note(m_byLink, link.linkId);
    if (which & files)
        for (const Files &file : extras.files)
            note(m_byFile, file.fileId);
}

void ListedExtras::indexAll(int which) const
{
    which &= ~m_indexed;
    if (!which)
        return;
    m_indexed |= which;
    if (which & links)
        m_byLink.reserve(2 * m_extras.size());
    m_extras.forEach([this, which](const QString &postId, const NoteRowExtras &extras) {
        index(postId, extras, true, which);
    });
}

void ListedExtras::insert(const QString &postId, const NoteRowExtras &extras)
{
    if (const NoteRowExtras *before = find(postId))
        index(postId, *before, false, ~0);
    m_extras.insert(postId, extras);
    index(postId, extras, true, ~0);
}

void ListedExtras::remove(const QString &postId)
{
    const NoteRowExtras *found = find(postId);
    if (!found)
        return;
    index(postId, *found, false, ~0);
    m_extras.remove(postId);
}

void ListedExtras::removeIf(const std::function<bool(const QString &)> &gone)
{
    m_extras.removeIf([this, &gone](const QString &postId, const NoteRowExtras &extras) {
        if (!gone(postId))
            return false;
        index(postId, extras, false, ~0);
        return true;
    });
}

ListedExtras::Naming ListedExtras::rowsNaming(const QSet<QString> &notes, bool asParent, bool asChild, bool moved,
                                              const QSet<QString> &linkIds, const QSet<QString> &fileIds) const
{
    namespace extrasPart = noteRowExtrasPart;
    indexAll((linkIds.isEmpty() ? 0 : links) | (fileIds.isEmpty() ? 0 : files));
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
    if (moved && !notes.isEmpty() && !m_countingChildren.isEmpty()) {
        naming.rows += m_countingChildren;
        naming.parts |= extrasPart::children;
    }
    for (const QString &link : linkIds)
        m_byLink.addRowsNaming(link, naming.rows);
    for (const QString &file : fileIds)
        m_byFile.addRowsNaming(file, naming.rows);
    return naming;
}

} // namespace tsy
