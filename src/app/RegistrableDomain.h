#pragma once

#include <QString>

namespace tsy
{

// The last two labels of a link's host ("https://a.b.example.com/x" ->
// "example.com"), the host itself when it has one label ("http://localhost:8080"
// -> "localhost"), "" when the text is not a URL or has no host. No public
// suffix list is consulted.
QString registrableDomain(const QString &linkUrl);

} // namespace tsy
