/*
 * Builds the settings list and keeps it current. The constructor builds the sections in order into
 * a scrolling column at most 600 px wide, then connects the model. toast shows a toast,
 * stateChanged runs refresh and updateSheets, syncStateChanged and watched setting keys run
 * refresh, and the exit alert model drives updateAlert. refresh is the one place that reads
 * StorageUser and the model and sets texts, visibility and enabled state, so the build functions
 * only create widgets and keep pointers for it. Sheets and the exit question delete themselves on
 * close and report back to the model through QPointer guards.
 */
#include "SettingsScreen.h"

#include "AccountExit.h"
#include "PickerItemMode.h"
#include "SettingsTexts.h"
#include "SheetEmailChange.h"
#include "SheetPassChange.h"
#include "ViewModelSettings.h"
#include "app/Appearance.h"
#include "app/ContrastRatio.h"
#include "app/GlobalViewModels.h"
#include "app/SharedViews.h"
#include "app/SheetPolicy.h"
#include "app/Shortcuts.h"
#include "app/Theme.h"
#include "platform/Log.h"
#include "store/AppInfo.h"
#include "store/DateFormat.h"
#include "store/StorageUser.h"
#include "sync/SyncOutcome.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QTransform>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace tsy
{

namespace
{

// The keys whose stored values the list follows as they change.
bool isWatchedKey(const QString &key)
{
    // Only these keys change what refresh shows; any other key is ignored, which avoids needless
    // rebuilds of the texts.
    return key == keyStorageLimit || key == keyStorageUsage || key == keyPreferredColorScheme || key == keyUserEmail ||
           key == keyEditDateFormatCustom;
}

// What a card's rows are drawn on: bgColorPlaceholder at opacity 0.2 over
// the screen's bgColorMain.
QColor cardBackground()
{
    // The opaque colour of a card row. The red's contrast is checked against it, while Card paints
    // the same colour at alpha 0.2 over the screen.
    return composited(bgColorPlaceholder(), 0.2, bgColorMain());
}

// Gives the label's text the warning red of the current scheme, now and
// whenever the scheme changes: red, or grey while disabled (a sign-out or
// deletion under way), either one readable on its card.
void paintWarningRed(QLabel *label)
{
    // The enabled state is read at the time of the call, so refresh calls this again after
    // changing it.
    const QColor color = label->isEnabled() ? readableOn(colorWarningRed(), cardBackground()) : txtColorLight();
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}

void followWarningRed(QLabel *label)
{
    paintWarningRed(label);
    // The label is the receiver, so the connection ends with the label.
    QObject::connect(&themeNotifier(), &ThemeNotifier::schemeChanged, label, [label] { paintWarningRed(label); });
}

QLabel *rowLabel(const QString &text, QWidget *parent, const char *colorName = "txtColorMain")
{
    auto *label = new QLabel(text, parent);
    // Lets clicks through to the button underneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    followNamedColor(label, QPalette::WindowText, QString::fromLatin1(colorName));
    return label;
}

QLabel *iconLabel(const QString &symbol, const QString &colorName, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setFixedSize(24, 24);
    label->setAlignment(Qt::AlignCenter);
    // Drawn again in the colours of a scheme the user switches to.
    const auto paint = [label, symbol, colorName, size] {
        label->setPixmap(symbolIcon(symbol, colorName).pixmap(size));
    };
    paint();
    QObject::connect(&themeNotifier(), &ThemeNotifier::schemeChanged, label, paint);
    return label;
}

// A card: the rows inside on bgColorPlaceholder at opacity 0.2, rounded.
class Card : public QFrame
{
  public:
    explicit Card(QWidget *parent) : QFrame(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

  protected:
    // Paints only a rounded 4 px fill, with no border.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor background = bgColorPlaceholder();
        background.setAlphaF(0.2);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(path, background);
    }
};

// A one-pixel divider indented 16 px on the left.
QWidget *divider(QWidget *parent)
{
    // The holder is 1 px high, and the line fills what is left after the 16 px left margin.
    auto *holder = new QWidget(parent);
    holder->setFixedHeight(1);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(16, 0, 0, 0);
    auto *line = new QWidget(holder);
    line->setAutoFillBackground(true);
    followNamedColor(line, QPalette::Window, QStringLiteral("bgDividerLight"));
    layout->addWidget(line);
    return holder;
}

// A plain row button inside a card: draws nothing but its focus frame.
class RowButton : public QAbstractButton
{
  public:
    explicit RowButton(QWidget *parent) : QAbstractButton(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    // The hint comes from the layout, so the button is as large as its row.
    QSize sizeHint() const override { return layout()->sizeHint(); }

  protected:
    // Its label draws it; the application's focus ring shows its focus.
    void paintEvent(QPaintEvent *) override {}
};

// A plain button whose label is a navigation row: title, spacer, chevron.
QAbstractButton *navigationButton(const QString &title, QWidget *parent, QLabel **titleLabel = nullptr)
{
    // The button keeps the title as its text and accessible name even though the row label draws
    // it. titleLabel hands the label back when the caller must change the drawn title later.
    auto *button = new RowButton(parent);
    button->setText(title);
    button->setAccessibleName(title);
    auto *row = new QWidget(button);
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 16, 12);
    QLabel *label = rowLabel(title, row);
    layout->addWidget(label, 1);
    layout->addWidget(iconLabel(QStringLiteral("chevron.right"), QStringLiteral("icColorLight"), 16, row));
    button->layout()->addWidget(row);
    if (titleLabel)
        *titleLabel = label;
    return button;
}

} // namespace

SettingsScreen::SettingsScreen(ViewModelSettings *model, SettingsNotifier &settings, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("settingsScreen"));
    setMinimumSize(400, 400);
    setAutoFillBackground(true);
    followNamedColor(this, QPalette::Window, QStringLiteral("bgColorMain"));

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("settingsList"));
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(16, 0, 16, 16);
    m_list->setSpacing(0);

    // Build order is the on-screen order: each builder appends to m_list. The refresh at the end
    // needs all their pointers.
    buildSyncRow();
    buildAppearanceRows();
    buildDateFormatRows();
    buildPolicyRows();
    buildAccountRows();
    buildSupportRows();
    buildExitRows();
    m_list->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a Tab stop of its own (it has no name): Tab goes to the controls
    // it holds, and it scrolls them into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    // Both layers stay unfilled, so this widget's bgColorMain shows through the scroll area.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(this);
    column->setMaximumWidth(600);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->addWidget(scroll);
    outer->addWidget(column);

    m_toasts = new ToastOverlay(this);
    // Failures stay their time; a confirmation goes on a click.
    connect(m_model, &ViewModelSettings::toast, this, [this](SheetToast toast) {
        // True only for the passwordChanged and emailChanged confirmations; every other toast is a
        // failure.
        showSheetToast(m_toasts, toast, toast == SheetToast::passwordChanged || toast == SheetToast::emailChanged);
    });

    // A state change can also mean a sheet should now open, so updateSheets runs after refresh.
    connect(m_model, &ViewModelSettings::stateChanged, this, [this] {
        refresh();
        updateSheets();
    });
    connect(m_model, &ViewModelSettings::syncStateChanged, this, &SettingsScreen::refresh);
    connect(m_model->vmAlertExit(), &ViewModelAlertExit::showAlertChanged, this, &SettingsScreen::updateAlert);
    // Changes to settings made elsewhere reach the list through this notifier.
    connect(&settings, &SettingsNotifier::changed, this, [this](const QString &key) {
        if (isWatchedKey(key))
            refresh();
    });
    connect(m_model->vmGlobalShowDocs(), &ViewModelGlobalShowDocs::showDocumentChanged, this, [](bool shown) {
        if (!shown)
            qCDebug(lcMain, "свернули sheet");
    });
    refresh();
}

