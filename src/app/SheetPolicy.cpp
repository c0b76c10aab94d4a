/*
 * Shows one legal text in a window-modal dialog and ties the dialog's life to the model's
 * showDocument flag. presentWhileShown opens a dialog when the flag turns true and closes it when
 * the flag turns false. The dialog's done clears the flag, so a sheet closed by the user does not
 * leave it set. The text sits in a label inside a scroll area.
 */
#include "SheetPolicy.h"

#include "GlobalViewModels.h"
#include "Theme.h"
#include "store/AppInfo.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tsy
{

SheetPolicy::SheetPolicy(ViewModelGlobalShowDocs *vmGlobalShowDocs, QWidget *parent)
    : QDialog(parent), m_docs(vmGlobalShowDocs), m_title(new QLabel(this)), m_text(new QLabel)
{
    const bool terms = vmGlobalShowDocs->docType() != 0;
    const QString title = terms ? QStringLiteral("Terms & Conditions") : QStringLiteral("Privacy Policy");
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(400, 400);
    resize(600, 700);

    m_title->setText(title);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);

    m_text->setText(terms ? termsText() : privacyPolicyText());
    // Plain text, so any markup in the asset is shown as written.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setContentsMargins(16, 16, 16, 16);
    followNamedColor(m_text, QPalette::WindowText, QStringLiteral("txtColorMain"));

    auto *scroll = new QScrollArea(this);
    scroll->setWidget(m_text);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setToolTip(QStringLiteral("ESC"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 4);
    header->addWidget(m_title, 1);
    header->addWidget(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(scroll, 1);
}

QString SheetPolicy::title() const
{
    return m_title->text();
}
QString SheetPolicy::text() const
{
    return m_text->text();
}

void SheetPolicy::done(int result)
{
    // m_docs is a QPointer, so a model already deleted is skipped.
    if (m_docs)
        m_docs->setShowDocument(false);
    QDialog::done(result);
}

void SheetPolicy::presentWhileShown(QWidget *window, ViewModelGlobalShowDocs *vmGlobalShowDocs)
{
    // The QPointer is shared by every call of the lambda and turns null when the WA_DeleteOnClose
    // dialog is deleted, so a later true opens a new dialog, while a repeated true with one open
    // does nothing.
    auto sheet = std::make_shared<QPointer<SheetPolicy>>();
    auto react = [window, vmGlobalShowDocs, sheet](bool show) {
        if (show && !*sheet) {
            auto *dialog = new SheetPolicy(vmGlobalShowDocs, window);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            *sheet = dialog;
            dialog->open();
        } else if (!show && *sheet) {
            (*sheet)->close();
        }
    };
    // The window is the connection's context, so reactions stop once it is destroyed; the flag is
    // checked right away because a flag already true emits no change.
    QObject::connect(vmGlobalShowDocs, &ViewModelGlobalShowDocs::showDocumentChanged, window, react);
    if (vmGlobalShowDocs->showDocument())
        react(true);
}

} // namespace tsy
