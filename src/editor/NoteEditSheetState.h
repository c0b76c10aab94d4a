/*
 * Holds the note edit sheet's own flags. The two toast flags are Qt properties whose setters emit
 * their change signal on every call, even when the value stays the same. Each popover's open flag
 * sits in a fixed array, indexed by the enumerator's integer value, and anyPopoverOpen scans every
 * entry.
 */
#pragma once

#include <QObject>

namespace tsy
{

// The note edit sheet's own flags: its two limit toasts and its four
// popovers. The save commands do nothing while a popover is open.
class NoteEditSheetState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showErrorTooLongTitle READ showErrorTooLongTitle WRITE setShowErrorTooLongTitle NOTIFY
                   showErrorTooLongTitleChanged)
    Q_PROPERTY(bool showErrorTooLongDescription READ showErrorTooLongDescription WRITE setShowErrorTooLongDescription
                   NOTIFY showErrorTooLongDescriptionChanged)

  public:
    // The order of the enumerators matters: each one's integer value is its index into m_popovers,
    // so adding a popover also means growing that array.
    enum class Popover { editLink, imageViewer, filesViewer, linksViewer };

    explicit NoteEditSheetState(QObject *parent = nullptr) : QObject(parent) {}

    bool showErrorTooLongTitle() const { return m_tooLongTitle; }
    void setShowErrorTooLongTitle(bool value)
    {
        m_tooLongTitle = value;
        Q_EMIT showErrorTooLongTitleChanged(value);
    }
    bool showErrorTooLongDescription() const { return m_tooLongDescription; }
    void setShowErrorTooLongDescription(bool value)
    {
        m_tooLongDescription = value;
        Q_EMIT showErrorTooLongDescriptionChanged(value);
    }

    // The index is not checked; only the four enumerators give valid indexes.
    bool isPopoverOpen(Popover popover) const { return m_popovers[static_cast<int>(popover)]; }
    void setPopoverOpen(Popover popover, bool open) { m_popovers[static_cast<int>(popover)] = open; }
    bool anyPopoverOpen() const
    {
        for (bool open : m_popovers)
            if (open)
                return true;
        return false;
    }

  Q_SIGNALS:
    void showErrorTooLongTitleChanged(bool value);
    void showErrorTooLongDescriptionChanged(bool value);

  private:
    bool m_tooLongTitle = false;
    bool m_tooLongDescription = false;
    // One entry per Popover enumerator, all closed at first.
    bool m_popovers[4] = {false, false, false, false};
};

} // namespace tsy