HeaderTitle *SettingsScreen::addHeader(const QString &title, const char *name)
{
    // Headers are returned, so callers can group them with their rows for showing and hiding.
    auto *header = new HeaderTitle(title, this);
    header->setObjectName(QString::fromLatin1(name));
    header->setAccessibleName(title);
    m_list->addWidget(header);
    return header;
}

QWidget *SettingsScreen::addNavigationCard(const QString &title, const char *name, QAbstractButton **button,
                                           QLabel **titleLabel)
{
    // The created button is handed back through the out-parameter, and the card is returned so it
    // can be hidden as a row.
    auto *card = new Card(this);
    *button = navigationButton(title, card, titleLabel);
    (*button)->setObjectName(QString::fromLatin1(name));
    card->layout()->addWidget(*button);
    m_list->addWidget(card);
    return card;
}

void SettingsScreen::buildSyncRow()
{
    m_syncHeader = addHeader(QStringLiteral("Sync status"), "syncStatusHeader");
    m_syncButton = new SectionButton(this);
    m_syncButton->setObjectName(QStringLiteral("syncButton"));
    m_syncButton->setFocusPolicy(Qt::StrongFocus);

    auto *row = new QWidget(m_syncButton);
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->setMinimumHeight(44);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 16, 8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_syncStatus = rowLabel(QString(), row);
    m_syncStatus->setObjectName(QStringLiteral("syncStatus"));
    texts->addWidget(m_syncStatus);
    m_unsentNotes = rowLabel(QString(), row);
    m_unsentNotes->setObjectName(QStringLiteral("unsentNotes"));
    m_unsentNotes->setFont(fontSize13());
    texts->addWidget(m_unsentNotes);
    m_usage = rowLabel(QString(), row);
    m_usage->setObjectName(QStringLiteral("storageUsage"));
    m_usage->setFont(fontSize13());
    m_usage->setContentsMargins(0, 4, 0, 0);
    texts->addWidget(m_usage);

    m_spaceWarning = new QWidget(row);
    m_spaceWarning->setObjectName(QStringLiteral("spaceWarning"));
    auto *warning = new QHBoxLayout(m_spaceWarning);
    warning->setContentsMargins(0, 4, 0, 0);
    warning->setSpacing(0);
    auto *dot = new QLabel(m_spaceWarning);
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(colorWarningRed().name()));
    warning->addWidget(dot);
    warning->addSpacing(4);
    QLabel *insufficient = new QLabel(QStringLiteral("Insufficient space: "), m_spaceWarning);
    insufficient->setFont(fontSize13());
    followWarningRed(insufficient);
    warning->addWidget(insufficient);
    m_spaceWarningBytes = rowLabel(QString(), m_spaceWarning, "txtColorLight");
    m_spaceWarningBytes->setObjectName(QStringLiteral("spaceWarningBytes"));
    m_spaceWarningBytes->setFont(fontSize13());
    warning->addWidget(m_spaceWarningBytes);
    warning->addStretch(1);
    texts->addWidget(m_spaceWarning);
    layout->addLayout(texts, 1);

    m_syncIcon = iconLabel(QStringLiteral("arrow.clockwise"), QStringLiteral("icColorMain"), 18, row);
    m_syncIcon->setObjectName(QStringLiteral("syncIcon"));
    layout->addWidget(m_syncIcon);
    m_syncProgress = new QProgressBar(row);
    m_syncProgress->setObjectName(QStringLiteral("syncProgress"));
    // A 0..0 range makes the bar an indeterminate busy indicator.
    m_syncProgress->setRange(0, 0);
    m_syncProgress->setTextVisible(false);
    m_syncProgress->setFixedSize(32, 6);
    m_syncProgress->setAccessibleName(QStringLiteral("syncing"));
    layout->addWidget(m_syncProgress);

    m_syncButton->contentLayout()->addWidget(row);
    // A click on the whole sync row asks the model for a manual sync.
    connect(m_syncButton, &SectionButton::clicked, m_model, &ViewModelSettings::manualSync);
    m_list->addWidget(m_syncButton);
}

