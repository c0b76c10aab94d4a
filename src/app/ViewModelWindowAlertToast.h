#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace tsy
{

// The toasts of one window. A view raises a toast by writing its payload
// fields and then setting its flag to true; the window's toast overlay
// (installToastGlobal) clears the flag when the toast goes. Flags announce
// every write; payload fields are plain values that keep their last content.
class ViewModelWindowAlertToast : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showAlertNoteMovedToBin READ showAlertNoteMovedToBin WRITE setShowAlertNoteMovedToBin NOTIFY
                   showAlertNoteMovedToBinChanged)
    Q_PROPERTY(bool showAlertNoteMovedToAnotherNote READ showAlertNoteMovedToAnotherNote WRITE
                   setShowAlertNoteMovedToAnotherNote NOTIFY showAlertNoteMovedToAnotherNoteChanged)
    Q_PROPERTY(bool showAlertNoteMovedToError READ showAlertNoteMovedToError WRITE setShowAlertNoteMovedToError NOTIFY
                   showAlertNoteMovedToErrorChanged)
    Q_PROPERTY(bool showAlertNoteMovedToPublic READ showAlertNoteMovedToPublic WRITE setShowAlertNoteMovedToPublic
                   NOTIFY showAlertNoteMovedToPublicChanged)
    Q_PROPERTY(bool showAlertLinkCopied READ showAlertLinkCopied WRITE setShowAlertLinkCopied NOTIFY
                   showAlertLinkCopiedChanged)
    Q_PROPERTY(bool showAlertExportDone READ showAlertExportDone WRITE setShowAlertExportDone NOTIFY
                   showAlertExportDoneChanged)
    Q_PROPERTY(bool showAlertNoteLinkCopied READ showAlertNoteLinkCopied WRITE setShowAlertNoteLinkCopied NOTIFY
                   showAlertNoteLinkCopiedChanged)

  public:
    explicit ViewModelWindowAlertToast(QObject *parent = nullptr) : QObject(parent) {}

    // "Note Moved To Bin"
    std::optional<QString> subTiltleNoteMovedToBin;
    // "Note Moved (click to open new parent note)"
    QString movedSubtitle;
    QString movedToSubtitle;
    QString movedToPostId;
    // a refused drop
    QString movedErrorTitle;
    std::optional<QString> movedErrorSubtitle;
    // "Click to copy link"
    QString movedToPublicSubTitle;
    std::optional<QString> movedToPublicPostId;
    // "Shortcut exported. Click to open containing folder."
    QUrl exportDoneURL;
    // "Note Link Copied To Clipboard"
    std::optional<QString> noteLinkCopiedPostId;

#define TSY_TOAST_FLAG(name, setter)                                                                                   \
  public:                                                                                                              \
    bool name() const                                                                                                  \
    {                                                                                                                  \
        return m_##name;                                                                                               \
    }                                                                                                                  \
    void setter(bool value)                                                                                            \
    {                                                                                                                  \
        m_##name = value;                                                                                              \
        Q_EMIT name##Changed(value);                                                                                   \
    }                                                                                                                  \
                                                                                                                       \
  private:                                                                                                             \
    bool m_##name = false;

    TSY_TOAST_FLAG(showAlertNoteMovedToBin, setShowAlertNoteMovedToBin)
    TSY_TOAST_FLAG(showAlertNoteMovedToAnotherNote, setShowAlertNoteMovedToAnotherNote)
    TSY_TOAST_FLAG(showAlertNoteMovedToError, setShowAlertNoteMovedToError)
    TSY_TOAST_FLAG(showAlertNoteMovedToPublic, setShowAlertNoteMovedToPublic)
    TSY_TOAST_FLAG(showAlertLinkCopied, setShowAlertLinkCopied)
    TSY_TOAST_FLAG(showAlertExportDone, setShowAlertExportDone)
    TSY_TOAST_FLAG(showAlertNoteLinkCopied, setShowAlertNoteLinkCopied)
#undef TSY_TOAST_FLAG

  Q_SIGNALS:
    void showAlertNoteMovedToBinChanged(bool value);
    void showAlertNoteMovedToAnotherNoteChanged(bool value);
    void showAlertNoteMovedToErrorChanged(bool value);
    void showAlertNoteMovedToPublicChanged(bool value);
    void showAlertLinkCopiedChanged(bool value);
    void showAlertExportDoneChanged(bool value);
    void showAlertNoteLinkCopiedChanged(bool value);
};

} // namespace tsy
