#pragma once

#include "app/ScreenHooks.h"

class QDialog;
class QWidget;

namespace tsy
{

struct WindowEnv;

// The per-note sheet router: presents the sheet for one request as a
// window-modal sheet over parentWindow and returns it; the sheet deletes
// itself when it closes, whatever closed it, and the router then writes
// "свернули sheet в CommonSheetView" so the host can raise the next request.
// - listLinks: the links sheet over the request's links (read-only);
// - listFiles: the files sheet over the request's files, each "not downloaded";
// - selectParentNote*: the "Move To ..." sheet (env.hooks), 400 x 600;
// - imagesViewer: the images sheet at the request's index, 1000 x 800.
// Null when the request's sheet cannot be built here (no "Move To ..." sheet
// registered).
QDialog *presentNoteSheet(const ActiveSheetOnItem &request, const WindowEnv &env, QWidget *parentWindow);

} // namespace tsy
