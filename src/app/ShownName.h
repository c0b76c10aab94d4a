#pragma once

#include <QString>

namespace tsy
{

// A name (a file's, a link's title or address) as every place shows it to the
// user, in rows, strips, sheets, questions, toasts, tooltips and accessible
// names: the stored text, each explicit direction control in it
// (embeddings, overrides, isolates and their ends, direction marks) shown as
// its code, "<U+202E>", so that no name turns part of itself around and poses
// as another ("invoice<U+202E>txt.exe", never "invoiceexe.txt"), and the
// whole such name isolated from the text around it. A name without such
// controls is shown as it is; every name is kept and sent as stored.
QString shownName(const QString &name);

// What a link shows as its name (shownName()): its title, or its address
// when it has none.
QString shownLinkName(const QString &title, const QString &address);

// The name a save dialog offers for a stored file name: a plain name in the
// folder shown (safeFileName()), its direction controls written as their
// codes as shownName() shows them, so that the file saved reads as the
// sheet showed it and poses as no other type.
QString suggestedFileName(const QString &name);

} // namespace tsy
