/*
 * Draws toasts as framed children of a host widget and keeps their bindings. Each binding is
 * either tied to a model's flag (model set) or raised by name (model null, raised true). Showing
 * always makes a new ToastBanner, fades it in and stacks it. Hiding stops the binding's timer,
 * deletes the banner, restacks the others and runs the completion action. relayout() places every
 * live banner from the binding order and runs again on each host resize, content change and
 * keepClear() call. ToastAccessible gives every banner the notification role through a factory
 * installed with the first banner.
 */
#include "ToastOverlay.h"

#include "ColourEmoji.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace tsy
{

namespace
{
constexpr int iconSize = 20;
constexpr int margin = 10;
constexpr int spacing = 6;
// The widest a banner gets; relayout() also keeps it at least 120 px and within the host less its
// margins.
constexpr int maxBannerWidth = 440;

// A toast is a notification: the AT-SPI bridge passes no alert event on,
// and a reader (Orca) speaks an object as it becomes showing only when it is
// a notification (or a tool tip). Its words are its name (the title) and its
// description (the subtitle); its labels are not listed as its children, or
// a reader would speak the subtitle once more from its label.
class ToastAccessible : public QAccessibleWidget
{
  public:
    explicit ToastAccessible(QWidget *banner) : QAccessibleWidget(banner, QAccessible::Notification) {}
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
};

// Null for any other class, so Qt builds its usual interface for those.
QAccessibleInterface *toastAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String(ToastBanner::staticMetaObject.className()) && object->isWidgetType())
        return new ToastAccessible(static_cast<QWidget *>(object));
    return nullptr;
}
} // namespace

ToastBanner::ToastBanner(ToastDisplayMode mode, QWidget *parent)
    : QFrame(parent), m_mode(mode), m_icon(new QLabel(this)), m_title(new QLabel(this)), m_subtitle(new QLabel(this))
{
    // A function-local static runs its lambda once per process, so the factory is installed with
    // the first banner only.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(toastAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("toastBanner"));
    setCursor(Qt::PointingHandCursor);
    m_icon->setFixedSize(iconSize, iconSize);
    m_title->setWordWrap(true);
    m_subtitle->setWordWrap(true);
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle->setTextFormat(Qt::PlainText);
    // Clicks on the labels fall through to the banner, so mouseReleaseEvent() sees a click
    // anywhere on it.
    for (QLabel *label : {m_icon, m_title, m_subtitle})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    applyLook();
}

void ToastBanner::announce()
{
    // Hidden and shown again in one turn: nothing flickers, and a reader
    // gets the toast becoming showing once more, with its new name.
    if (!isVisible())
        return;
    hide();
    show();
}

void ToastBanner::setContent(const ToastContent &content)
{
    m_iconSource = content.icon;
    m_icon->setVisible(!content.icon.isNull());
    // The pixmap is made at the screen's pixel ratio so the icon stays sharp; a null icon hides
    // its label.
    m_icon->setPixmap(content.icon.pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
    m_titleText = content.title;
    m_subtitleText = content.subtitle;
    setTextWithColourEmoji(m_title, content.title);
    setTextWithColourEmoji(m_subtitle, content.subtitle);
    m_subtitle->setVisible(!content.subtitle.isEmpty());
    // Named before it shows: a reader speaks it as it appears.
    setAccessibleName(title());
    setAccessibleDescription(subtitle());
}

QString ToastBanner::title() const
{
    return m_titleText;
}
QString ToastBanner::subtitle() const
{
    // An empty subtitle hides its label, so this is empty then. isVisibleTo answers before the
    // banner itself is shown.
    return m_subtitle->isVisibleTo(this) ? m_subtitleText : QString();
}
bool ToastBanner::hasIcon() const
{
    return m_icon->isVisibleTo(this) && !m_icon->pixmap().isNull();
}

void ToastBanner::mouseReleaseEvent(QMouseEvent *event)
{
    // Released inside the banner only: a press dragged off it and let go elsewhere is no tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    QFrame::mouseReleaseEvent(event);
}

void ToastBanner::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // Only the children's palettes change here, never the banner's own.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyLook();
}

