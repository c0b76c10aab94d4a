#pragma once

#include <QObject>
#include <QVariant>

namespace tsy
{

// The sign-in screen's toast flags: the Google sign-in failed for want of an
// internet connection, or for any other reason. One instance for the process
// (shared()); main thread.
class ViewModelOnBoarding : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool firstSyncShowErrorNoInternetToast MEMBER m_noInternet NOTIFY flagsChanged)
    Q_PROPERTY(bool firstSyncShowErrorServerToast MEMBER m_server NOTIFY flagsChanged)

  public:
    static ViewModelOnBoarding &shared();
    void setFlag(const char *flag, bool value = true) { setProperty(flag, value); }
    bool flag(const char *flag) const { return property(flag).toBool(); }

  Q_SIGNALS:
    void flagsChanged();

  private:
    explicit ViewModelOnBoarding(QObject *parent);
    bool m_noInternet = false;
    bool m_server = false;
};

} // namespace tsy
