/*
 * Builds the sign-in screen and its busy spinner. The constructor wraps the column from buildBody
 * in a ScreenFrame and wires the OnBoardingModel signals. failed shows a toast below the close
 * row. isFirstSyncLoadingChanged swaps the Google button for the spinner and disables the e-mail
 * button. signedIn hides the onboarding and connects the gateway. The e-mail sheet is opened and
 * closed by updateEmailSheet as the global show-email-auth flag changes; its close runs
 * emailSheetClosed, which also hides and connects when an app token is stored. Each
 * non-spontaneous show disconnects the gateway and moves focus to the main action.
 */
#include "OnBoarding.h"

#include "AccountSwitchQuestion.h"
#include "OnBoardingModel.h"
#include "SheetEmailAuth.h"
#include "app/GlobalViewModels.h"
#include "app/ScreenView.h"
#include "app/SheetPolicy.h"
#include "app/Theme.h"
#include "platform/GoogleSignIn.h"
#include "platform/Log.h"
#include "platform/widgets/ToastOverlay.h"
#include "store/StorageUser.h"
#include "sync/ViewModelGw.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace tsy
{

namespace
{

// The one named colour for every text, link and the spinner on this screen, so a single scheme
// entry recolours them all.
const QString onboardingText = QStringLiteral("txtColorOnboardingBtn");

// The height of the close row: toasts start below it.
constexpr int closeRowHeight = 45;

// Plain text, so a caption holding '<' or '&' is shown as written and never read as markup; the
// colour follows the onboarding text colour.
QLabel *textLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    followNamedColor(label, QPalette::WindowText, onboardingText);
    return label;
}

// Returns a bold copy of the font. A pixelSize of 0 or less keeps the font's own size: boldOf(f)
// only bolds, while boldOf(f, 24) also sets 24 px.
QFont boldOf(QFont font, int pixelSize = 0)
{
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

// A flat text button used as a link. With autoDefault off it never becomes the default button, so
// Return does not press it by chance.
QPushButton *linkButton(const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    // In a button's text '&' marks a mnemonic, so it is doubled to show literally: "Terms &
    // Conditions" becomes "Terms && Conditions". The accessible name keeps the plain caption.
    button->setText(QString(caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
    button->setAccessibleName(caption);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(boldOf(button->font()));
    // With no border, focus shows as an underline instead.
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 0 8px; border: none; }"
                                         "QPushButton:focus { text-decoration: underline; }"));
    followNamedColor(button, QPalette::ButtonText, onboardingText);
    // Disabled, its text fades, so that it no longer looks pressable (set
    // after the colour above, which paints every state alike).
    const auto fadeWhenDisabled = [button] {
        QPalette palette = button->palette();
        QColor faded = namedColor(onboardingText);
        faded.setAlphaF(0.35f);
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, faded);
        button->setPalette(palette);
    };
    fadeWhenDisabled();
    // The faded colour is derived from the current scheme, so it is computed again on every scheme
    // change. The button is the receiver, so the connection ends when the button is destroyed.
    QObject::connect(&themeNotifier(), &ThemeNotifier::schemeChanged, button, fadeWhenDisabled);
    return button;
}

// One product line: a 42 px icon to the left of a bold 14 px heading and a word-wrapped sentence,
// inset 40 px on each side.
QWidget *featureRow(const QString &image, const QString &heading, const QString &sentence, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(40, 0, 40, 0);
    layout->setSpacing(12);
    auto *icon = new QLabel(row);
    icon->setFixedSize(42, 42);
    icon->setPixmap(namedImage(image).pixmap(QSize(42, 42), row->devicePixelRatioF()));
    // The icon is rendered again at the widget's device pixel ratio whenever the scheme changes.
    QObject::connect(&themeNotifier(), &ThemeNotifier::schemeChanged, icon, [icon, image] {
        icon->setPixmap(namedImage(image).pixmap(QSize(42, 42), icon->devicePixelRatioF()));
    });
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = textLabel(heading, boldOf(fontSize13(), 14), row);
    auto *text = textLabel(sentence, fontSize13(), row);
    text->setWordWrap(true);
    // Caps the sentence at two lines of fontSize13 plus 2 px. A longer sentence is clipped instead
    // of growing the row. For example, a 16 px line spacing gives a 34 px cap.
    text->setMaximumHeight(QFontMetrics(fontSize13()).lineSpacing() * 2 + 2);
    texts->addWidget(title);
    texts->addWidget(text);
    // Stretch 1 gives the text column all the width left after the icon.
    layout->addLayout(texts, 1);
    return row;
}

} // namespace

