#pragma once

#include <QString>
#include <optional>

namespace tsy
{

class PersistenceController;
class ViewModelGw;

// The start-up routine, run each time the content of a storage window comes
// on screen: writes "deviceModel"; on the first launch (no "installId" yet)
// creates the install id, hands it to the crash reporter, creates the four
// work folders and sends the install notification; connects the gateway when
// a token is stored and it is still in its initial connecting state; asks
// the Google sign-in client to restore the previous sign-in and logs the outcome.
void onContentViewAppear(ViewModelGw &vmGw);

// The device model: the host name, or ": " and the system's version when
// the host has no name.
QString currentDeviceModel();

enum class ScenePhase { active, inactive, background };

// Logs the phase; on becoming active replays the retry queue of server
// notifications, oldest first, on "app.tessary.analytics".
void onSceneChange(ScenePhase phase, PersistenceController &store);

// Queues one run of the sender of every event in the retry queue, in the
// order of each event's oldest row, with that row's data. An event whose send
// is queued or running (the first launch's install notification included) is
// not queued again.
void replayRetryQueue(PersistenceController &store);

// The data of "analytics_install_authorized": an optional "+" or "-" and
// digits only, within 64 bits; anything else (empty, a sign alone, any other
// character, overflow) is absent.
std::optional<qint64> parseOptionalDecimal(const QString &text);

} // namespace tsy
