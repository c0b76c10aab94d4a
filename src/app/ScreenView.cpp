/*
 * Reports screen views to analytics: each ScreenFrame lays its content out edge to edge and, on
 * every non-spontaneous show, schedules a report through logScreenViewLater, which calls
 * logScreenView from a timer.
 */
#include "ScreenView.h"

#include "platform/Analytics.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace tsy
{

void logScreenView(const QString &screenName)
{
    Analytics::shared().logEvent(QStringLiteral("screen_view"), {{QStringLiteral("screen_name"), screenName},
                                                                 {QStringLiteral("screen_class"), screenName}});
    qCDebug(lcMain, "Аналитика. Экран: %s", qUtf8Printable(screenName));
}

void logScreenViewLater(const QString &screenName)
{
    // The application object is the timer's context and the name is captured by value, so the
    // report still runs after the frame is gone.
    QTimer::singleShot(500, Qt::PreciseTimer, QCoreApplication::instance(),
                       [screenName] { logScreenView(screenName); });
}

ScreenFrame::ScreenFrame(const QString &screenName, QWidget *content, QWidget *parent)
    : QWidget(parent), m_screenName(screenName), m_content(content)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content, 1);
}

void ScreenFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from being minimised is not a new showing.
    if (!event->spontaneous())
        logScreenViewLater(m_screenName);
}

} // namespace tsy