void SettingsScreen::buildAppearanceRows()
{
    auto *headerRow = new QWidget(this);
    auto *header = new QHBoxLayout(headerRow);
    header->setContentsMargins(0, 0, 0, 0);
    auto *title = new HeaderTitle(QStringLiteral("Appearance"), headerRow);
    title->setObjectName(QStringLiteral("appearanceHeader"));
    title->setAccessibleName(QStringLiteral("Appearance"));
    header->addWidget(title);
    header->addStretch(1);
    // The application's appearance toggle, in the shortcut table's key names.
    auto *hint =
        new QLabel(shortcutKeyNames(shortcutKeys(Shortcut::toggleAppearance)).join(QStringLiteral(" + ")), headerRow);
    hint->setObjectName(QStringLiteral("appearanceHint"));
    QFont hintFont = hint->font();
    hintFont.setPixelSize(12);
    hint->setFont(hintFont);
    hint->setContentsMargins(0, 16, 0, 8);
    followNamedColor(hint, QPalette::WindowText, QStringLiteral("txtColorLight"));
    header->addWidget(hint);
    m_list->addWidget(headerRow);

    auto *button = new SectionButton(this);
    button->setObjectName(QStringLiteral("appearanceButton"));
    button->setFocusPolicy(Qt::StrongFocus);
    auto *row = new QWidget(button);
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 0, 8);
    m_appearanceName = rowLabel(QString(), row);
    m_appearanceName->setObjectName(QStringLiteral("appearanceName"));
    layout->addWidget(m_appearanceName, 1);
    layout->addSpacing(8);
    m_appearanceChevron = new QLabel(row);
    m_appearanceChevron->setObjectName(QStringLiteral("appearanceChevron"));
    m_appearanceChevron->setFixedSize(24, 24);
    m_appearanceChevron->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_appearanceChevron);
    // The chevron's first paint happens in refresh; after that it is drawn again on each scheme
    // change.
    connect(&themeNotifier(), &ThemeNotifier::schemeChanged, m_appearanceChevron, [this] { paintAppearanceChevron(); });
    layout->addSpacing(12);
    button->contentLayout()->addWidget(row);
    connect(button, &SectionButton::clicked, m_model, &ViewModelSettings::toggleModePicker);
    m_list->addWidget(button);

    auto *pickerHolder = new QWidget(this);
    pickerHolder->setObjectName(QStringLiteral("modePicker"));
    auto *holderLayout = new QVBoxLayout(pickerHolder);
    holderLayout->setContentsMargins(0, 8, 0, 0);
    auto *card = new Card(pickerHolder);
    // Schemes 0, 1 and 2, with a divider between neighbours, so none sits above the first.
    for (qint64 scheme : {0, 1, 2}) {
        if (scheme != 0)
            card->layout()->addWidget(divider(card));
        auto *item = new PickerItemMode(scheme, card);
        connect(item, &PickerItemMode::clicked, m_model,
                [this, scheme] { m_model->choosePreferredColorScheme(scheme); });
        card->layout()->addWidget(item);
        m_pickerItems.append(item);
    }
    holderLayout->addWidget(card);
    // Shown and hidden by refresh, following showModePicker.
    m_modePicker = pickerHolder;
    m_list->addWidget(pickerHolder);
}

