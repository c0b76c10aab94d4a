#pragma once

#include <QRandomGenerator>
#include <QString>

namespace tsy::bench
{

// Words of 2-9 random letters, some accented, up to at least `chars`
// characters, so that a 3-letter text matches a part of the notes as it does
// in real writing.
QString randomText(QRandomGenerator &rng, int chars);

} // namespace tsy::bench
