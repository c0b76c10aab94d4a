#include "FocusRing.h"

#include "Theme.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFocusFrame>

namespace tsy
{

namespace
{
bool takesText(const QWidget *widget)
{
    return widget->testAttribute(Qt::WA_InputMethodEnabled);
}
} // namespace

FocusRing::FocusRing(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
    // A scheme switch polishes styled widgets again, which hides the frame of
    // a focused one; once it is done, the ring goes back around it.
    connect(
        &themeNotifier(), &ThemeNotifier::schemeChanged, this,
        [this] {
            if (m_frame && m_frame->widget()) {
                QWidget *widget = m_frame->widget();
                m_frame->setWidget(nullptr);
                m_frame->setWidget(widget);
            }
        },
        Qt::QueuedConnection);
}

FocusRing::~FocusRing()
{
    delete m_frame.data();
}

QWidget *FocusRing::ringedWidget() const
{
    return m_frame && m_frame->isVisible() ? m_frame->widget() : nullptr;
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        switch (static_cast<QFocusEvent *>(event)->reason()) {
        case Qt::MouseFocusReason:
            m_keyboard = false;
            break;
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
            break; // focus given back: as it was
        default:
            m_keyboard = true;
            break;
        }
        ring(m_keyboard || takesText(widget) ? widget : nullptr);
    } else if (event->type() == QEvent::FocusOut && m_frame && watched == m_frame->widget()) {
        ring(nullptr);
    }
    return QObject::eventFilter(watched, event);
}

void FocusRing::ring(QWidget *widget)
{
    // A window's own focus (a window with no child to focus) gets no ring.
    if (widget && (widget->isWindow() || !widget->parentWidget()))
        widget = nullptr;
    if (!widget) {
        if (m_frame)
            m_frame->setWidget(nullptr);
        return;
    }
    // The frame moves itself to the widget's window (or the scroll area's
    // viewport it is in) and goes with it when that closes.
    if (!m_frame)
        m_frame = new QFocusFrame(widget);
    m_frame->setWidget(widget);
}

} // namespace tsy
