#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

namespace tsy
{

// One toast of a window and what it shows and acts on.
struct WindowToast {
    enum class Kind {
        noteMovedToBin,         // "Note Moved To Bin"; a tap opens the bin
        noteMovedToAnotherNote, // "Note Moved (click to open new parent note)"; a tap opens the parent
        noteMovedError,         // a refused move
        noteMovedToPublic,      // "Click to copy link"; a tap copies the note's web link
        linkCopied,             // "Link copied to clipboard"
        exportDone,             // "Shortcut exported. Click to open containing folder."
        noteLinkCopied,         // "Note Link Copied To Clipboard"; a tap opens the link in the browser
        exportFailed,           // "Shortcut Not Exported" with the reason
        writeRefused,           // "Change Not Saved" with the reason (the store refused a write)
    };
    Kind kind = Kind::linkCopied;
    QString title;       // noteMovedError: its title
    QString
        subtitle; // noteMovedToBin, noteMovedToPublic: the note; noteMovedError, exportFailed, writeRefused: the reason
    QString noteTitle;   // noteMovedToAnotherNote: the note moved
    QString parentTitle; // noteMovedToAnotherNote: where it went
    QString postId;      // the note a tap acts on ("" for none): the new parent, or the public note
    QUrl file;           // exportDone: the exported file

    static WindowToast noteMovedToBin(const QString &noteTitle);
    static WindowToast noteMovedToAnotherNote(const QString &noteTitle, const QString &parentTitle,
                                              const QString &parentPostId);
    static WindowToast noteMovedError(const QString &title, const QString &reason = {});
    static WindowToast noteMovedToPublic(const QString &noteTitle, const QString &postId);
    static WindowToast linkCopied();
    static WindowToast exportDone(const QUrl &file);
    static WindowToast noteLinkCopied(const QString &postId);
    static WindowToast exportFailed(const QString &reason);
    static WindowToast writeRefused(const QString &reason);

    friend bool operator==(const WindowToast &, const WindowToast &) = default;
};

// The toasts of one window: a view raises one with show(); the window's toast
// overlay (installToastGlobal) shows it for its time. A toast of a kind that
// is already showing takes the new texts and tap target and keeps its time.
class ViewModelWindowAlertToast : public QObject
{
    Q_OBJECT
  public:
    explicit ViewModelWindowAlertToast(QObject *parent = nullptr) : QObject(parent) {}

    void show(const WindowToast &toast) { Q_EMIT raised(toast); }

  Q_SIGNALS:
    void raised(const tsy::WindowToast &toast);
};

} // namespace tsy

Q_DECLARE_METATYPE(tsy::WindowToast)
