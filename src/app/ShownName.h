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

} // namespace tsy
