#include "ListedExtras.h"

namespace tsy
{

namespace
{
void note(QHash<QString, QSet<QString>> &index, const QString &named, const QString &row, bool add)
{
    if (named.isEmpty())
        return;
    if (add) {
        index[named].insert(row);
        return;
    }
    const auto found = index.find(named);
    if (found == index.end())
        return;
    found->remove(row);
    if (found->isEmpty())
        index.erase(found);
}

void addRowsNaming(const QHash<QString, QSet<QString>> &index, const QSet<QString> &named, QSet<QString> &rows,
                   int part, int &parts)
{
    for (const QString &key : named) {
        const auto found = index.constFind(key);
        if (found == index.cend())
            continue;
        rows += *found;
        parts |= part;
    }
}
} // namespace

const NoteRowExtras *ListedExtras::find(const QString &postId) const
{
    const auto found = m_extras.constFind(postId);
    return found == m_extras.cend() ? nullptr : &found.value();
}

void ListedExtras::index(const QString &postId, const NoteRowExtras &extras, bool add)
{
    note(m_byParent, extras.idParent, postId, add);
    for (const QString &child : extras.childIds)
        note(m_byChild, child, postId, add);
    for (const Links &link : extras.links)
        note(m_byLink, link.linkId, postId, add);
    for (const Files &file : extras.files)
        note(m_byFile, file.fileId, postId, add);
}

void ListedExtras::insert(const QString &postId, const NoteRowExtras &extras)
{
    if (const NoteRowExtras *before = find(postId))
        index(postId, *before, false);
    m_extras.insert(postId, extras);
    index(postId, extras, true);
}

void ListedExtras::remove(const QString &postId)
{
    const auto found = m_extras.find(postId);
    if (found == m_extras.end())
        return;
    index(postId, *found, false);
    m_extras.erase(found);
}

void ListedExtras::removeIf(const std::function<bool(const QString &)> &gone)
{
    for (auto it = m_extras.begin(); it != m_extras.end();) {
        if (!gone(it.key())) {
            ++it;
            continue;
        }
        index(it.key(), it.value(), false);
        it = m_extras.erase(it);
    }
}

ListedExtras::Naming ListedExtras::rowsNaming(const QSet<QString> &notes, bool asParent, bool asChild,
                                              const QSet<QString> &links, const QSet<QString> &files) const
{
    namespace extrasPart = noteRowExtrasPart;
    Naming naming;
    int ignored = 0;
    if (asParent)
        addRowsNaming(m_byParent, notes, naming.rows, extrasPart::parentTitle, naming.parts);
    if (asChild)
        addRowsNaming(m_byChild, notes, naming.rows, extrasPart::children, naming.parts);
    addRowsNaming(m_byLink, links, naming.rows, 0, ignored);
    addRowsNaming(m_byFile, files, naming.rows, 0, ignored);
    return naming;
}

} // namespace tsy
