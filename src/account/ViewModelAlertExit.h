#pragma once

#include <QObject>
#include <optional>

namespace tsy
{

// Which confirmation the settings screen asks for.
enum class AlertIdentifierSettings {
    showAlertSkipSync,     // sign-out while local changes wait to be synced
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
    // A sign-out question also warns that the open edits holding unsaved
    // text will be lost; set with alertId.
    bool warnsOfOpenEdits = false;

  Q_SIGNALS:
    void showAlertChanged(bool value);

  private:
    bool m_showAlert = false;
};

} // namespace tsy
