#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

namespace tsy
{

// Whether an editor sheet or popover is on screen anywhere in the
// application. One per process. Sheets and popovers report their showing and
// hiding; the flag is true while at least one of them is open, so closing one
// of two open sheets leaves it true.
class ViewModelGlobal : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPopoverVisible READ isPopoverVisible NOTIFY isPopoverVisibleChanged)
  public:
    explicit ViewModelGlobal(QObject *parent = nullptr) : QObject(parent) {}

    bool isPopoverVisible() const { return m_open > 0; }
    void popoverShown();
    void popoverHidden();

    // What the application is doing while the account is being left
    // ("Signing out ...", "Deleting account ..."), from the confirmation
    // until it quits; "" otherwise. Every window but the settings then
    // takes no new note or edit and shows it.
    QString leavingAccount() const { return m_leavingAccount; }
    void setLeavingAccount(const QString &status);

    // An edit sheet tells, for as long as it lives, how to ask whether it
    // holds typed text the store does not have yet: a sign-out would lose it.
    void addOpenEdit(QObject *sheet, std::function<bool()> holdsUnsavedText);
    // The open edits that hold unsaved text now.
    int unsavedOpenEdits() const;

  Q_SIGNALS:
    void isPopoverVisibleChanged(bool visible);
    void leavingAccountChanged(const QString &status);

  private:
    struct OpenEdit {
        QPointer<QObject> sheet;
        std::function<bool()> holdsUnsavedText;
    };
    int m_open = 0;
    QString m_leavingAccount;
    std::vector<OpenEdit> m_openEdits;
};

// Counts one sheet or popover as open for as long as it lives: give one to
// each editor sheet or popover widget (parented to it).
class PopoverVisibleGuard : public QObject
{
    Q_OBJECT
  public:
    PopoverVisibleGuard(ViewModelGlobal *model, QObject *parent);
    ~PopoverVisibleGuard() override;

  private:
    ViewModelGlobal *m_model;
};

// Whether the storage windows show their sign-in sheet. One per application
// (`TsyApp`), shared by every storage window: a refusal of the session shows
// the sign-in in all of them, and a sign-in in any of them ends it in all.
// (A storage content built without one, as in some tests, makes its own.)
class ViewModelGlobalShowOnboarding : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showOnboarding READ showOnboarding WRITE setShowOnboarding NOTIFY showOnboardingChanged)
  public:
    // Starts true exactly when no sign-in token is stored.
    explicit ViewModelGlobalShowOnboarding(QObject *parent = nullptr);
    ViewModelGlobalShowOnboarding(bool initial, QObject *parent);

    bool showOnboarding() const { return m_show; }
    void setShowOnboarding(bool value);

  Q_SIGNALS:
    void showOnboardingChanged(bool value);

  private:
    bool m_show;
};

// Whether a policy text is shown and which: docType 0 the privacy policy,
// any other value the terms and conditions. Write docType first, then raise
// showDocument (or call showDocumentOfType).
class ViewModelGlobalShowDocs : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showDocument READ showDocument WRITE setShowDocument NOTIFY showDocumentChanged)
  public:
    explicit ViewModelGlobalShowDocs(QObject *parent = nullptr) : QObject(parent) {}

    bool showDocument() const { return m_show; }
    void setShowDocument(bool value);
    int docType() const { return m_docType; }
    void setDocType(int value) { m_docType = value; } // not announced
    void showDocumentOfType(int docType);

  Q_SIGNALS:
    void showDocumentChanged(bool value);

  private:
    bool m_show = false;
    int m_docType = 0;
};

// Whether the e-mail sign-in sheet is shown; a storage window makes one and
// hands it to its sign-in sheet.
class ViewModelGlobalShowEmailAuth : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showEmailAuth READ showEmailAuth WRITE setShowEmailAuth NOTIFY showEmailAuthChanged)
  public:
    explicit ViewModelGlobalShowEmailAuth(QObject *parent = nullptr) : QObject(parent) {}

    bool showEmailAuth() const { return m_show; }
    void setShowEmailAuth(bool value);

  Q_SIGNALS:
    void showEmailAuthChanged(bool value);

  private:
    bool m_show = false;
};

// The note being dragged, shared by every window. Only a drag start writes
// the three fields; publishing draggingPostId refreshes the rows.
class ViewModelGlobalDragging : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString draggingPostId READ draggingPostId WRITE setDraggingPostId NOTIFY draggingPostIdChanged)
  public:
    explicit ViewModelGlobalDragging(QObject *parent = nullptr) : QObject(parent) {}

    qint16 draggingIsOnWorkroomFirstLevel = 0;
    QString draggingParentId;

    QString draggingPostId() const { return m_postId; }
    void setDraggingPostId(const QString &value);

  Q_SIGNALS:
    void draggingPostIdChanged(const QString &value);

  private:
    QString m_postId;
};

} // namespace tsy