void SettingsScreen::buildDateFormatRows()
{
    addHeader(QStringLiteral("Date Format (for note edit mode)"), "dateFormatHeader");
    auto *card = new Card(this);
    card->setObjectName(QStringLiteral("dateFormatCard"));
    auto *row = new QWidget(card);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 12, 12);
    m_dateFormat = rowLabel(QString(), row, "txtColorLight");
    m_dateFormat->setObjectName(QStringLiteral("dateFormatText"));
    layout->addWidget(m_dateFormat, 1);

    m_dateFormatMenu = new QToolButton(row);
    m_dateFormatMenu->setObjectName(QStringLiteral("dateFormatMenu"));
    m_dateFormatMenu->setAccessibleName(QStringLiteral("Date format"));
    m_dateFormatMenu->setIcon(symbolIcon(QStringLiteral("ellipsis.circle"), QStringLiteral("icColorMain")));
    m_dateFormatMenu->setAutoRaise(true);
    m_dateFormatMenu->setPopupMode(QToolButton::InstantPopup);
    // Drawn flat on the card: no panel, only a focus ring in the highlight colour.
    m_dateFormatMenu->setStyleSheet(QStringLiteral("QToolButton { border: 2px solid transparent; border-radius: 6px; "
                                                   "background: transparent; padding: 1px; }"
                                                   "QToolButton:focus { border-color: palette(highlight); }"
                                                   "QToolButton::menu-indicator { image: none; width: 0; }"));
    m_dateFormatMenu->setFocusPolicy(Qt::StrongFocus);
    auto *menu = new QMenu(m_dateFormatMenu);
    menu->setObjectName(QStringLiteral("dateFormatChoices"));
    const QList<DateFormatChoice> &choices = dateFormatChoices();
    for (qsizetype i = 0; i < choices.size(); ++i) {
        // Each action starts with empty text and captures its stored format value; titles are
        // filled in when the menu opens.
        QAction *action = menu->addAction(QString());
        action->setObjectName(QStringLiteral("dateFormat%1").arg(i));
        const QString stored = choices[i].stored;
        connect(action, &QAction::triggered, m_model, [this, stored] { m_model->chooseDateFormat(stored); });
    }
    // The titles show today's date, so they are made when the menu opens.
    connect(menu, &QMenu::aboutToShow, menu, [menu] {
        const QList<DateFormatChoice> &all = dateFormatChoices();
        const QList<QAction *> actions = menu->actions();
        // Bounded by both sizes, so the loop stays in range if the two lists differ.
        for (qsizetype i = 0; i < actions.size() && i < all.size(); ++i)
            actions[i]->setText(formatCurrentDate(all[i].shownAs));
    });
    m_dateFormatMenu->setMenu(menu);
    layout->addWidget(m_dateFormatMenu);
    card->layout()->addWidget(row);
    m_list->addWidget(card);
}

