#include "RateProposal.h"

#include "Desktop.h"
#include "Theme.h"
#include "api/NotificationServices.h"
#include "platform/Analytics.h"
#include "store/ActiveNoteCharacters.h"
#include "store/AppInfo.h"
#include "store/NoteReads.h"
#include "store/StorageUser.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tsy
{

void maybeShowRateProposal(PersistenceController &store, Analytics &analytics, const std::function<void()> &action)
{
    StorageUser user;
    if (user.tsRateAsked() != 0)
        return;
    if (getNotesCountFromUi(store) < 16)
        return;
    // Counted only as far as the threshold: a giant note costs no more.
    if (!activeNotesHoldCharacters(store, 300))
        return;
    if (action)
        action();
    user.setTsRateAsked(nowMs());
    analytics.logEvent(QStringLiteral("rate_proposal"));
    sendTsRateAskedAsync(QStringLiteral("show"), user.tsRateAsked());
}

RateDialog::RateDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("rateDialog"));
    setWindowTitle(QStringLiteral("Rate Tessary"));
    setWindowModality(Qt::WindowModal);

    auto *stars = new QHBoxLayout;
    stars->addStretch(1);
    for (int i = 0; i < 5; ++i) {
        auto *star = new QLabel(this);
        star->setPixmap(symbolIcon(QStringLiteral("star.fill"), colorLimitWarningYellow())
                            .pixmap(QSize(22, 22), devicePixelRatioF()));
        stars->addWidget(star);
    }
    stars->addStretch(1);

    auto *title = new QLabel(QStringLiteral("Enjoying Tessary?"), this);
    QFont titleFont = fontSize16();
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(QStringLiteral("A rating helps others find it. It only takes a moment."), this);
    text->setFont(fontSize13());
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *rate = buttons->addButton(QStringLiteral("Rate Tessary"), QDialogButtonBox::AcceptRole);
    rate->setDefault(true);
    buttons->addButton(QStringLiteral("Not Now"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);
    layout->addLayout(stars);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(buttons);
    setFixedWidth(340);
}

QUrl RateDialog::reviewPageUrl()
{
    return QUrl(readDefaultString(keyReviewPageUrl, QString()), QUrl::StrictMode);
}

void RateDialog::accept()
{
    openWebUrl(reviewPageUrl()); // refuses anything but http(s), and an unset page
    QDialog::accept();
}

void RateDialog::requestReview(QWidget *parent)
{
    auto *dialog = new RateDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace tsy
