#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QProgressBar;
class QToolButton;
class QVBoxLayout;

namespace tsy
{

class HeaderTitle;
class PickerItemMode;
class SectionButton;
class SettingsNotifier;
class ToastOverlay;
class ViewModelSettings;

// The settings list: sync status with a manual sync and the storage usage,
// appearance, the note editor's date format, the policy texts, password and
// e-mail change for e-mail accounts, a mail link to the developer, and
// sign-out and account deletion while signed in. It hosts the sheets these
// rows open, their toasts and the sign-out and deletion dialog. Stored values
// it shows are read when it redraws: on its model's changes and whenever
// the usage, appearance, e-mail or date format settings change.
class SettingsScreen : public QWidget
{
    Q_OBJECT
  public:
    // Redraws a stored value when `settings` announces a change of its key.
    SettingsScreen(ViewModelSettings *model, SettingsNotifier &settings, QWidget *parent = nullptr);

    ViewModelSettings *model() const { return m_model; }
    ToastOverlay *toasts() const { return m_toasts; }
    // The open confirmation dialog, if any.
    QMessageBox *alert() const { return m_alert; }

    // Reads the stored values again and updates every row.
    void refresh();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    // The chevron in the current scheme's colour, turned while the choices show.
    void paintAppearanceChevron();
    HeaderTitle *addHeader(const QString &title, const char *name);
    // A card holding one plain navigation button; returns the card.
    QWidget *addNavigationCard(const QString &title, const char *name, QAbstractButton **button,
                               QLabel **titleLabel = nullptr);
    void buildSyncRow();
    void buildAppearanceRows();
    void buildDateFormatRows();
    void buildPolicyRows();
    void buildAccountRows();
    void buildSupportRows();
    void buildExitRows();
    void updateSheets();
    void updateAlert();

    ViewModelSettings *m_model;
    QVBoxLayout *m_list = nullptr;
    ToastOverlay *m_toasts = nullptr;

    HeaderTitle *m_syncHeader = nullptr;
    SectionButton *m_syncButton = nullptr;
    QLabel *m_syncStatus = nullptr;
    QLabel *m_unsentNotes = nullptr; // "2 notes wait to be sent"
    QLabel *m_usage = nullptr;
    QWidget *m_spaceWarning = nullptr;
    QLabel *m_spaceWarningBytes = nullptr;
    QLabel *m_syncIcon = nullptr;
    QProgressBar *m_syncProgress = nullptr;

    QLabel *m_appearanceName = nullptr;
    QLabel *m_appearanceChevron = nullptr;
    QWidget *m_modePicker = nullptr;
    QList<PickerItemMode *> m_pickerItems;

    QLabel *m_dateFormat = nullptr;
    QToolButton *m_dateFormatMenu = nullptr;

    QList<QWidget *> m_emailAccountRows;
    QAbstractButton *m_changeEmail = nullptr;
    QLabel *m_changeEmailTitle = nullptr;
    QList<QWidget *> m_signedInRows;
    QLabel *m_signOutLabel = nullptr;
    QLabel *m_deleteLabel = nullptr;

    QPointer<QWidget> m_passSheet;
    QPointer<QWidget> m_emailSheet;
    QPointer<QMessageBox> m_alert;
};

} // namespace tsy