void SettingsScreen::buildPolicyRows()
{
    addHeader(QStringLiteral("Policy"), "policyHeader");
    auto *card = new Card(this);
    QAbstractButton *privacy = navigationButton(QStringLiteral("Privacy Policy"), card);
    privacy->setObjectName(QStringLiteral("privacyPolicyButton"));
    QAbstractButton *terms = navigationButton(QStringLiteral("Terms & Conditions"), card);
    terms->setObjectName(QStringLiteral("termsButton"));
    card->layout()->addWidget(privacy);
    card->layout()->addWidget(divider(card));
    card->layout()->addWidget(terms);
    // 0 opens the privacy text and 1 the terms.
    connect(privacy, &QAbstractButton::clicked, m_model, [this] { m_model->openPolicy(0); });
    connect(terms, &QAbstractButton::clicked, m_model, [this] { m_model->openPolicy(1); });
    m_list->addWidget(card);
    SheetPolicy::presentWhileShown(this, m_model->vmGlobalShowDocs());
}

void SettingsScreen::buildAccountRows()
{
    // The password and e-mail headers and cards are collected, so refresh can hide them together.
    m_emailAccountRows << addHeader(QStringLiteral("Change Password"), "changePasswordHeader");
    QAbstractButton *password = nullptr;
    m_emailAccountRows << addNavigationCard(QStringLiteral("Change Password"), "changePasswordButton", &password);
    connect(password, &QAbstractButton::clicked, m_model, [this] { m_model->setShowPassChange(true); });

    m_emailAccountRows << addHeader(QStringLiteral("Change Email"), "changeEmailHeader");
    // The title starts empty; refresh sets it to "Change Email (address)" from the stored address.
    m_emailAccountRows << addNavigationCard(QString(), "changeEmailButton", &m_changeEmail, &m_changeEmailTitle);
    connect(m_changeEmail, &QAbstractButton::clicked, m_model, [this] { m_model->setShowEmailChange(true); });
}

