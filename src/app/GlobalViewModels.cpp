/*
 * Holds the application-wide view-model state. Each setter stores a value and emits its signal
 * only when the value changes. ViewModelGlobal counts open popovers and keeps callbacks for the
 * open edits. PopoverVisibleGuard ties one count to an object's lifetime.
 */
#include "GlobalViewModels.h"

#include "store/StorageUser.h"

namespace tsy
{

void ViewModelGlobal::setLeavingAccount(const QString &status)
{
    if (m_leavingAccount == status)
        return;
    m_leavingAccount = status;
    Q_EMIT leavingAccountChanged(status);
}

void ViewModelGlobal::addOpenEdit(QObject *sheet, std::function<bool()> holdsUnsavedText)
{
    // Entries whose sheet is already deleted are dropped first, so the list does not grow with
    // closed sheets.
    std::erase_if(m_openEdits, [](const OpenEdit &edit) { return !edit.sheet; });
    m_openEdits.push_back({sheet, std::move(holdsUnsavedText)});
}

int ViewModelGlobal::unsavedOpenEdits() const
{
    int unsaved = 0;
    for (const OpenEdit &edit : m_openEdits)
        unsaved += edit.sheet && edit.holdsUnsavedText() ? 1 : 0;
    return unsaved;
}

void ViewModelGlobal::popoverShown()
{
    // Only the step from 0 to 1 open popover is announced.
    if (++m_open == 1)
        Q_EMIT isPopoverVisibleChanged(true);
}

void ViewModelGlobal::popoverHidden()
{
    // A hide with none shown is ignored, so the count never goes below 0.
    if (m_open == 0)
        return;
    if (--m_open == 0)
        Q_EMIT isPopoverVisibleChanged(false);
}

PopoverVisibleGuard::PopoverVisibleGuard(ViewModelGlobal *model, QObject *parent) : QObject(parent), m_model(model)
{
    // A guard without a model counts nothing, and its destructor does nothing.
    if (!m_model)
        return;
    m_model->popoverShown();
    // The view model may go first (with the application object): then the
    // guard has nobody to tell.
    connect(m_model, &QObject::destroyed, this, [this] { m_model = nullptr; });
}

PopoverVisibleGuard::~PopoverVisibleGuard()
{
    if (m_model)
        m_model->popoverHidden();
}

// Reads the stored token: an empty token starts with the sign-in sheet shown.
ViewModelGlobalShowOnboarding::ViewModelGlobalShowOnboarding(QObject *parent)
    : ViewModelGlobalShowOnboarding(StorageUser().appToken().isEmpty(), parent)
{
}

ViewModelGlobalShowOnboarding::ViewModelGlobalShowOnboarding(bool initial, QObject *parent)
    : QObject(parent), m_show(initial)
{
}

void ViewModelGlobalShowOnboarding::setShowOnboarding(bool value)
{
    if (value == m_show)
        return;
    m_show = value;
    Q_EMIT showOnboardingChanged(value);
}

void ViewModelGlobalShowDocs::setShowDocument(bool value)
{
    if (value == m_show)
        return;
    m_show = value;
    Q_EMIT showDocumentChanged(value);
}

void ViewModelGlobalShowDocs::showDocumentOfType(int docType)
{
    // The type is written before the flag, so showDocumentChanged listeners read the new type.
    // When the flag is already true, the type changes without a signal.
    m_docType = docType;
    setShowDocument(true);
}

void ViewModelGlobalShowEmailAuth::setShowEmailAuth(bool value)
{
    if (value == m_show)
        return;
    m_show = value;
    Q_EMIT showEmailAuthChanged(value);
}

void ViewModelGlobalDragging::setDraggingPostId(const QString &value)
{
    // Setting the same id again does not refresh the rows.
    if (value == m_postId)
        return;
    m_postId = value;
    Q_EMIT draggingPostIdChanged(value);
}

} // namespace tsy
