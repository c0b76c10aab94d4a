#include "AnalyticsEvents.h"

#include "platform/Analytics.h"

namespace tsy
{

void logClickSaveLocationNote(bool onStorage, bool hasParent)
{
    Analytics::shared().logEvent(QStringLiteral("click_save_location_note"),
                                 {{QStringLiteral("onStorage"), onStorage}, {QStringLiteral("hasParent"), hasParent}});
}

// The method is a fixed text: the event schema the analytics reports were
// built on has always carried it.
void logSignUp()
{
    Analytics::shared().logEvent(QStringLiteral("sign_up"), {{QStringLiteral("method"), QStringLiteral("Apple")}});
}

void logLogin()
{
    Analytics::shared().logEvent(QStringLiteral("login"), {{QStringLiteral("method"), QStringLiteral("Apple")}});
}

} // namespace tsy