void SettingsScreen::buildSupportRows()
{
    addHeader(QStringLiteral("Ask developer"), "askDeveloperHeader");
    auto *button = new SectionButton(this);
    button->setObjectName(QStringLiteral("supportButton"));
    button->setAccessibleName(supportEmail);
    button->setFocusPolicy(Qt::StrongFocus);
    auto *row = new QWidget(button);
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(iconLabel(QStringLiteral("envelope.fill"), QStringLiteral("icColorLight"), 16, row));
    layout->addSpacing(8);
    layout->addWidget(rowLabel(supportEmail, row), 1);
    button->contentLayout()->addWidget(row);
    connect(button, &SectionButton::clicked, this, [] {
        const QUrl url(QStringLiteral("mailto:") + supportEmail);
        // The mail client opens only when the mailto URL parses as valid.
        if (url.isValid())
            QDesktopServices::openUrl(url);
    });
    m_list->addWidget(button);
}

void SettingsScreen::buildExitRows()
{
    // Returns both the button and its label, because refresh rewrites the label's text and colour.
    auto redButton = [this](const QString &text, const char *name) {
        auto *button = new SectionButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(text);
        button->setAccessibleName(text);
        button->setFocusPolicy(Qt::StrongFocus);
        auto *label = new QLabel(text, button);
        label->setAlignment(Qt::AlignCenter);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setContentsMargins(16, 12, 16, 12);
        followWarningRed(label);
        button->contentLayout()->addWidget(label);
        m_list->addWidget(button);
        return std::pair{button, label};
    };
    // Sign-out and delete headers and buttons all go into m_signedInRows, so they show only when
    // signed in.
    m_signedInRows << addHeader(QStringLiteral("Sign Out"), "signOutHeader");
    auto [signOut, signOutLabel] = redButton(QStringLiteral("Sign Out"), "signOutButton");
    m_signedInRows << signOut;
    m_signedInRows << addHeader(QStringLiteral("Delete Account And Exit"), "deleteAccountHeader");
    auto [remove, removeLabel] = redButton(QStringLiteral("Delete Account"), "deleteAccountButton");
    m_signedInRows << remove;
    m_signOutLabel = signOutLabel;
    m_deleteLabel = removeLabel;
    connect(signOut, &SectionButton::clicked, m_model, &ViewModelSettings::signOutTapped);
    connect(remove, &SectionButton::clicked, m_model, &ViewModelSettings::deleteAccountTapped);
}

void SettingsScreen::paintAppearanceChevron()
{
    const bool open = m_model->showModePicker();
    const QPixmap chevron =
        symbolIcon(QStringLiteral("chevron.right.circle"), QStringLiteral("icColorMain")).pixmap(20);
    // Turned 90 degrees while the picker is open. The angle is also kept as the "rotation"
    // property for anyone inspecting the widget.
    m_appearanceChevron->setPixmap(open ? chevron.transformed(QTransform().rotate(90), Qt::SmoothTransformation)
                                        : chevron);
    m_appearanceChevron->setProperty("rotation", open ? 90 : 0);
}

