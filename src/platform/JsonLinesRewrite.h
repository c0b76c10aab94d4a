#pragma once

#include <QMutex>
#include <QString>

namespace tsy
{

// The lock under which every JSON-lines file of the process is read and
// written (JsonLinesFile), so a rewrite never loses a record appended meanwhile.
QMutex &jsonLinesLock();

// Rewrites the JSON-lines file at `path` with every occurrence of `text`
// taken out of its records' strings (keys and values), so nothing in it
// names `text` any more. A line that cannot be read and holds the text is
// dropped. The file is replaced whole (never half written) and stays private.
void removeTextFromJsonLines(const QString &path, const QString &text);

} // namespace tsy
