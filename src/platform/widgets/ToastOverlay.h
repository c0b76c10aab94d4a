#pragma once

#include <QFrame>
#include <QIcon>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QTimer;

namespace tsy
{

// How a toast is drawn: a banner across the top of its host, a small
// heads-up box, or a centred alert box.
enum class ToastDisplayMode { banner, hud, alert };

struct ToastContent {
    QIcon icon;
    QString title;
    QString subtitle;
};

struct ToastOptions {
    int durationMs = 2000; // 0 keeps the toast until it is tapped or its flag is cleared
    bool tapToDismiss = true;
    int offsetY = 0;
    ToastDisplayMode mode = ToastDisplayMode::banner;
};

// One visible toast. A click anywhere on it is a tap.
class ToastBanner : public QFrame
{
    Q_OBJECT
  public:
    explicit ToastBanner(ToastDisplayMode mode, QWidget *parent);
    void setContent(const ToastContent &content);
    QString title() const;
    QString subtitle() const;
    bool hasIcon() const;
    ToastDisplayMode mode() const { return m_mode; }
    // Tells a screen reader of the toast on screen, which has new content:
    // it is shown anew. Its accessible role is a notification, which a
    // reader speaks as it becomes showing, by its name and description (the
    // title and subtitle).
    void announce();

  Q_SIGNALS:
    void tapped();

  protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

  private:
    void applyLook();
    ToastDisplayMode m_mode;
    QIcon m_iconSource;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_subtitle;
    QString m_titleText;    // as given; the labels may hold it as rich text
    QString m_subtitleText;
};

// Toasts over one host widget, each bound to a Boolean flag of a model object
// (the "presented" flag), named by its getter, its setter and the signal that
// tells it changed, so that a flag that is not the model's does not compile:
// - the toast shows while the flag is true;
// - when the flag turns true, its hiding is scheduled after the duration
//   unless one is already scheduled (a second raise never extends a toast);
//   at that time the overlay sets the flag back to false;
// - a tap runs the on-tap action first; with tap-to-dismiss the toast then
//   hides at once (the flag is cleared), otherwise it stays for its time.
// Several toasts may show together; they stack from the top of the host.
class ToastOverlay : public QObject
{
    Q_OBJECT
  public:
    using ContentBuilder = std::function<ToastContent()>;
    using Action = std::function<void()>;

    explicit ToastOverlay(QWidget *host);
    ~ToastOverlay() override;

    // onCompletion runs each time the toast goes away (time out or tap).
    template <class Model, class Changed>
    void bindToast(Model *model, bool (Model::*read)() const, void (Model::*write)(bool), Changed changed,
                   ToastOptions options, ContentBuilder content, Action onTap = {}, Action onCompletion = {})
    {
        Binding *binding = bindFlag(
            model, flagKey(read), [model, read] { return (model->*read)(); },
            [model, write](bool value) { (model->*write)(value); }, options, std::move(content), std::move(onTap),
            std::move(onCompletion));
        connect(model, changed, this, [this, binding] { onFlagChanged(binding); });
        onFlagChanged(binding);
    }

    // Shows a toast named `id` with this content for its time. Raised again
    // while it shows, the toast takes the new content and onTap but keeps the
    // time at which it hides (a second raise never extends it).
    // onTap runs on a tap, as for a bound toast.
    void raise(const QString &id, ToastOptions options, const ToastContent &content, Action onTap = {});

    // The toast bound to the flag of that getter, while it is on screen.
    template <class Model> ToastBanner *banner(Model *model, bool (Model::*read)() const) const
    {
        return bannerOf(model, flagKey(read));
    }
    // The raised toast of that name, while it is on screen.
    ToastBanner *banner(const QString &id) const;
    QList<ToastBanner *> visibleBanners() const;
    QWidget *host() const { return m_host; }
    // A widget of the host the toasts must not cover (the field the keys go
    // back to after a failure, whose typed text must stay in sight): a toast
    // that would overlap it is placed below it, or above it when there is no
    // room below. Null: none.
    void keepClear(QWidget *widget);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    struct Binding;
    // A flag is told from the other flags of its model by its getter.
    template <class Read> static QByteArray flagKey(Read read)
    {
        return QByteArray(reinterpret_cast<const char *>(&read), sizeof read);
    }
    Binding *bindFlag(QObject *model, const QByteArray &key, std::function<bool()> read,
                      std::function<void(bool)> write, ToastOptions options, ContentBuilder content, Action onTap,
                      Action onCompletion);
    ToastBanner *bannerOf(QObject *model, const QByteArray &key) const;
    Binding *find(QObject *model, const QByteArray &key) const;
    void onFlagChanged(Binding *binding);
    void show(Binding *binding);
    void hide(Binding *binding);
    void onTapped(Binding *binding);
    void setFlag(Binding *binding, bool value);
    void relayout();
    // Where a toast meant for `place` goes so as not to cover the widget
    // kept clear; nothing when it covers nothing.
    std::optional<QRect> clearOf(const QRect &place) const;

    QPointer<QWidget> m_host;
    QPointer<QWidget> m_keepClear;
    std::vector<std::unique_ptr<Binding>> m_bindings;
};

} // namespace tsy