// ---- BusySpinner ----

BusySpinner::BusySpinner(QWidget *parent) : QWidget(parent)
{
    // Fixed at the 16x16 sizeHint, so layouts never stretch the arc.
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("Signing in"));
}

void BusySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The 30 ms tick runs only while the spinner is shown. The m_timer check keeps repeated show
    // events from starting a second timer.
    if (!m_timer)
        m_timer = startTimer(30);
}

void BusySpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The id is reset to 0 after the timer is killed, so the next show starts a fresh timer.
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}

void BusySpinner::timerEvent(QTimerEvent *event)
{
    // Timer events from other timers go to the base class.
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    // Turns 12 degrees on each 30 ms tick and wraps at 360, so a full turn takes 30 ticks, about
    // 0.9 s.
    m_angle = (m_angle + 12) % 360;
    update();
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(namedColor(onboardingText), 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt arc angles are in sixteenths of a degree, and positive angles run counter-clockwise, so
    // the negative start makes the 270-degree arc turn clockwise as m_angle grows. The 2 px inset
    // keeps the 2 px round-capped pen inside the widget.
    painter.drawArc(rect().adjusted(2, 2, -2, -2), -m_angle * 16, 270 * 16);
}

// ---- OnBoarding ----

OnBoarding::OnBoarding(const WindowEnv &env, std::function<void()> closeAppAction, GoogleSignIn &google,
                       QWidget *parent)
    : QWidget(parent), m_env(env), m_closeAppAction(std::move(closeAppAction)),
      m_model(new OnBoardingModel(google, this))
{
    installAccountSwitchQuestion(m_env.vmGlobal);
    setObjectName(QStringLiteral("OnBoarding"));
    setAutoFillBackground(true);
    followNamedColor(this, QPalette::Window, QStringLiteral("bgColorSecond"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // buildBody must run here, before the connections below. It creates m_google, m_spinner and
    // m_email, which showFirstSyncLoading uses immediately afterwards.
    auto *screen = new ScreenFrame(QStringLiteral("SheetOnBoarding"), buildBody(), this);
    layout->addWidget(screen);

    // The overlay is created after the frame. Each failure toast is placed closeRowHeight below
    // the top, so it never covers the quit button.
    m_toasts = new ToastOverlay(this);
    connect(m_model, &OnBoardingModel::failed, this,
            [this](SheetToast toast) { showSheetToast(m_toasts, toast, false, closeRowHeight); });
    connect(m_model, &OnBoardingModel::isFirstSyncLoadingChanged, this, &OnBoarding::showFirstSyncLoading);
    connect(m_model, &OnBoardingModel::signedIn, this, &OnBoarding::onSignedInWithGoogle);
    // Starts with loading off. This also hides the Google button when Google sign-in is not set
    // up.
    showFirstSyncLoading(false);

    // Both the policy sheet and the e-mail sheet are driven only through the global models. When a
    // model is absent, the matching wiring is skipped.
    if (m_env.vmGlobalShowDocs) {
        SheetPolicy::presentWhileShown(this, m_env.vmGlobalShowDocs);
        connect(m_env.vmGlobalShowDocs, &ViewModelGlobalShowDocs::showDocumentChanged, this, [](bool shown) {
            if (!shown)
                qCDebug(lcMain, "свернули sheet");
        });
    }
    if (m_env.vmGlobalShowEmailAuth) {
        connect(m_env.vmGlobalShowEmailAuth, &ViewModelGlobalShowEmailAuth::showEmailAuthChanged, this,
                &OnBoarding::updateEmailSheet);
    }
}

// Creates the body unparented; ScreenFrame takes it. Assigns m_close, m_google, m_spinner,
// m_email, m_privacy and m_terms, which every later method relies on.
QWidget *OnBoarding::buildBody()
{
    auto *body = new QWidget;
    auto *stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // Close row: the button in the top-leading corner.
    m_close = new QPushButton(body);
    m_close->setFlat(true);
    m_close->setAutoDefault(false);
    m_close->setAccessibleName(QStringLiteral("Quit Tessary"));
    m_close->setToolTip(QStringLiteral("Quit Tessary"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setIcon(symbolIcon(QStringLiteral("xmark.circle"), onboardingText));
    m_close->setIconSize(QSize(15, 15));
    m_close->setFixedSize(45, 45);
    m_close->setStyleSheet(
        QStringLiteral("QPushButton { border: none; }"
                       "QPushButton:focus { border: 1px solid palette(highlight); border-radius: 4px; }"));
    // The quit action may be empty, and then the button does nothing.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_closeAppAction)
            m_closeAppAction();
    });
    auto *closeRow = new QHBoxLayout;
    closeRow->setContentsMargins(0, 0, 0, 0);
    closeRow->addWidget(m_close);
    closeRow->addStretch(1);
    stack->addLayout(closeRow);

    // Main column.
    auto *logo = new QLabel(body);
    logo->setFixedSize(80, 80);
    logo->setAccessibleName(QStringLiteral("Tessary"));
    // The logo is rendered again at the label's pixel ratio on each scheme change.
    const auto paintLogo = [logo] {
        logo->setPixmap(
            namedImage(QStringLiteral("ic_onboarding_logo")).pixmap(QSize(80, 80), logo->devicePixelRatioF()));
    };
    paintLogo();
    connect(&themeNotifier(), &ThemeNotifier::schemeChanged, logo, paintLogo);
    stack->addSpacing(3);
    stack->addWidget(logo, 0, Qt::AlignHCenter);

    auto *title = textLabel(QStringLiteral("Welcome to Tessary"), boldOf(font(), 24), body);
    title->setAlignment(Qt::AlignHCenter);
    title->setContentsMargins(24, 16, 24, 0);
    stack->addWidget(title);
    // This stretch and the one after the feature rows share the spare height, so the feature block
    // stays between the title and the sign-in controls.
    stack->addStretch(1);

    stack->addWidget(featureRow(QStringLiteral("ic_onboarding_logo"), QStringLiteral("Infinite Threads"),
                                QStringLiteral("Organize your thoughts, ideas, projects and research in infinite "
                                               "nested threads."),
                                body));
    stack->addSpacing(24);
    stack->addWidget(featureRow(QStringLiteral("ic_onboarding_attahments"), QStringLiteral("Capture Everything"),
                                QStringLiteral("Every note can hold photos, documents and links - keep the full story "
                                               "together."),
                                body));
    stack->addSpacing(24);
    stack->addWidget(featureRow(QStringLiteral("ic_onboarding_offline"), QStringLiteral("Always Available"),
                                QStringLiteral("Your notes stay with you - create, search and organize them even "
                                               "without internet."),
                                body));
    stack->addStretch(1);

    auto *invite =
        textLabel(QStringLiteral("Continue for access to your notes\nfrom MacOS, iPhone, Android and Web apps"),
                  fontSize13(), body);
    invite->setAlignment(Qt::AlignHCenter);
    invite->setContentsMargins(0, 0, 0, 8);
    stack->addWidget(invite);

    // The Google button, or the spinner while the first sign-in runs.
    m_google = new QPushButton(QStringLiteral("Continue with Google"), body);
    m_google->setObjectName(QStringLiteral("googleButton"));
    m_google->setAccessibleName(QStringLiteral("Continue with Google"));
    m_google->setAutoDefault(false);
    m_google->setCursor(Qt::PointingHandCursor);
    m_google->setFixedSize(200, 30);
    m_google->setIcon(namedImage(QStringLiteral("ic_google_signin")));
    m_google->setIconSize(QSize(10, 10));
    QFont googleFont = fontSize12Button();
    googleFont.setWeight(QFont::Medium);
    m_google->setFont(googleFont);
    m_google->setStyleSheet(QStringLiteral("QPushButton { background: black; color: white; border: none; "
                                           "border-radius: 6px; }"
                                           "QPushButton:focus { border: 2px solid palette(highlight); }"
                                           "QPushButton:pressed { background: #333333; }"));
    // A zero offset spreads the shadow evenly as a soft halo around the button.
    auto *shadow = new QGraphicsDropShadowEffect(m_google);
    shadow->setColor(QColor(0, 0, 0, 84));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 0);
    m_google->setGraphicsEffect(shadow);
    connect(m_google, &QPushButton::clicked, this, &OnBoarding::signInWithGoogle);
    m_spinner = new BusySpinner(body);
    m_spinner->hide();
    auto *googleRow = new QHBoxLayout;
    googleRow->setContentsMargins(0, 0, 0, 8);
    googleRow->addStretch(1);
    googleRow->addWidget(m_google);
    googleRow->addWidget(m_spinner);
    googleRow->addStretch(1);
    stack->addLayout(googleRow);

    // The way into the e-mail sign-in sheet.
    m_email = linkButton(QStringLiteral("Continue with Email"), body);
    m_email->setObjectName(QStringLiteral("emailButton"));
    m_email->setFont(fontSize13());
    // Sets only the global flag. The sheet itself opens in updateEmailSheet through
    // showEmailAuthChanged, so the flag is the single place that decides whether the sheet is up.
    connect(m_email, &QPushButton::clicked, this, [this] {
        if (m_env.vmGlobalShowEmailAuth)
            m_env.vmGlobalShowEmailAuth->setShowEmailAuth(true);
    });
    stack->addWidget(m_email, 0, Qt::AlignHCenter);
    stack->addSpacing(8);

    auto *agree = textLabel(QStringLiteral("By continuing you agree to Tessary's"), fontSize13(), body);
    agree->setAlignment(Qt::AlignHCenter);
    stack->addWidget(agree);

    m_privacy = linkButton(QStringLiteral("Privacy Policy"), body);
    m_terms = linkButton(QStringLiteral("Terms & Conditions"), body);
    connect(m_privacy, &QPushButton::clicked, this, [this] {
        if (!m_env.vmGlobalShowDocs)
            return;
        // Doc type 0 opens the privacy text and 1 the terms, the same values the settings screen
        // passes to openPolicy.
        m_env.vmGlobalShowDocs->setDocType(0);
        m_env.vmGlobalShowDocs->setShowDocument(true);
    });
    connect(m_terms, &QPushButton::clicked, this, [this] {
        if (!m_env.vmGlobalShowDocs)
            return;
        m_env.vmGlobalShowDocs->setDocType(1);
        m_env.vmGlobalShowDocs->setShowDocument(true);
    });
    auto *links = new QHBoxLayout;
    links->setContentsMargins(0, 0, 0, 40);
    links->setSpacing(0);
    links->addStretch(1);
    links->addWidget(m_privacy);
    links->addWidget(textLabel(QStringLiteral("&"), font(), body));
    links->addWidget(m_terms);
    links->addStretch(1);
    stack->addLayout(links);
    return body;
}

SheetEmailAuth *OnBoarding::emailSheet() const
{
    // m_emailSheet is a QPointer and the sheet deletes itself on close, so this returns null once
    // the sheet is gone.
    return m_emailSheet.data();
}

void OnBoarding::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, for example a restore after minimising. Only
    // shows made by the program disconnect the gateway.
    if (event->spontaneous())
        return;
    if (m_env.vmGw)
        m_env.vmGw->disconnect(QStringLiteral("WS: SheetOnBoarding onAppear -> disconnect"));
    // Google sign-in may have been set up since.
    showFirstSyncLoading(m_model->isFirstSyncLoading());
    // The keys start on the main action, not on the quit button in the corner.
    QTimer::singleShot(0, this,
                       [this] { (m_google->isVisible() ? m_google : m_email)->setFocus(Qt::OtherFocusReason); });
}

bool OnBoarding::isFirstSyncLoading() const
{
    return m_model->isFirstSyncLoading();
}

void OnBoarding::showFirstSyncLoading(bool loading)
{
    // The Google button shows only when nothing is loading and Google is configured. The spinner
    // follows loading alone.
    m_google->setVisible(!loading && m_model->googleOffered());
    m_spinner->setVisible(loading);
    // One sign-in at a time: no e-mail sign-in while a Google code is redeemed.
    m_email->setEnabled(!loading);
}

void OnBoarding::signInWithGoogle()
{
    m_model->signInWithGoogle();
}

void OnBoarding::onSignedInWithGoogle()
{
    if (m_env.vmGlobalShowOnboarding)
        m_env.vmGlobalShowOnboarding->setShowOnboarding(false);
    // The onboarding is hidden either way. The gateway is connected only when an app token is now
    // stored; with no token it stays disconnected.
    if (!StorageUser().appToken().isEmpty()) {
        qCDebug(lcMain, "WS: ServiceAuthGoogleSignIn -> connect");
        if (m_env.vmGw)
            m_env.vmGw->connect();
    }
}

void OnBoarding::updateEmailSheet(bool show)
{
    // A sheet is created only when none exists, so a repeated true flag never stacks a second
    // sheet.
    if (show && !m_emailSheet) {
        auto *sheet = new SheetEmailAuth(this);
        // The sheet deletes itself when it closes, and the QPointer then becomes null, so the next
        // true flag creates a fresh sheet.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        m_emailSheet = sheet;
        // A request may end after its sheet closed: its failure waits for the next sheet.
        connect(sheet->model(), &SheetEmailAuthModel::failed, this, [this, sheet = QPointer(sheet)](SheetToast toast) {
            // A failure is kept only when its sheet is gone or hidden. A failure that arrives
            // while the sheet is visible is not stored here.
            if (!sheet || !sheet->isVisible())
                m_lateEmailFailure = toast;
        });
        // The exchange clears the stored failure, so a late failure is shown in exactly one new
        // sheet.
        if (const std::optional<SheetToast> late = std::exchange(m_lateEmailFailure, std::nullopt))
            sheet->showFailure(*late);
        // finished follows both accept and reject. The flag is cleared first. If that brings
        // updateEmailSheet(false) back here, the isVisible check keeps the already hidden dialog
        // from being rejected again.
        connect(sheet, &QDialog::finished, this, [this] {
            if (m_env.vmGlobalShowEmailAuth)
                m_env.vmGlobalShowEmailAuth->setShowEmailAuth(false);
            emailSheetClosed();
        });
        sheet->open();
    } else if (!show && m_emailSheet && m_emailSheet->isVisible()) {
        // Handles the flag being cleared elsewhere while the sheet is up. The reject leads to
        // finished and so to emailSheetClosed.
        m_emailSheet->reject();
    }
}

void OnBoarding::emailSheetClosed()
{
    qCDebug(lcMain, "свернули sheet Email Auth");
    // A stored app token means the e-mail sign-in succeeded. Without one, the onboarding stays up
    // and the gateway stays disconnected.
    if (!StorageUser().appToken().isEmpty()) {
        if (m_env.vmGlobalShowOnboarding)
            m_env.vmGlobalShowOnboarding->setShowOnboarding(false);
        qCDebug(lcMain, "WS: ServiceAuthEmail -> connect");
        if (m_env.vmGw)
            m_env.vmGw->connect();
    }
    // Loading is cleared whatever the outcome, so the Google button comes back after the sheet.
    m_model->setFirstSyncLoading(false);
}

QWidget *makeOnBoarding(const WindowEnv &env, std::function<void()> closeAppAction, QWidget *parent)
{
    // Every screen built this way shares the one GoogleSignIn instance.
    return new OnBoarding(env, std::move(closeAppAction), GoogleSignIn::shared(), parent);
}

} // namespace tsy
