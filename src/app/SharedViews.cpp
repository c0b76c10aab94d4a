/*
 * Shared widgets drawn with Qt: a rounded section button, two transparent text editors built by
 * makeEditor that report their exact text, a favicon view whose request URL starts from a cached
 * base read from the settings, a key cap for shortcut hints and a section header. Colours come
 * from the theme helpers. PlaceholderTextEdit resolves its colours itself and redoes it on each
 * scheme change.
 */
#include "SharedViews.h"

#include "RegistrableDomain.h"
#include "Theme.h"
#include "platform/widgets/AsyncImageView.h"
#include "store/StorageUser.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace tsy
{

namespace
{

// Both editor wrappers build their ExactTextEdit here, so they share font handling, margins and
// spacing; the background is cleared on the viewport, on the widget and in the style sheet, so
// none of them paints over the parent.
ExactTextEdit *makeEditor(const QFont &font, QWidget *parent)
{
    auto *editor = new ExactTextEdit(parent);
    editor->setFont(font);
    editor->setFrameShape(QFrame::NoFrame);
    editor->viewport()->setAutoFillBackground(false);
    editor->setAutoFillBackground(false);
    editor->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    // The inner margin of a line edit, so the text keeps clear of the focus ring.
    editor->document()->setDocumentMargin(4);
    editor->setLineSpacing(2);
    return editor;
}

} // namespace

// ---- SectionButton ----

SectionButton::SectionButton(QWidget *parent) : QAbstractButton(parent), m_layout(new QVBoxLayout(this))
{
    // No margins: the rounded background covers the whole rect, and the content sets its own
    // padding.
    m_layout->setContentsMargins(0, 0, 0, 0);
    setCursor(Qt::PointingHandCursor);
}

// Delegates to the parent-only constructor for the layout and cursor; setText keeps the text as
// the button's text(), while the label draws it.
SectionButton::SectionButton(const QString &text, QWidget *parent) : SectionButton(parent)
{
    setText(text);
    auto *label = new QLabel(text, this);
    label->setAlignment(Qt::AlignCenter);
    // Mouse events go to the button, so a press anywhere on the label presses the button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setContentsMargins(16, 12, 16, 12);
    m_layout->addWidget(label);
}

QSize SectionButton::sizeHint() const
{
    // A layout with nothing in it still gives 40 x 24; a text label with its 16 and 12 px margins
    // is normally larger already.
    return m_layout->sizeHint().expandedTo(QSize(40, 24));
}

void SectionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = bgColorPlaceholder();
    background.setAlphaF(backgroundOpacity());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(path, background);
    if (hasFocus()) {
        // Keyboard users see which row Space would press.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        // Inset by half the 1.5 px pen width, so the whole stroke lies inside the widget and is
        // not clipped at its edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
}

// ---- TextEditorWithPlaceholder ----

TextEditorWithPlaceholder::TextEditorWithPlaceholder(const QString &placeholder, const QFont &textEditorFont,
                                                     const QString &textColorName, QWidget *parent)
    : QWidget(parent), m_editor(makeEditor(textEditorFont, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The caption exists only when made here; everything else must allow m_caption to stay null.
    if (!placeholder.isEmpty()) {
        m_caption = new QLabel(placeholder, this);
        QFont captionFont = fontSize13Placeholder();
        captionFont.setBold(true);
        m_caption->setFont(captionFont);
        m_caption->setContentsMargins(0, 0, 0, 4);
        followNamedColor(m_caption, QPalette::WindowText, QStringLiteral("txtColorLight"));
        layout->addWidget(m_caption);
    }
    followNamedColor(m_editor, QPalette::Text, textColorName);
    layout->addWidget(m_editor, 1);
    // Re-emits exactTextChanged as textChanged, the NOTIFY signal of the text property.
    connect(m_editor, &ExactTextEdit::exactTextChanged, this, &TextEditorWithPlaceholder::textChanged);
}

QString TextEditorWithPlaceholder::text() const
{
    // Reads and writes go through exactText rather than the document's plain text.
    return m_editor->exactText();
}

void TextEditorWithPlaceholder::setText(const QString &text)
{
    m_editor->setExactText(text);
}

// ---- PlaceholderTextEdit ----

PlaceholderTextEdit::PlaceholderTextEdit(const QString &placeholder,
                                                                 const QFont &textEditorFont,
                                                                 const QString &textColorName, bool isBold,
                                                                 QWidget *parent)
    : QWidget(parent), m_textColorName(textColorName)
{
    // The bold setting goes on a copy, so the caller's font is untouched; makeEditor then gets the
    // final font.
    QFont font = textEditorFont;
    font.setBold(isBold);
    m_editor = makeEditor(font, this);
    m_editor->setPlaceholderText(placeholder);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    // namedColor and txtColorMain are resolved to fixed values when applyColors runs, so it is
    // called now and again on each scheme change.
    applyColors();
    connect(&themeNotifier(), &ThemeNotifier::schemeChanged, this, &PlaceholderTextEdit::applyColors);
    connect(m_editor, &ExactTextEdit::exactTextChanged, this, &PlaceholderTextEdit::textChanged);
}

QString PlaceholderTextEdit::text() const
{
    return m_editor->exactText();
}

void PlaceholderTextEdit::setText(const QString &text)
{
    m_editor->setExactText(text);
}

bool PlaceholderTextEdit::isPlaceholderShown() const
{
    // True only when the text is empty and a placeholder exists; with an empty placeholder nothing
    // is drawn, so it reports false.
    return m_editor->document()->isEmpty() && !m_editor->placeholderText().isEmpty();
}

void PlaceholderTextEdit::applyColors()
{
    // Starts from the editor's current palette, so only Text and PlaceholderText change; an opaque
    // black txtColorMain gives a black placeholder at alpha 0.5.
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Text, namedColor(m_textColorName));
    QColor placeholder = txtColorMain();
    placeholder.setAlphaF(0.5);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    m_editor->setPalette(palette);
}

// ---- FaviconView ----

namespace
{

// The favicon service's address without a trailing "/": read from the
// settings file once, and again only after the setting is written (a list
// asks for every link it shows, and each read of the file costs a parse).
QString faviconServiceBase()
{
    static QMutex mutex;
    static std::optional<QString> cached;
    // Connected once, by the first call, through static initialisation; the lambda drops the cache
    // when the favicon setting is written, so the next call reads it again.
    static const QMetaObject::Connection forget =
        QObject::connect(&SettingsNotifier::shared(), &SettingsNotifier::changed, [](const QString &key) {
            if (key == keyFaviconServiceUrl) {
                // The same mutex guards the reset and the read, so a reader never sees the
                // optional while it is being cleared.
                QMutexLocker lock(&mutex);
                cached.reset();
            }
        });
    Q_UNUSED(forget);
    QMutexLocker lock(&mutex);
    if (!cached) {
        QString base = readDefaultString(keyFaviconServiceUrl, QStringLiteral("https://www.google.com"));
        // Every trailing slash goes: a base ending in "//" loses both, so the appended "/s2/..."
        // path gets exactly one slash.
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        cached = base;
    }
    return *cached;
}

} // namespace

QUrl FaviconView::faviconUrl(const QString &linkUrl)
{
    const QString base = faviconServiceBase();
    // Only the registrable domain is sent, percent-encoded, so the link's path and query never
    // reach the service and a character such as '&' cannot split the query string.
    const QByteArray domain = QUrl::toPercentEncoding(registrableDomain(linkUrl));
    // StrictMode makes a malformed base yield an invalid QUrl instead of a repaired one.
    return QUrl(base + QStringLiteral("/s2/favicons?sz=64&domain=") + QString::fromLatin1(domain), QUrl::StrictMode);
}

FaviconView::FaviconView(const QString &linkUrl, const QColor &iconColor, QWidget *parent)
    : QWidget(parent), m_image(new AsyncImageView(this))
{
    // The image view is placed by hand with no layout, so it gets the same 16 x 16 geometry.
    setFixedSize(16, 16);
    m_image->setGeometry(0, 0, 16, 16);
    m_image->setPlaceholder(symbolIcon(QStringLiteral("link"), iconColor));
    m_image->setUrl(faviconUrl(linkUrl));
}

QUrl FaviconView::requestUrl() const
{
    // The URL the image view holds is faviconUrl as computed at construction; it does not follow a
    // later change of the setting.
    return m_image->url();
}

// ---- TextLikeKeyboardKey ----

TextLikeKeyboardKey::TextLikeKeyboardKey(const QString &key, QWidget *parent) : QWidget(parent), m_key(key)
{
    // A square cap holds one symbol or letter. Linux names its keys in words
    // ("Ctrl", "Backspace"): such a cap widens to show the whole name rather
    // than cutting it to a few letters nobody can read.
    QFont capFont = QWidget::font();
    capFont.setPixelSize(12);
    // One letter measures well under 12 px, and with the 8 px padding it stays at 20; a word
    // measuring 60 px gives a 68 x 20 cap.
    setFixedSize(std::max(20, QFontMetrics(capFont).horizontalAdvance(key) + 8), 20);
    setToolTip(key);
}

void TextLikeKeyboardKey::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A fill colour already at alpha 0.5, drawn at painter opacity 0.5, shows at about a quarter
    // strength.
    painter.setOpacity(0.5);
    QPainterPath cap;
    cap.addRoundedRect(QRectF(rect()), 4, 4);
    QColor gray(0x8E, 0x8E, 0x93);
    gray.setAlphaF(0.5);
    painter.fillPath(cap, gray);
    QFont font = QWidget::font();
    // The same 12 px font as measured in the constructor, so the text fits the width worked out
    // there.
    font.setPixelSize(12);
    painter.setFont(font);
    // The cap is faint; its letters are not (at least 4.5:1 on the cap).
    painter.setOpacity(1.0);
    painter.setPen(palette().color(QPalette::WindowText));
    // The clip keeps glyphs of a long name inside the rounded corners.
    painter.setClipPath(cap);
    painter.drawText(rect(), Qt::AlignCenter, m_key);
}

// ---- HeaderTitle ----

HeaderTitle::HeaderTitle(const QString &title, QWidget *parent) : QLabel(title.toUpper(), parent)
{
    // Copies the label's font so only the pixel size changes; the title is upper-cased before
    // QLabel gets it, so text() returns the upper-case form.
    QFont font = QLabel::font();
    font.setPixelSize(11);
    setFont(font);
    setContentsMargins(0, 16, 0, 8);
    followNamedColor(this, QPalette::WindowText, QStringLiteral("txtColorLight"));
}

} // namespace tsy
