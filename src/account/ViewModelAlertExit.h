#pragma once

#include <QObject>
#include <optional>

namespace tsy
{

// Which confirmation the settings screen asks for.
enum class AlertIdentifierSettings {
    showAlertSkipSync,     // sign-out while local changes wait to be synced, or an open edit holds unsaved text
    showAlertSignOut,      // plain sign-out
    showAlertDeleteAccount // account deletion
};

// The sign-out and deletion dialog of the settings screen: alertId is set
// before showAlert turns true and is never cleared.
class ViewModelAlertExit : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showAlert READ showAlert WRITE setShowAlert NOTIFY showAlertChanged)
  public:
    explicit ViewModelAlertExit(QObject *parent = nullptr) : QObject(parent) {}

    bool showAlert() const { return m_showAlert; }
    void setShowAlert(bool value)
    {
        if (m_showAlert == value)
            return;
        m_showAlert = value;
        Q_EMIT showAlertChanged(value);
    }
    std::optional<AlertIdentifierSettings> alertId;
    // What a sign-out question warns of, set with alertId: notes waiting to
    // be synced, and open edits holding unsaved text (they will be lost).
    bool warnsOfUnsyncedNotes = false;
    bool warnsOfOpenEdits = false;

  Q_SIGNALS:
    void showAlertChanged(bool value);

  private:
    bool m_showAlert = false;
};

} // namespace tsy
