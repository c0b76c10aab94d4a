#pragma once

#include "LogCapture.h"
#include "TestApplication.h"
#include "TestResources.h"
#include "UserInput.h"
#include "app/WindowOpener.h"

#include <QMap>
#include <QStringList>
#include <QWidget>

namespace tsy::test
{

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
