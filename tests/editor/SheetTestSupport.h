#pragma once

// Opening the note edit sheet over a real window and driving it by keys.

#include "EditorTestSupport.h"
#include "app/Appearance.h"
#include "app/GlobalViewModels.h"
#include "app/WindowEnv.h"
#include "editor/NoteEditSheet.h"
#include "platform/Analytics.h"
#include "store/PersistenceController.h"
#include "store/StorageUser.h"
#include "viewer/ViewerScreens.h"

#include <QApplication>
#include <QClipboard>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QTextEdit>
#include <memory>

namespace tsy::editortest
{

// Activates the window and waits until it is the application's active
// window: shortcuts such as Ctrl+S go by that, and under a window manager the
// host window's own activation can come after the sheet's.
inline bool waitUntilActive(QWidget *window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window) &&
           QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

// A window with the objects a note window gives its screens.
struct SheetHost {
    QMainWindow window;
    ViewModelGlobal vmGlobal;
    ScreenHooks hooks;
    ScreenFactories screens;
    WindowEnv env;

    SheetHost()
    {
        registerViewerScreens(hooks, screens);
        window.resize(500, 800);
        env.window = &window;
        env.vmGlobal = &vmGlobal;
        env.hooks = &hooks;
        env.store = &PersistenceController::shared();
        env.analytics = &Analytics::shared();
        env.settings = &SettingsNotifier::shared();
        window.show();
    }

    // Opens the sheet as the hook does and waits until it has the keyboard.
    NoteEditSheet *open(const NoteEditValues &values = newNote())
    {
        auto *sheet = static_cast<NoteEditSheet *>(openNoteEditSheet(values, env, &window));
        if (!waitUntilActive(sheet))
            qWarning("the sheet did not become active");
        return sheet;
    }

    static NoteEditValues newNote()
    {
        NoteEditValues values;
        values.isOnWorkroomFirstLevel = 1;
        return values;
    }
};

// The window-modal message box of that name over the sheet, once shown.
inline QMessageBox *messageBox(QWidget *sheet, const QString &objectName)
{
    QMessageBox *box = nullptr;
    (void)QTest::qWaitFor([&] {
        box = sheet->findChild<QMessageBox *>(objectName);
        return box && box->isVisible();
    });
    return box && box->isVisible() ? box : nullptr;
}

inline void typeInto(QTextEdit *editor, const QString &text)
{
    editor->setFocus();
    QTest::keyClicks(editor, text);
}

inline void pasteInto(QTextEdit *editor, const QString &text)
{
    QApplication::clipboard()->setText(text);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
}

// Writes what `open` shows, in the light and the dark scheme, as PNG files
// when TSY_SCREENSHOT_DIR names a folder; returns the two pictures.
inline QList<QImage> screenshotsInBothSchemes(const std::function<QWidget *(SheetHost &)> &open, const QString &name)
{
    Appearance appearance;
    QList<QImage> images;
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        appearance.setSystemScheme(scheme);
        SheetHost host;
        QWidget *shown = open(host);
        QTest::qWait(150);
        const QImage image = shown->grab().toImage();
        images << image;
        const QString folder = qEnvironmentVariable("TSY_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            image.save(folder + QLatin1Char('/') + name +
                       (scheme == ColorScheme::dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
    }
    appearance.setSystemScheme(ColorScheme::light);
    return images;
}

// Writes `shown` as the user sees it now, light and dark, and the whole
// screen under it, as PNG files when TSY_SCREENSHOT_DIR names a folder.
inline void shootInBothSchemes(QWidget *shown, const QString &name)
{
    const QString folder = qEnvironmentVariable("TSY_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    Appearance appearance;
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        appearance.setSystemScheme(scheme);
        QTest::qWait(150);
        const QString file = folder + QLatin1Char('/') + name +
                             (scheme == ColorScheme::dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
        shown->grab().save(file + QStringLiteral(".png"));
        if (QScreen *screen = shown->screen())
            screen->grabWindow(0).save(file + QStringLiteral("-screen.png"));
    }
    appearance.setSystemScheme(ColorScheme::light);
}

} // namespace tsy::editortest
