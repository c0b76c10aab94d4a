#pragma once

#include <QSet>
#include <QString>

namespace tsy
{

// The application's version (the project version of the build), sent as the
// "AppVersion" header.
QString appVersion();

// The text of a data asset, the Qt resource ":/assets/<name>", decoded as
// UTF-8; "" when the asset is missing or its bytes are not valid UTF-8.
QString readDataAssetText(const QString &assetName);
// The policy texts, read afresh at each call.
QString privacyPolicyText(); // asset "pp"
QString termsText();         // asset "terms"

// The user ids offered the public toggle of a note. A setting (key
// "publicToggleAllowedUserIds", a list of texts) whose default is four
// built-in ids.
QSet<QString> publicToggleAllowedUserIds();
inline const QString keyPublicToggleAllowedUserIds = QStringLiteral("publicToggleAllowedUserIds");

// `length` characters drawn independently and uniformly from a-z, A-Z and
// 0-9 with the system's random source; "" for 0. Ids are the user id, "_"
// and randomString(10).
QString randomString(int length);

// Milliseconds since 1970.
qint64 nowMs();
// nowMs() minus the given timestamp.
qint64 msSince(qint64 ts);

} // namespace tsy
