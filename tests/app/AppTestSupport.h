#pragma once

#include "TestResources.h"
#include "app/WindowOpener.h"

#include <QMap>
#include <QStringList>
#include <QWidget>

namespace tsy::test
{

// Names the test application so that its data and settings land in the
// isolated folders.
void nameTestApplication(const char *name);

// Every message written through Qt's logging while it lives.
class LogCapture
{
  public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString &text) const;
};

// A left click in the middle of a widget.
void tap(QWidget *widget);

// Records what the toasts ask a window opener to do.
class RecordingOpener : public WindowOpener
{
  public:
    void openMainWindow(const NoteViewer &value) override { opened << value.postId; }
    void openBinWindow() override { opened << QStringLiteral("bin"); }
    void openSettingsWindow() override { opened << QStringLiteral("settings"); }
    QStringList opened;
};

} // namespace tsy::test