void ToastBanner::applyLook()
{
    QColor secondary = palette().color(QPalette::WindowText);
    // The subtitle is the window text at 65% opacity, taken again on each palette change.
    secondary.setAlphaF(0.65);
    QPalette sub = m_subtitle->palette();
    sub.setColor(QPalette::WindowText, secondary);
    m_subtitle->setPalette(sub);
    // A symbol in a named colour is drawn again in the scheme now shown.
    if (!m_iconSource.isNull())
        m_icon->setPixmap(m_iconSource.pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
    update();
}

void ToastBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    QColor border = pal.color(QPalette::WindowText);
    border.setAlphaF(0.15);
    // Banners have a 12 px corner radius; hud and alert boxes have 10 px.
    const qreal radius = m_mode == ToastDisplayMode::banner ? 12 : 10;
    painter.setPen(QPen(border, 1));
    painter.setBrush(pal.color(QPalette::Base));
    // The half-pixel inset puts the 1 px border on whole pixels instead of blurring it across two.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// Owned by m_bindings; the lambdas hold raw pointers to it.
struct ToastOverlay::Binding {
    QPointer<QObject> model;
    std::function<bool()> read; // the flag, while the model lives
    std::function<void(bool)> write;
    QByteArray key; // the flag's getter, or the raised toast's name
    ToastOptions options;
    ContentBuilder content;
    Action onTap;
    Action onCompletion;
    QTimer *hideTimer = nullptr;
    QPointer<ToastBanner> banner;
    bool shown = false;
    bool raised = false; // by raise(), not bound to a flag
};

ToastOverlay::ToastOverlay(QWidget *host) : QObject(host), m_host(host)
{
    host->installEventFilter(this);
}

ToastOverlay::~ToastOverlay()
{
    // Banners are children of the host, not of this object, so they are deleted here. data() is
    // null when one is already gone.
    for (auto &binding : m_bindings)
        delete binding->banner.data();
}

ToastOverlay::Binding *ToastOverlay::bindFlag(QObject *model, const QByteArray &key, std::function<bool()> read,
                                              std::function<void(bool)> write, ToastOptions options,
                                              ContentBuilder content, Action onTap, Action onCompletion)
{
    auto binding = std::make_unique<Binding>();
    binding->model = model;
    binding->read = std::move(read);
    binding->write = std::move(write);
    binding->key = key;
    binding->options = options;
    binding->content = std::move(content);
    binding->onTap = std::move(onTap);
    binding->onCompletion = std::move(onCompletion);
    binding->hideTimer = new QTimer(this);
    binding->hideTimer->setSingleShot(true);
    binding->hideTimer->setTimerType(Qt::PreciseTimer);
    Binding *raw = binding.get();
    // Bindings are appended and never removed in this code, so raw stays valid while the overlay
    // lives.
    connect(binding->hideTimer, &QTimer::timeout, this, [this, raw] {
        // The flag is cleared first. The model's change signal may already hide the toast through
        // onFlagChanged(); hide() then finds it not shown and does nothing, so the completion
        // action runs once.
        setFlag(raw, false);
        hide(raw);
    });
    m_bindings.push_back(std::move(binding));
    return raw;
}

void ToastOverlay::raise(const QString &id, ToastOptions options, const ToastContent &content, Action onTap)
{
    const QByteArray name = id.toUtf8();
    // A null model looks only among raised bindings (see find()).
    Binding *binding = find(nullptr, name);
    if (!binding) {
        auto created = std::make_unique<Binding>();
        created->key = name;
        created->raised = true;
        created->hideTimer = new QTimer(this);
        created->hideTimer->setSingleShot(true);
        created->hideTimer->setTimerType(Qt::PreciseTimer);
        binding = created.get();
        // A raised toast has no flag, so its timeout only hides it.
        connect(binding->hideTimer, &QTimer::timeout, this, [this, binding] { hide(binding); });
        m_bindings.push_back(std::move(created));
    }
    // The content is copied into a builder so that show() can build it the same way as a bound
    // toast's.
    binding->content = [content] { return content; };
    binding->onTap = std::move(onTap);
    if (binding->shown) {
        // Raised again while showing: the new text and tap target, the old hide time.
        if (binding->banner) {
            binding->banner->setContent(content);
            relayout();
            binding->banner->announce();
        }
        return;
    }
    // Taken only on a fresh show: a raise while showing keeps the old mode, offset and duration.
    binding->options = options;
    show(binding);
    // A duration of 0 leaves the toast up until a tap dismisses it.
    if (options.durationMs > 0)
        binding->hideTimer->start(options.durationMs);
}

ToastBanner *ToastOverlay::banner(const QString &id) const
{
    return bannerOf(nullptr, id.toUtf8());
}

ToastOverlay::Binding *ToastOverlay::find(QObject *model, const QByteArray &key) const
{
    for (const auto &binding : m_bindings)
        if (binding->model == model && binding->raised == !model && binding->key == key)
            return binding.get();
    return nullptr;
}

ToastBanner *ToastOverlay::bannerOf(QObject *model, const QByteArray &key) const
{
    Binding *binding = find(model, key);
    return binding ? binding->banner.data() : nullptr;
}

QList<ToastBanner *> ToastOverlay::visibleBanners() const
{
    QList<ToastBanner *> result;
    for (const auto &binding : m_bindings)
        if (binding->banner)
            result.append(binding->banner);
    return result;
}

void ToastOverlay::onFlagChanged(Binding *binding)
{
    // A dead model's flag can't be read.
    if (!binding->model)
        return;
    const bool presented = binding->read();
    // A repeated signal with an unchanged flag does nothing.
    if (presented == binding->shown)
        return;
    if (presented) {
        show(binding);
        if (binding->options.durationMs > 0 && !binding->hideTimer->isActive())
            binding->hideTimer->start(binding->options.durationMs);
    } else {
        hide(binding);
    }
}

void ToastOverlay::show(Binding *binding)
{
    binding->shown = true;
    // Marked shown even without a host, so a later hide() still runs the completion action.
    if (!m_host)
        return;
    // A new banner on each show; hide() deletes the previous one.
    auto *banner = new ToastBanner(binding->options.mode, m_host);
    banner->setContent(binding->content ? binding->content() : ToastContent{});
    connect(banner, &ToastBanner::tapped, this, [this, binding] { onTapped(binding); });
    binding->banner = banner;
    relayout();
    banner->show(); // becoming showing, a notification is spoken: once
    banner->raise();

    // Fades in over 160 ms with an OutBack overshoot. The effect is removed when the fade ends, so
    // later painting goes straight to the banner.
    auto *effect = new QGraphicsOpacityEffect(banner);
    effect->setOpacity(0.0);
    banner->setGraphicsEffect(effect);
    auto *pop = new QPropertyAnimation(effect, "opacity", banner);
    pop->setDuration(160);
    pop->setStartValue(0.0);
    pop->setEndValue(1.0);
    pop->setEasingCurve(QEasingCurve::OutBack);
    connect(pop, &QPropertyAnimation::finished, banner, [banner] { banner->setGraphicsEffect(nullptr); });
    pop->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToastOverlay::hide(Binding *binding)
{
    // Repeated hides do nothing, so completion runs once per showing.
    if (!binding->shown)
        return;
    binding->shown = false;
    binding->hideTimer->stop();
    if (binding->banner) {
        binding->banner->hide();
        // Deferred, because hide() may run from the banner's own tapped signal through onTapped().
        binding->banner->deleteLater();
        binding->banner = nullptr;
    }
    relayout();
    if (binding->onCompletion)
        binding->onCompletion();
}

void ToastOverlay::onTapped(Binding *binding)
{
    // The action may close the window that owns this overlay; keep a guard.
    QPointer<ToastOverlay> self(this);
    if (binding->onTap)
        binding->onTap();
    if (!self)
        return;
    if (binding->options.tapToDismiss) {
        binding->hideTimer->stop();
        setFlag(binding, false);
        hide(binding);
    }
}

void ToastOverlay::setFlag(Binding *binding, bool value)
{
    // Raised toasts have a null model, so they have no flag to write.
    if (binding->model)
        binding->write(value);
}

void ToastOverlay::keepClear(QWidget *widget)
{
    m_keepClear = widget;
    relayout();
}

bool ToastOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        relayout();
    return QObject::eventFilter(watched, event);
}

std::optional<QRect> ToastOverlay::clearOf(const QRect &place) const
{
    // Nothing moves while the widget is hidden, gone or outside the host.
    if (!m_keepClear || !m_keepClear->isVisible() || !m_host->isAncestorOf(m_keepClear))
        return std::nullopt;
    const QRect kept(m_keepClear->mapTo(m_host.data(), QPoint(0, 0)), m_keepClear->size());
    if (!place.intersects(kept))
        return std::nullopt;
    QRect below = place;
    // For example, a kept widget at y 40 to 69 puts the toast's top at 70 + 6 = 76. That is used
    // when the toast's bottom stays inside the host's height.
    below.moveTop(kept.bottom() + 1 + spacing);
    if (below.bottom() < m_host->height())
        return below;
    QRect above = place;
    // With the kept widget's top at 40, the toast's bottom goes to 33.
    above.moveBottom(kept.top() - 1 - spacing);
    return above;
}

void ToastOverlay::relayout()
{
    if (!m_host)
        return;
    const int hostWidth = m_host->width();
    // A 300 px host gives min(440, max(120, 280)) = 280. A 100 px host gives 120, wider than the
    // host.
    const int width = std::min(maxBannerWidth, std::max(120, hostWidth - 2 * margin));
    int y = margin;
    int centreY = m_host->height() / 2;
    for (const auto &binding : m_bindings) {
        ToastBanner *banner = binding->banner;
        if (!banner)
            continue;
        // Hud and alert boxes are at most 280 px wide.
        const int w = binding->options.mode == ToastDisplayMode::banner ? width : std::min(width, 280);
        // The word-wrapped labels make the height depend on the width; the size hint is used when
        // the layout gives no such height.
        const int h = banner->heightForWidth(w) > 0 ? banner->heightForWidth(w) : banner->sizeHint().height();
        const int x = (hostWidth - w) / 2;
        // Banners stack down from the top margin; hud and alert boxes are centred on centreY.
        QRect place = binding->options.mode == ToastDisplayMode::banner
                          ? QRect(x, y + binding->options.offsetY, w, h)
                          : QRect(x, centreY - h / 2 + binding->options.offsetY, w, h);
        if (const std::optional<QRect> clear = clearOf(place))
            place = *clear;
        banner->setGeometry(place);
        if (binding->options.mode == ToastDisplayMode::banner)
            y = place.bottom() + 1 + spacing;
        else
            centreY = place.bottom() + 1 + spacing + h / 2;
        // Raised in binding order, so a later toast lies above earlier ones and above the host's
        // other children.
        banner->raise();
    }
}

} // namespace tsy
