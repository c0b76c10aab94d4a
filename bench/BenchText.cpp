#include "BenchText.h"

namespace tsy::bench
{

QString randomText(QRandomGenerator &rng, int chars)
{
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzabcdeeiiooaéèüöçñø");
    QString text;
    while (text.size() < chars) {
        const int length = 2 + rng.bounded(8);
        for (int i = 0; i < length; ++i)
            text += letters[rng.bounded(int(letters.size()))];
        text += QLatin1Char(' ');
    }
    return text;
}

} // namespace tsy::bench
