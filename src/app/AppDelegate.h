#pragma once

namespace tsy
{

// Names the application (organisation "Tessary", domain "app.tessary",
// name "tessary", the build's version, desktop file "tessary"): they decide
// where data and settings live. Call before anything reads a path.
void configureApplicationIdentity();

// Launch and termination of the process.
class AppDelegate
{
  public:
    // "START: applicationDidFinishLaunching"; makes the data folders private
    // and finishes a sign-out wipe that was cut short; configures the analytics and
    // crash-reporting clients and starts the sync engine; at termination
    // logs, cancels the network transfers and lets the work queues finish.
    static void applicationDidFinishLaunching();
};

} // namespace tsy
