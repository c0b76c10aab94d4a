#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace tsy
{

// The public web page of a note: "https://<service host>/note?id=<postId>",
// the id percent-encoded.
QUrl noteWebLink(const QString &postId);

// Only http and https links are ever handed to the desktop.
bool isOpenableWebUrl(const QUrl &url);

// Opens a web link in the default browser; false (and nothing opened) for a
// link that is not http(s).
bool openWebUrl(const QUrl &url);
// Shows the file selected in the desktop's file manager (the FreeDesktop
// FileManager1 interface), or opens its folder when no file manager offers
// that interface.
void revealFile(const QString &path);

// Replaces what openWebUrl and revealFile hand to the desktop (tests);
// empty functions restore the defaults.
struct DesktopHandlers {
    std::function<void(const QUrl &)> openUrl;
    std::function<void(const QString &)> revealFile;
};
void setDesktopHandlers(DesktopHandlers handlers);

} // namespace tsy