void SettingsScreen::refresh()
{
    const StorageUser user;
    // Syncing means the model's sync progress view is not hidden.
    const bool syncing = !m_model->isHiddenSyncProgressView();

    // Sync status
    const qint64 lastSync = user.tsLastSyncNotes();
    // A first sync that could not store the notes for lack of space shows
    // the row too: the user has something to mend.
    const bool diskFull = m_model->lastSyncFoundDiskFull();
    const bool unreachable = m_model->serviceUnreachable();
    // The row also shows before any sync completes when the last sync hit a full disk or the
    // service was unreachable. For example, lastSync 0 with diskFull true shows the row.
    const bool everSynced = lastSync >= 1 || diskFull || unreachable;
    m_syncHeader->setVisible(everSynced);
    m_syncButton->setVisible(everSynced);
    if (everSynced) {
        const qint64 unsent = m_model->unsentNoteCount();
        // Precedence: syncing, then disk full, then unreachable, then the text built from the last
        // sync time.
        m_syncStatus->setText(syncing       ? QStringLiteral("syncing ...")
                              : diskFull    ? diskFullSyncStatusText()
                              : unreachable ? unreachableSyncStatusText()
                                            : syncStatusText(lastSync, nowMs(), m_model->lastSyncFailed(), unsent));
        m_unsentNotes->setText(unsentNotesText(unsent));
        m_unsentNotes->setVisible(unsent > 0);
        followNamedColor(m_syncStatus, QPalette::WindowText,
                         syncing ? QStringLiteral("txtColorLight") : QStringLiteral("txtColorMain"));
        m_usage->setText(storageUsageText(user.storageUsage(), user.storageLimit()));
        // The warning line shows only when the model reports a byte count, and then it names that
        // count.
        const std::optional<qint64> staged = m_model->spaceWarningBytes();
        m_spaceWarning->setVisible(staged.has_value());
        if (staged)
            m_spaceWarningBytes->setText(binaryByteCountText(*staged) + QStringLiteral(" unsynced local files"));
        m_syncIcon->setVisible(!syncing);
        m_syncProgress->setVisible(syncing);
        // The accessible name joins the status and the unsent count, so both are read together.
        m_syncButton->setAccessibleName(unsent > 0 ? m_syncStatus->text() + QStringLiteral(", ") + m_unsentNotes->text()
                                                   : m_syncStatus->text());
    }

    // Appearance
    const qint64 scheme = preferredColorSchemeSetting();
    m_appearanceName->setText(colorSchemeName(scheme));
    const bool open = m_model->showModePicker();
    paintAppearanceChevron();
    // Goes two parents up from the name label to name the appearance button; if no such widget
    // exists, the name is skipped.
    if (QWidget *button = m_appearanceName->parentWidget()->parentWidget())
        button->setAccessibleName(QStringLiteral("Appearance: ") + colorSchemeName(scheme));
    m_modePicker->setVisible(open);
    for (PickerItemMode *item : std::as_const(m_pickerItems))
        item->refresh();

    // Date format
    m_dateFormat->setText(formatCurrentDate(user.editDateFormatCustom()));

    // Account
    const bool signedIn = !user.appToken().isEmpty();
    // The password and e-mail rows show only for a signed-in user whose signInMethod is 2.
    const bool emailAccount = signedIn && user.signInMethod() == 2;
    for (QWidget *row : std::as_const(m_emailAccountRows))
        row->setVisible(emailAccount);
    const QString emailTitle = QStringLiteral("Change Email (") + user.userEmail() + QStringLiteral(")");
    m_changeEmailTitle->setText(emailTitle);
    m_changeEmail->setText(emailTitle);
    m_changeEmail->setAccessibleName(emailTitle);
    for (QWidget *row : std::as_const(m_signedInRows)) {
        row->setVisible(signedIn);
        // Rows are disabled while the model is leaving. The paintWarningRed call in busyText runs
        // after this, so the labels turn grey.
        row->setEnabled(!m_model->isLeaving());
    }
    // What is under way shows in its own row while the queued syncs end.
    const std::optional<AccountExitAction> leaving = m_model->leavingAction();
    // Only the row matching the current leaving action shows its busy text. For example, when
    // leaving is signOut, the sign-out label shows the busy text, the delete label keeps "Delete
    // Account", and both are grey.
    const auto busyText = [&](QLabel *label, AccountExitAction action, const QString &idle, const QString &busy) {
        label->setText(leaving == action ? busy : idle);
        label->parentWidget()->setAccessibleName(label->text());
        paintWarningRed(label);
    };
    busyText(m_signOutLabel, AccountExitAction::signOut, QStringLiteral("Sign Out"),
             leavingStatusText(AccountExitAction::signOut));
    busyText(m_deleteLabel, AccountExitAction::deleteAccount, QStringLiteral("Delete Account"),
             leavingStatusText(AccountExitAction::deleteAccount));
}

void SettingsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only shows made by the program refresh and notify the model, not restores from the window
    // system.
    if (event->spontaneous())
        return;
    refresh();
    // The model hears about the appearance after the list is current.
    m_model->appeared();
}

void SettingsScreen::updateSheets()
{
    // A sheet opens only when the flag is set and no live sheet exists. m_passSheet becomes null
    // once the sheet deletes itself.
    if (m_model->showPassChange() && !m_passSheet) {
        // The callbacks check the QPointer, so a model destroyed before they run is not touched.
        QPointer<ViewModelSettings> model(m_model);
        auto *sheet = new SheetPassChange(
            [model] {
                if (model)
                    model->passwordChanged();
            },
            window());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // Closing in any way clears the flag, so the next request opens a new sheet.
        connect(sheet, &QDialog::finished, m_model, [model] {
            qCDebug(lcMain, "свернули sheet Change Pass");
            if (model)
                model->setShowPassChange(false);
        });
        m_passSheet = sheet;
        sheet->open();
    }
    if (m_model->showEmailChange() && !m_emailSheet) {
        QPointer<ViewModelSettings> model(m_model);
        auto *sheet = new SheetEmailChange(
            [model] {
                if (model)
                    model->emailChanged();
            },
            window());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        connect(sheet, &QDialog::finished, m_model, [model] {
            qCDebug(lcMain, "свернули sheet Change Email");
            if (model)
                model->setShowEmailChange(false);
        });
        m_emailSheet = sheet;
        sheet->open();
    }
}

void SettingsScreen::updateAlert()
{
    ViewModelAlertExit *vm = m_model->vmAlertExit();
    // When the flag clears, any open alert is closed.
    if (!vm->showAlert()) {
        if (m_alert)
            m_alert->close();
        return;
    }
    // A question just answered is on its way out: a new one replaces it.
    if (m_alert && !m_alert->isVisible())
        m_alert = nullptr;
    // Only one alert at a time, and none without an alert id.
    if (m_alert || !vm->alertId)
        return;

    QString title;
    QString message;
    // The default confirm caption, "Sign Out", serves the skip-sync and sign-out questions;
    // deletion replaces it with "Delete Account".
    QString confirm = QStringLiteral("Sign Out");
    switch (*vm->alertId) {
    case AlertIdentifierSettings::showAlertSkipSync: {
        const LossQuestion question = lossQuestion(vm->warnsOfUnsyncedNotes, vm->warnsOfOpenEdits);
        title = question.title;
        message = question.message;
        break;
    }
    case AlertIdentifierSettings::showAlertSignOut:
        title = QStringLiteral("Confirm Sign Out?");
        break;
    case AlertIdentifierSettings::showAlertDeleteAccount:
        title = QStringLiteral("Confirm Account Delete And Exit?");
        message = QStringLiteral("Your account with all notes and files will be removed");
        confirm = QStringLiteral("Delete Account");
        break;
    }

    auto *box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("exitAlert"));
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    box->setIcon(QMessageBox::Warning);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *confirmButton = box->addButton(confirm, QMessageBox::DestructiveRole);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Cancel is both default and escape button, so neither Return nor Esc confirms the destructive
    // action.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    m_alert = box;

    QPointer<ViewModelSettings> model(m_model);
    // Only the confirm button confirms. Cancel, Esc or closing the window all call cancelAlert.
    connect(box, &QMessageBox::finished, m_model, [model, box, confirmButton] {
        if (!model)
            return;
        if (box->clickedButton() == confirmButton)
            model->confirmAlert();
        else
            model->cancelAlert();
    });
    box->open();
}

} // namespace tsy
