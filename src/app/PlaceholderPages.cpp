/*
 * Fills every unset screen factory with a placeholder page, so each screen can be built before its
 * real page exists. A placeholder is a centred column of logo, bold title and wrapped description,
 * plus an optional extra widget such as the onboarding Quit button. The column is wrapped in a
 * ScreenFrame under the screen's name and the given parent.
 */
#include "ScreenView.h"
#include "Theme.h"
#include "WindowEnv.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tsy
{

namespace
{

// A plain page naming the screen that will be here.
QWidget *page(const QString &screenName, const QString &title, const QString &description, QWidget *parent,
              QWidget *extra = nullptr)
{
    // The labels are made without a parent; adding them to the layout, which belongs to content,
    // makes them content's children.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("placeholderPage"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(12);
    // Stretch 1 above and 2 below puts the column about a third of the way down the free space,
    // not in the middle.
    layout->addStretch(1);
    auto *icon = new QLabel;
    // Draws the logo at 72x72 logical pixels times the label's device pixel ratio. It is redrawn
    // on every scheme change, and the connection ends with the label, which is its context object.
    const auto paintIcon = [icon] {
        icon->setPixmap(
            namedImage(QStringLiteral("ic_onboarding_logo")).pixmap(QSize(72, 72), icon->devicePixelRatioF()));
    };
    paintIcon();
    QObject::connect(&themeNotifier(), &ThemeNotifier::schemeChanged, icon, paintIcon);
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto *heading = new QLabel(title);
    QFont headingFont = fontSize16();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    heading->setAlignment(Qt::AlignCenter);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    layout->addWidget(heading);
    auto *text = new QLabel(description);
    text->setFont(fontSize13());
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    followNamedColor(text, QPalette::WindowText, QStringLiteral("txtColorLight"));
    layout->addWidget(text);
    // The extra widget is centred in its row rather than stretched to the column's width.
    if (extra)
        layout->addWidget(extra, 0, Qt::AlignCenter);
    layout->addStretch(2);
    return new ScreenFrame(screenName, content, parent);
}

} // namespace

ScreenFactories withPlaceholders(ScreenFactories f)
{
    // Only empty factories are filled; a factory that is already set is kept as given.
    if (!f.storageWithSearch)
        f.storageWithSearch = [](const WindowEnv &, QWidget *parent) {
            return page(QStringLiteral("ScreenNotesStorage"), QStringLiteral("Storage"),
                        QStringLiteral("Your notes will be listed here: pinned notes first, then the others, "
                                       "newest first, with search over titles, texts and links."),
                        parent);
        };
    if (!f.noteViewer)
        f.noteViewer = [](const QString &postId, const WindowEnv &, QWidget *parent) {
            return page(QStringLiteral("ScreenNoteViewer"), QStringLiteral("Note %1").arg(postId),
                        QStringLiteral("This note will be shown here with its images, files, links and "
                                       "child notes."),
                        parent);
        };
    if (!f.bin)
        f.bin = [](const WindowEnv &, QWidget *parent) {
            return page(QStringLiteral("ScreenNotesBin"), QStringLiteral("Bin"),
                        QStringLiteral("Notes moved to the bin will be listed here, to restore them or "
                                       "delete them for good."),
                        parent);
        };
    if (!f.onBoarding)
        f.onBoarding = [](const WindowEnv &, std::function<void()> closeAppAction, QWidget *parent) {
            auto *quit = new QPushButton(QStringLiteral("Quit"));
            quit->setObjectName(QStringLiteral("closeAppButton"));
            // The close action is copied into the lambda, so it stays callable for as long as the
            // button and its connection live.
            QObject::connect(quit, &QPushButton::clicked, quit, [closeAppAction] { closeAppAction(); });
            return page(QStringLiteral("SheetOnBoarding"), QStringLiteral("Sign In"),
                        QStringLiteral("Signing in with a Google account or an e-mail address will be "
                                       "offered here."),
                        parent, quit);
        };
    if (!f.settings)
        f.settings = [](const WindowEnv &, QWidget *parent) {
            return page(QStringLiteral("ScreenNotesSettings"), QStringLiteral("Settings"),
                        QStringLiteral("Synchronisation state, storage usage, appearance, date format, policy "
                                       "texts, sign-out and account deletion will be here."),
                        parent);
        };
    return f;
}

} // namespace tsy
