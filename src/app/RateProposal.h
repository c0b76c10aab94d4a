#pragma once

#include <QDialog>
#include <functional>

namespace tsy
{

class Analytics;
class PersistenceController;

// Asks the user once to rate the application, when the storage holds at
// least 16 active notes with at least 300 characters of titles and comments
// and the user was never asked (tsRateAsked 0): runs `action` (the review
// request), stores tsRateAsked, logs "rate_proposal" and tells the service
// ("show"). Main thread.
void maybeShowRateProposal(PersistenceController &store, Analytics &analytics, const std::function<void()> &action);

// The review request: a small dialog asking for a rating; accepting opens
// the product's review page, the setting "reviewPageUrl" (an http(s) link;
// nothing opens while it is unset).
class RateDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit RateDialog(QWidget *parent = nullptr);

    // Shows a RateDialog over `parent` (not waiting for the answer).
    static void requestReview(QWidget *parent);
    static QUrl reviewPageUrl();

  public Q_SLOTS:
    void accept() override;
};
inline const QString keyReviewPageUrl = QStringLiteral("reviewPageUrl");

} // namespace tsy
