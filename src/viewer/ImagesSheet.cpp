/*
 * Shows one image of a note in a modal sheet, with copy, close, arrow and counter controls
 * floating over it. ImagesSheetModel holds the position, the rows and the toast flags; the
 * buttons, the shortcuts and a click on the picture only call into the model. Every change the
 * model signals comes back through refresh, which updates texts, accessible names, focus and
 * visibility and then runs placeControls. An accessibility factory, installed once, gives the
 * picture and the counter their reader roles by object name.
 */
#include "ImagesSheet.h"

#include "LocalImageView.h"
#include "MaterialButton.h"
#include "app/ReaderRenames.h"
#include "app/ScreenView.h"
#include "app/SheetToasts.h"
#include "app/Shortcuts.h"
#include "app/ShownName.h"
#include "app/Theme.h"
#include "platform/widgets/ToastOverlay.h"
#include "store/WorkFolders.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QShortcut>
#include <QToolButton>

namespace tsy
{

namespace
{
// These object names are the keys sheetPartAccessible matches; changing either widget's objectName
// drops its custom role.
const auto pictureName = QLatin1String("sheetPicture");
const auto counterName = QLatin1String("imageCounter");

// The picture reads as a graphic and the counter as text (it is a button
// only for its look): each named by its own accessible name.
QAccessibleInterface *sheetPartAccessible(const QString &className, QObject *object)
{
    // Qt calls factories with each class name up an object's hierarchy; answering only for the
    // object's own class name means this replies at the first lookup, and nullptr leaves every
    // other object to the default interfaces.
    if (!object->isWidgetType() || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    if (object->objectName() == pictureName)
        return new AccessibleWithRenames(static_cast<QWidget *>(object), QAccessible::Graphic);
    if (object->objectName() == counterName)
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::StaticText);
    return nullptr;
}

// Makes a flat 32×32 arrow button with a 24-pixel icon; the given name is what a screen reader
// speaks.
QToolButton *arrow(const QString &symbol, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(symbolIcon(symbol, QStringLiteral("icColorMain")));
    button->setIconSize({24, 24});
    button->setFixedSize(32, 32);
    button->setAutoRaise(true);
    button->setAccessibleName(name);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Gives a widget a new accessible name or description (`text` is
// QAccessible::Name or Description) and tells a screen reader, which this
// Qt's own setters do not.
void setAccessibleText(QWidget *widget, QAccessible::Text text, const QString &value)
{
    const bool name = text == QAccessible::Name;
    // Returns early on an unchanged value, so no NameChanged or DescriptionChanged event is sent
    // for it.
    if ((name ? widget->accessibleName() : widget->accessibleDescription()) == value)
        return;
    if (name)
        widget->setAccessibleName(value);
    else
        widget->setAccessibleDescription(value);
    QAccessibleEvent event(widget, name ? QAccessible::NameChanged : QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

// Every copy toast uses the checkmark icon; the subtitle stays empty unless one is given.
ToastContent copiedToast(const QString &title, const QString &subtitle = {})
{
    return {symbolIcon(QStringLiteral("checkmark"), QStringLiteral("icColorMain")), title, subtitle};
}
} // namespace

ImagesSheet::ImagesSheet(int index, const QList<Files> &images, QWidget *parent)
    : QDialog(parent), m_model(new ImagesSheetModel(images, index, this)),
      m_image(new LocalImageView(LocalImageView::Mode::fitWithoutEnlarging, this)),
      m_copy(new MaterialButton(QString(), this)), m_close(new MaterialButton(QStringLiteral("Close"), this)),
      m_previous(arrow(QStringLiteral("chevron.left"), QStringLiteral("Previous image"), this)),
      m_next(arrow(QStringLiteral("chevron.right"), QStringLiteral("Next image"), this)),
      m_counter(new MaterialButton(QString(), this))
{
    // A static initialiser runs once per process, so the factory is installed when the first sheet
    // is built and never again, however many sheets open.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(sheetPartAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setWindowTitle(QStringLiteral("Images"));
    // WindowModal blocks input to the parent window while the sheet is open.
    setWindowModality(Qt::WindowModal);
    setMinimumSize(600, 600);
    setMaximumSize(1000, 800);
    resize(1000, 800);
    setAutoFillBackground(true);
    followNamedColor(this, QPalette::Window, QStringLiteral("bgColorSheetMain"));
    // Reports the screen view; draws nothing of its own.
    (new ScreenFrame(QStringLiteral("SheetImagesViewer"), new QWidget, this))->resize(0, 0);

    // The picture takes the focus when the sheet opens: a screen reader reads
    // its name (the file's name and its place), again at every step.
    m_image->setObjectName(pictureName);
    m_image->setFocusPolicy(Qt::StrongFocus);
    m_copy->setToolTip(shortcutText(shortcutKeys(Shortcut::copyImage)));
    m_copy->setAccessibleName(QStringLiteral("Copy Image"));
    m_close->setToolTip(QStringLiteral("ESC"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    // The counter is only read (its text is its name): it takes neither
    // focus nor clicks.
    m_counter->setObjectName(counterName);
    m_counter->setFont(fontSize13());
    m_counter->setFocusPolicy(Qt::NoFocus);
    m_counter->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(m_copy, &QPushButton::clicked, m_model, &ImagesSheetModel::copyImageOrThumbToClipboard);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_previous, &QToolButton::clicked, m_model, &ImagesSheetModel::showPreviousImage);
    connect(m_next, &QToolButton::clicked, m_model, &ImagesSheetModel::showNextImage);
    // A click on the picture toggles the model's showButtons; refresh then hides or shows the
    // controls.
    connect(m_image, &LocalImageView::clicked, this, [this] { m_model->setShowButtons(!m_model->showButtons()); });

    // The keys work while the controls are hidden too.
    const auto bind = [this](Shortcut which, auto slot) {
        auto *shortcut = new QShortcut(shortcutKeys(which), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, m_model, slot);
    };
    bind(Shortcut::previousImage, &ImagesSheetModel::showPreviousImage);
    bind(Shortcut::nextImage, &ImagesSheetModel::showNextImage);
    bind(Shortcut::copyImage, &ImagesSheetModel::copyImageOrThumbToClipboard);

    m_toasts = new ToastOverlay(this);
    ToastOptions options{3000, false, 0, ToastDisplayMode::banner};
    m_toasts->bindToast(m_model, &ImagesSheetModel::showImageCopied, &ImagesSheetModel::setShowImageCopied,
                        &ImagesSheetModel::showImageCopiedChanged, options,
                        [] { return copiedToast(QStringLiteral("Image copied to clipboard")); });
    m_toasts->bindToast(m_model, &ImagesSheetModel::showThumbCopied, &ImagesSheetModel::setShowThumbCopied,
                        &ImagesSheetModel::showThumbCopiedChanged, options, [] {
                            return copiedToast(
                                QStringLiteral("Image thumb copied to clipboard"),
                                QStringLiteral("(check internet connection to download image in original size)"));
                        });

    // All three model signals lead to the same refresh, so any change of position, row state or
    // control visibility redraws everything from the model.
    connect(m_model, &ImagesSheetModel::imagePositionChanged, this, &ImagesSheet::refresh);
    connect(m_model, &ImagesSheetModel::rowsChanged, this, &ImagesSheet::refresh);
    connect(m_model, &ImagesSheetModel::showButtonsChanged, this, &ImagesSheet::refresh);
    // The first refresh sets the opening image, texts and visibility before the sheet is shown.
    refresh();
}

void ImagesSheet::refresh()
{
    const auto row = m_model->currentRow();
    // Without a current row the picture keeps its URL; only the texts and names below are updated.
    if (row)
        m_image->setUrl(m_model->shownImageUrl());
    // While the current image downloads, the copy button reads "Loading ..." with no icon and
    // shows busy; a press then reaches the model, which cancels the download.
    const bool loading = row && row->fileDownloadStatus == FileDownloadStatus::progress;
    m_copy->setText(loading ? QStringLiteral("Loading ...") : QStringLiteral("Copy Image"));
    m_copy->setIcon(loading ? QIcon() : symbolIcon(QStringLiteral("doc.on.doc"), QStringLiteral("txtColorMain")));
    m_copy->setBusy(loading);
    // The counter's name is set through setAccessibleText so a reader hears the new "n from m".
    setAccessibleText(m_counter, QAccessible::Name, m_model->counterText());
    m_counter->setText(m_model->counterText());
    // A new name is announced: by the picture when it has the focus, by the
    // arrow's description when a step was taken with it.
    const QString name =
        row ? QStringLiteral("Image %1, %2").arg(shownName(row->fileName), m_model->counterText()) : QString();
    // Compared before setAccessibleText changes the name, so tellReaderOfNewName is called only
    // when the name really changes.
    const bool renamed = m_image->accessibleName() != name;
    setAccessibleText(m_image, QAccessible::Name, name);
    if (renamed)
        tellReaderOfNewName(m_image); // (when it has the focus)
    // Both arrows carry the image's name as their description, so a step taken with an arrow is
    // announced while the arrow keeps the focus.
    setAccessibleText(m_previous, QAccessible::Description, name);
    setAccessibleText(m_next, QAccessible::Description, name);

    const bool show = m_model->showButtons();
    // An arrow at its end (or a control hidden with the others) hands the
    // focus to the picture rather than to whichever control comes next.
    for (QWidget *control : {static_cast<QWidget *>(m_copy), static_cast<QWidget *>(m_close),
                             static_cast<QWidget *>(m_previous), static_cast<QWidget *>(m_next)}) {
        // A control hides when all controls are hidden, or when it is an arrow at the first or
        // last image; the focus is moved before the setVisible calls below, because hiding a
        // focused widget would pass the focus on in tab order.
        const bool hides = !show || (control == m_previous && !m_model->canShowPrevious()) ||
                           (control == m_next && !m_model->canShowNext());
        if (hides && control->hasFocus())
            m_image->setFocus(Qt::OtherFocusReason);
    }
    m_copy->setVisible(show);
    m_close->setVisible(show);
    m_counter->setVisible(show);
    m_previous->setVisible(show && m_model->canShowPrevious());
    m_next->setVisible(show && m_model->canShowNext());
    placeControls();
}

void ImagesSheet::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeControls();
}

void ImagesSheet::placeControls()
{
    // The picture fills the sheet and is lowered under every control.
    m_image->setGeometry(rect());
    m_image->lower();
    const QSize closeSize = m_close->sizeHint();
    // Close sits 16 pixels from the top right corner, and Copy sits 16 pixels to its left, each at
    // its own size hint.
    m_close->setGeometry(width() - 16 - closeSize.width(), 16, closeSize.width(), closeSize.height());
    const QSize copySize = m_copy->sizeHint();
    m_copy->setGeometry(m_close->x() - 16 - copySize.width(), 16, copySize.width(), copySize.height());
    // Both arrows are centred vertically, 16 pixels in from each side.
    const int middle = height() / 2 - m_previous->height() / 2;
    m_previous->move(16, middle);
    m_next->move(width() - 16 - m_next->width(), middle);
    const QSize counterSize = m_counter->sizeHint();
    // The counter is centred in a 44-pixel band that ends 8 pixels above the bottom: at height 800
    // and a 20-pixel hint, y is 800 − 8 − 44 + 12 = 760.
    m_counter->setGeometry((width() - counterSize.width()) / 2, height() - 8 - 44 + (44 - counterSize.height()) / 2,
                           counterSize.width(), counterSize.height());
    // Raised after the picture is lowered, so every control stays clickable above it.
    m_counter->raise();
    m_copy->raise();
    m_close->raise();
    m_previous->raise();
    m_next->raise();
}

} // namespace tsy
