#pragma once

#include <QObject>
#include <QVariant>

namespace tsy
{

// The toast flags of the e-mail sign-in sheet, one per toast. One instance
// for the process (shared()), so a flag raised by a request that ends after
// its sheet closed still shows when the sheet is next opened. Each flag is a
// property; the toast overlay clears it when its toast goes. Main thread.
class ViewModelEmail : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool toastErrorNoInternet MEMBER m_noInternet NOTIFY flagsChanged)
    Q_PROPERTY(bool toastErrorServer MEMBER m_server NOTIFY flagsChanged)
    Q_PROPERTY(bool toastErrorInvalidInputData MEMBER m_invalidInputData NOTIFY flagsChanged)
    Q_PROPERTY(bool toastErrorEmailInUse MEMBER m_emailInUse NOTIFY flagsChanged)
    Q_PROPERTY(bool toastErrorEmailHasWrongFormat MEMBER m_emailHasWrongFormat NOTIFY flagsChanged)
    Q_PROPERTY(bool toastErrorEmailOrPassIsWrong MEMBER m_emailOrPassIsWrong NOTIFY flagsChanged)
    Q_PROPERTY(bool toastErrorEmailVerificationCodeIsWrong MEMBER m_codeIsWrong NOTIFY flagsChanged)
    Q_PROPERTY(bool toastErrorEmailVerificationCodeRateLimit MEMBER m_codeRateLimit NOTIFY flagsChanged)
    Q_PROPERTY(bool toastErrorEmailVerificationCodeTooOld MEMBER m_codeTooOld NOTIFY flagsChanged)
    Q_PROPERTY(bool toastErrorEmailPassIsWrong MEMBER m_passIsWrong NOTIFY flagsChanged)
    Q_PROPERTY(bool toastErrorEmailIsWrong MEMBER m_emailIsWrong NOTIFY flagsChanged)
    Q_PROPERTY(bool toastErrorEmailIsNotSignInMethod MEMBER m_emailIsNotSignInMethod NOTIFY flagsChanged)

  public:
    static ViewModelEmail &shared();

    // Raises (or clears) the flag of that property name.
    void setFlag(const char *flag, bool value = true) { setProperty(flag, value); }
    bool flag(const char *flag) const { return property(flag).toBool(); }
    // The names of the twelve flags, in their order.
    static QList<const char *> flagNames();

  Q_SIGNALS:
    void flagsChanged();

  private:
    explicit ViewModelEmail(QObject *parent);
    bool m_noInternet = false;
    bool m_server = false;
    bool m_invalidInputData = false;
    bool m_emailInUse = false;
    bool m_emailHasWrongFormat = false;
    bool m_emailOrPassIsWrong = false;
    bool m_codeIsWrong = false;
    bool m_codeRateLimit = false;
    bool m_codeTooOld = false;
    bool m_passIsWrong = false;
    bool m_emailIsWrong = false;
    bool m_emailIsNotSignInMethod = false;
};

} // namespace tsy
