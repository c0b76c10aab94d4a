#include "RateProposal.h"

#include "Desktop.h"
#include "Theme.h"
#include "api/NotificationServices.h"
#include "platform/Analytics.h"
#include "store/ActiveNoteCharacters.h"
#include "store/AppInfo.h"
#include "store/NoteReads.h"
#include "store/StorageUser.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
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

namespace
{

// Waits for a quiet moment to open the rating dialog over its window: no
// dialog, sheet, menu or popup open, and no key pressed for quietMs. It
// watches every key of the application and looks again a few times a second.
class QuietMomentOpener : public QObject
{
  public:
    explicit QuietMomentOpener(QWidget *window) : QObject(window), m_window(window)
    {
        m_sinceKey.start();
        qApp->installEventFilter(this);
        connect(&m_poll, &QTimer::timeout, this, &QuietMomentOpener::openWhenQuiet);
        m_poll.start(200);
    }

  protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
            m_sinceKey.restart();
        return false;
    }

  private:
    static bool somethingElseOpen()
    {
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
            return true;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && (qobject_cast<QDialog *>(top) || top->windowModality() != Qt::NonModal))
                return true;
        }
        return false;
    }

    void openWhenQuiet()
    {
        if (m_sinceKey.elapsed() < RateDialog::quietMs || somethingElseOpen())
            return;
        m_poll.stop();
        auto *dialog = new RateDialog(m_window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show(); // not open(): that would make it modal
        deleteLater();
    }

    QWidget *m_window;
    QElapsedTimer m_sinceKey;
    QTimer m_poll;
};

} // namespace

RateDialog::RateDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("rateDialog"));
    setWindowTitle(QStringLiteral("Rate Tessary"));
    // It never takes the keyboard from the window the user types in: it
    // blocks no window and comes up without being made the active one. Its
    // buttons act once the user moves to it (a click, or the window
    // manager's switch).
    setWindowModality(Qt::NonModal);
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto *stars = new QHBoxLayout;
    stars->addStretch(1);
    for (int i = 0; i < 5; ++i) {
        auto *star = new QLabel(this);
        // Drawn again in the colours of a scheme the user switches to.
        const auto paintStar = [star] {
            star->setPixmap(symbolIcon(QStringLiteral("star.fill"), colorLimitWarningYellow())
                                .pixmap(QSize(22, 22), star->devicePixelRatioF()));
        };
        paintStar();
        connect(&themeNotifier(), &ThemeNotifier::schemeChanged, star, paintStar);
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
    // Its keys pass the guard first, wherever the focus is in it.
    installEventFilter(this);
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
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
    if (parent)
        new QuietMomentOpener(parent); // goes with its window, or once it opened the dialog
}

void RateDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_shown.start();
}

bool RateDialog::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        // The keyboard arrives now, maybe handed over by the window manager
        // as another window closed: the guard counts from here.
        m_shown.start();
        break;
    case QEvent::MouseButtonPress:
        m_userMovedHere = true;
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // A key typed for something else as the dialog came up, or a held
        // key's repeats, never reaches its buttons.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->isAutoRepeat() || !m_shown.isValid() || m_shown.elapsed() < keyGuardMs)
            return true;
        if (movesWithin(key->key())) {
            m_userMovedHere = true;
            break;
        }
        // A key that presses a button acts once the user came to the dialog
        // (a click in it, or Tab or an arrow in it): a window manager hands
        // it the keyboard when another window closes, and the next Return
        // was meant for that window.
        if (pressesButton(key->key()) && !m_userMovedHere)
            return true;
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

bool RateDialog::movesWithin(int key)
{
    return key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Left || key == Qt::Key_Right ||
           key == Qt::Key_Up || key == Qt::Key_Down;
}

bool RateDialog::pressesButton(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Select;
}

} // namespace tsy
