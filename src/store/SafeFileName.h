#pragma once

#include <QString>

namespace tsy
{

// The longest name safeFileName() gives, in UTF-8 bytes: below the file
// systems' 255, with room for the prefixes the work folders add
// ("thumbnail-", a file id and a dot).
inline constexpr qsizetype maxSafeFileNameBytes = 200;

// The name given when nothing of the original is left.
inline const QString fallbackFileName = QStringLiteral("file");

// A name that starts with a dot with "_" in front (no ".", ".." or hidden
// file; ".png" keeps its extension); any other name as it is. Part of
// safeFileName(), and alone for names the user still sees and may change.
QString withoutLeadingDot(const QString &name);

// The one way a file name that came from the service or the store becomes a
// path component: always a plain name inside the folder it is joined to.
// - "/", "\" and control characters (C0, DEL, C1; NUL included) become "_";
// - a name that starts with a dot gets "_" in front (no ".", ".." or hidden
//   file; ".png" keeps its extension);
// - unpaired UTF-16 surrogates become U+FFFD;
// - an empty name becomes fallbackFileName;
// - a name over maxSafeFileNameBytes is cut at a character boundary, keeping
//   a short extension ("<cut stem>.pdf").
// A name that needs none of this comes back as it is.
QString safeFileName(const QString &name);

} // namespace tsy
