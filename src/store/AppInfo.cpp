/*
 * Small app-wide helpers: the build's version, texts read from Qt resources, a settings-backed set
 * of user ids, random ids and a millisecond clock. The functions do not call one another except
 * for the policy texts, which go through readDataAssetText(), and msSince(), which uses nowMs().
 * The only state kept is the static built-in id list; the settings are read afresh at each call.
 */
#include "AppInfo.h"

#include "StorageUser.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>

namespace tsy
{

QString appVersion()
{
    return QStringLiteral(TSY_APP_VERSION);
}

QString readDataAssetText(const QString &assetName)
{
    QFile asset(QStringLiteral(":/assets/") + assetName);
    if (!asset.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = asset.readAll();
    // The whole asset is decoded in one call, so the decoder needs no state between chunks; any
    // invalid sequence sets hasError() and the text is dropped rather than returned with
    // replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

QString privacyPolicyText()
{
    return readDataAssetText(QStringLiteral("pp"));
}
QString termsText()
{
    return readDataAssetText(QStringLiteral("terms"));
}

QSet<QString> publicToggleAllowedUserIds()
{
    static const QStringList builtIn = {QStringLiteral("Tq7Wd2Lx9P"), QStringLiteral("m4RbZ8cKe1"),
                                        QStringLiteral("H0sVn6YjQa"), QStringLiteral("x3GfU5tBw7")};
    const QVariant stored = readSetting(keyPublicToggleAllowedUserIds);
    QStringList ids = builtIn;
    // A setting that is absent or of any other type keeps the built-in list; a stored empty list
    // gives an empty set.
    if (stored.typeId() == QMetaType::QStringList)
        ids = stored.toStringList();
    else if (stored.typeId() == QMetaType::QString) // a one-element list in the settings file
        ids = QStringList{stored.toString()};
    // Duplicate ids collapse into one entry.
    return QSet<QString>(ids.cbegin(), ids.cend());
}

QString randomString(int length)
{
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr quint32 alphabetSize = sizeof(alphabet) - 1;             // 62
    // 256 / 62 is 4 in integer division, so bytes 0..247 map four to each character; e.g. byte 200
    // gives 200 % 62 = 14, 'o'.
    constexpr quint32 acceptBelow = 256 / alphabetSize * alphabetSize; // 248
    QString result;
    // qMax keeps a negative length from reaching reserve(); the loop then never runs and "" is
    // returned.
    result.reserve(qMax(length, 0));
    QRandomGenerator *random = QRandomGenerator::system();
    while (result.size() < length) {
        // Four random bytes per draw; a byte of 248 or more is thrown away,
        // so that each of the 62 characters is exactly equally likely.
        quint32 bits = random->generate();
        // Once the text is long enough, the draw's remaining bytes are discarded.
        for (int i = 0; i < 4 && result.size() < length; ++i, bits >>= 8) {
            const quint32 byte = bits & 0xff;
            if (byte < acceptBelow)
                result += QLatin1Char(alphabet[byte % alphabetSize]);
        }
    }
    return result;
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 msSince(qint64 ts)
{
    // Negative when `ts` lies in the future.
    return nowMs() - ts;
}

} // namespace tsy
