#pragma once

#include <QDialog>
#include <QElapsedTimer>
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
// nothing opens while it is unset). It never takes keys meant for something
// else: it comes up only at a quiet moment (requestReview), blocks no window
// and is not made the active window as it shows (the keys stay where the
// user types); and once the user moves to it, it ignores the keys of its
// first moment on screen and held keys' repeats.
class RateDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit RateDialog(QWidget *parent = nullptr);

    // Shows a RateDialog over `parent` (not waiting for the answer) once no
    // dialog, sheet, menu or popup is open and no key was pressed for
    // quietMs; nothing when `parent` is gone by then.
    static void requestReview(QWidget *parent);
    static QUrl reviewPageUrl();

    // How long the user must not have typed before the dialog comes up.
    static constexpr int quietMs = 1500;
    // How long after it comes up or gets the keyboard it ignores keys (the
    // user may not have seen it yet). Return and Space press its buttons only
    // once the user came to it (a click, Tab or an arrow key in it).
    static constexpr int keyGuardMs = 700;

  public Q_SLOTS:
    void accept() override;

  protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    static bool movesWithin(int key);
    static bool pressesButton(int key);

    QElapsedTimer m_shown; // since it came up or got the keyboard
    bool m_userMovedHere = false;
};
inline const QString keyReviewPageUrl = QStringLiteral("reviewPageUrl");

} // namespace tsy
