// Draws the viewer's windows in light and dark into PNG files in the folder
// given as the first argument: a note window with children, links and
// pictures, and with a child opened in it (its "Back"); the files sheet while
// a download runs; the images sheet with a thumbnail and with the original;
// the question asked before something is removed. With TSY_SCREENSHOT_ROOT=1
// (under a window manager) each shot is also taken of the whole screen with
// ImageMagick's import, frames and all.
#include "../ViewerTestSupport.h"
#include "TestEnv.h"
#include "app/Appearance.h"
#include "app/NavigationStack.h"
#include "app/RemoveConfirmation.h"
#include "app/RootViews.h"
#include "app/Router.h"
#include "app/TsyApp.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "app/main/Screens.h"
#include "store/NoteFacts.h"
#include "store/PersistenceController.h"
#include "store/StorageUser.h"
#include "store/WorkFolders.h"
#include "viewer/FileRowButton.h"
#include "viewer/FilesSheet.h"
#include "viewer/ImagesContainer.h"
#include "viewer/ImagesSheet.h"
#include "viewer/LinksSheet.h"
#include "viewer/LocalImageView.h"
#include "viewer/MaterialButton.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QtTest>

using namespace tsy;
using namespace tsy::viewertest;
using testservice::Answer;

namespace
{

// A picture with a gradient and a caption, so a screenshot shows where it
// was cut or scaled.
QByteArray picture(int width, int height, QColor from, QColor to, const QString &caption)
{
    // The gradient runs corner to corner, from (0,0) to (width,height), so a crop on any side
    // shows as a change of colour at that edge.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    // The caption's height is a sixth of the picture's: 100 px for the 600-high beach picture,
    // about 133 px for the 800-high harbour.
    font.setPixelSize(height / 6);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, caption);
    // Painting ends before the image is encoded, so the image is not saved while a painter is
    // still active on it.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The service's thumbnail of a picture: 256 points wide.
QByteArray thumbnail(const QByteArray &bytes)
{
    // Scaling to width 256 keeps the aspect ratio: the 800×600 beach becomes 256×192 and the
    // 600×800 harbour 256×341.
    const QImage small = QImage::fromData(bytes).scaledToWidth(256, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "PNG");
    return out;
}

// One seeded picture: its id in the local store and on the service, its file name, and its PNG
// bytes.
struct Picture {
    QString fileId;
    QString name;
    QByteArray bytes;
};

// Each call draws all five pictures again. Both seed and shootImagesSheet call it, so the same ids
// and names appear in the store, on the service and in the sheet.
QList<Picture> pictures()
{
    return {{QStringLiteral("user_pic0001"), QStringLiteral("beach.png"),
             picture(800, 600, QColor(0x1e88e5), QColor(0xffca28), QStringLiteral("beach"))},
            {QStringLiteral("user_pic0002"), QStringLiteral("harbour.jpg"),
             picture(600, 800, QColor(0x00897b), QColor(0x3949ab), QStringLiteral("harbour"))},
            {QStringLiteral("user_pic0003"), QStringLiteral("route.png"),
             picture(900, 500, QColor(0x8e24aa), QColor(0xef5350), QStringLiteral("route"))},
            {QStringLiteral("user_pic0004"), QStringLiteral("dinner.png"),
             picture(700, 700, QColor(0x43a047), QColor(0xfdd835), QStringLiteral("dinner"))},
            {QStringLiteral("user_pic0005"), QStringLiteral("sunset.png"),
             picture(800, 500, QColor(0xf4511e), QColor(0x5e35b1), QStringLiteral("sunset"))}};
}

// The account's user id. The note, link and file ids below are built from it with a suffix, as in
// "user000001_trip000001".
const QString me = QStringLiteral("user000001");
const QString mainId = me + QStringLiteral("_trip000001");

// The creation and save times are given the same value, and every note made here is active.
Notes note(const QString &postId, const QString &parent, const QString &title, qint64 saved)
{
    Notes n;
    n.postId = postId;
    n.idParent = parent;
    n.title = title;
    n.tsSaved = saved;
    n.tsCreated = saved;
    n.idPostStatus = PostStatus::active;
    return n;
}

// Fills the local store with one trip note, three child notes, three links, five pictures and one
// PDF. Each picture's thumbnail is written to the thumbs folder under its file id, and its full
// bytes are put on the service. The store is saved once, at the end.
void seed(SignedInService &service)
{
    // The inserts go into the UI context and are saved together by saveContextUi at the end of
    // seed.
    StoreContext &context = PersistenceController::shared().viewContext();
    Notes trip = note(mainId, QString(), QStringLiteral("Trip to the coast"), 5000);
    trip.isOnWorkroomFirstLevel = 1;
    trip.comment = QStringLiteral("Four days by the sea in June. Train on Friday morning, back on Monday night.\n"
                                  "Book the rooms before the end of the month.");
    trip.privateComment = QStringLiteral("Budget: keep it under 600 for the two of us");
    context.insert(trip);
    Notes tickets = note(me + QStringLiteral("_child00001"), mainId, QStringLiteral("Train tickets"), 4000);
    tickets.comment = QStringLiteral("Seats 41 and 42, coach 7.");
    context.insert(tickets);
    Notes packing = note(me + QStringLiteral("_child00002"), mainId, QStringLiteral("Packing list"), 4500);
    packing.comment = QStringLiteral("Swimsuits, sun cream, the good camera, chargers.");
    context.insert(packing);
    Notes restaurants = note(me + QStringLiteral("_child00003"), mainId, QStringLiteral("Restaurants to try"), 3000);
    context.insert(restaurants);

    const QStringList urls = {QStringLiteral("https://www.example.org/coast/guide"),
                              QStringLiteral("https://trains.example.com/timetable"),
                              QStringLiteral("https://weather.example.net/coast")};
    // The third link has no title, so the shots show a link with a title and one without.
    const QStringList titles = {QStringLiteral("Coast guide"), QStringLiteral("Timetable"), QString()};
    for (int i = 0; i < urls.size(); ++i) {
        Links link;
        // i runs from 0 to 2, giving ids that end in _link00000, _link00001 and _link00002.
        link.linkId = me + QStringLiteral("_link0000%1").arg(i);
        link.linkUrl = urls[i];
        link.title = titles[i];
        link.postId = mainId;
        link.tsCreated = 100 + i;
        context.insert(link);
    }
    int order = 0;
    for (const Picture &p : pictures()) {
        Files file;
        file.fileId = p.fileId;
        file.fileName = p.name;
        file.fileSize = p.bytes.size();
        file.postId = mainId;
        file.storageId = QStringLiteral("s3");
        // tsCreated counts 200 to 204 in list order. The links use 100 to 102 and the PDF uses
        // 300.
        file.tsCreated = 200 + order++;
        // The record is marked as having its thumbnail; the next line writes that thumbnail to the
        // thumbs folder.
        file.tsThumbDownloaded = 1;
        context.insert(file);
        writeFile(documentsFile(folderThumbs, p.fileId), thumbnail(p.bytes));
        service.putServiceFile(p.fileId, p.name, p.bytes);
    }
    Files report;
    report.fileId = QStringLiteral("user_report001");
    report.fileName = QStringLiteral("booking confirmation.pdf");
    // Only the PDF's record is stored here. shootFilesSheet puts its 2,400,000 bytes on the
    // service later.
    report.fileSize = 2'400'000;
    report.postId = mainId;
    report.storageId = QStringLiteral("s3");
    report.tsCreated = 300;
    context.insert(report);
    PersistenceController::shared().saveContextUi();
}

// The 400 ms wait lets layout and painting settle before grab(), which draws the widget itself.
// The full-screen import also needs the window raised and active, plus a further 300 ms, before
// the whole screen is captured.
void shoot(QWidget *window, const QString &folder, const QString &name)
{
    QTest::qWait(400);
    window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so only the
    // exact value 1 turns the full-screen shots on.
    if (qEnvironmentVariableIntValue("TSY_SCREENSHOT_ROOT") == 1) {
        window->raise();
        window->activateWindow();
        QTest::qWait(300);
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                     folder + QLatin1Char('/') + name + QStringLiteral("-screen.png")});
    }
}

// The question asked before an attachment, link or picture is removed.
void shootRemoveConfirmation(const QString &folder, const QString &suffix)
{
    // A shown parent widget gives the confirmation a window to open over. The empty lambda means
    // that confirming would do nothing.
    QWidget parent;
    parent.resize(420, 300);
    parent.show();
    QMessageBox *box =
        openRemoveConfirmation(&parent, QStringLiteral("confirmRemove"), QStringLiteral("Confirm Remove"),
                               QStringLiteral("booking confirmation.pdf"), [] {});
    shoot(box, folder, QStringLiteral("remove-confirmation") + suffix);
    box->close();
}

void shootNoteWindow(TsyApp &app, const QString &folder, const QString &suffix)
{
    // mainWindowFor can come back null, and then no note-window shots are taken for this scheme.
    app.windows().openNoteWindow(mainId);
    QWidget *window = app.windows().mainWindowFor(NoteViewer{mainId});
    if (!window)
        return;
    window->resize(700, 900);
    (void)QTest::qWaitForWindowExposed(window);
    shoot(window, folder, QStringLiteral("note-window") + suffix);
    // Tab onto the first picture: its focus ring over the picture.
    for (int i = 0; i < 30 && !qobject_cast<ImageStripTile *>(QApplication::focusWidget()); ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
    // The Tab loop above stops at the first ImageStripTile or after 30 presses. If no tile takes
    // the focus, this shot shows wherever the focus ended.
    shoot(window, folder, QStringLiteral("note-window-picture-focus") + suffix);

    // A child opened in the window: "Back" leads its toolbar.
    if (auto *root = window->findChild<RootView *>()) {
        // The packing-list child is pushed into the same window. routerPop then returns to the
        // trip, so the later shots start from it.
        root->router()->pushNoteViewer(me + QStringLiteral("_child00002"));
        shoot(window, folder, QStringLiteral("note-window-pushed") + suffix);
        root->router()->routerPop();
    }
    // Ctrl+Backspace: the window's question before the note is deleted.
    QTest::keyClick(window, Qt::Key_Backspace, Qt::ControlModifier);
    shoot(window, folder, QStringLiteral("note-delete-question") + suffix);
    // Escape is sent to the modal question, if one opened, before the window is closed.
    if (QWidget *question = QApplication::activeModalWidget())
        QTest::keyClick(question, Qt::Key_Escape);
    window->close();
}

// The files sheet while the service streams the file slowly: the row shows
// how far the download has come.
void shootFilesSheet(SignedInService &service, const QString &folder, const QString &suffix)
{
    // The 8-byte text "booking " repeated 300,000 times gives 2,400,000 bytes, the size seed gave
    // the PDF record.
    const QByteArray bytes = QByteArray("booking ").repeated(300'000);
    service.putServiceFile(QStringLiteral("user_report001"), QStringLiteral("booking confirmation.pdf"), bytes);
    // The slow scripted body answers each GET of /api/files/file until clearScripts at the end of
    // this function. This keeps the download running while the shot is taken.
    service.service.script("GET", QStringLiteral("/api/files/file"),
                           Answer::bytes(200, bytes).slowBody(16000, std::chrono::milliseconds(20)));
    auto row = [](const QString &id, const QString &name, qint64 size) {
        FileUiTempDownloaded r;
        r.fileId = id;
        r.fileName = name;
        r.fileSize = size;
        r.postId = mainId;
        r.storageId = QStringLiteral("s3");
        return r;
    };
    FilesSheet sheet(
        {row(QStringLiteral("user_report001"), QStringLiteral("booking confirmation.pdf"), bytes.size()),
         row(QStringLiteral("user_pic0001"), QStringLiteral("beach.png"), 48'213),
         row(QStringLiteral("user_pic0003"), QStringLiteral("route.png"), 1'536'000)},
        false, {});
    sheet.show();
    (void)QTest::qWaitForWindowExposed(&sheet);
    tap(sheet.rowButton(QStringLiteral("user_report001")));
    // If no visible save dialog appears within 3 seconds, the function returns and no files-sheet
    // shot is taken for this scheme.
    if (!QTest::qWaitFor([&] { return sheet.saveDialog() && sheet.saveDialog()->isVisible(); }, 3000))
        return;
    // The target name carries the scheme's suffix. For "-light" it is out--light.pdf under the
    // isolated root, so the light and dark runs save to different files.
    sheet.saveDialog()->selectFile(test::isolatedRoot() + QStringLiteral("/out-") + suffix + QStringLiteral(".pdf"));
    QTest::keyClick(sheet.saveDialog()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
    (void)QTest::qWaitFor(
        [&] {
            // progress() is empty until a download runs. The wait ends above 30%, or after 20
            // seconds, and the shot is taken either way.
            const auto p = sheet.rowButton(QStringLiteral("user_report001"))->progress();
            return p && *p > 0.3;
        },
        20000);
    shoot(&sheet, folder, QStringLiteral("files-downloading") + suffix);
    // Clearing the scripts leaves no slow answer behind for the next scheme's run, which scripts
    // its own.
    service.service.clearScripts();
}

void shootLinksSheet(const QString &folder, const QString &suffix)
{
    QList<Links> links;
    const QStringList urls = {QStringLiteral("https://www.example.org/coast/guide"),
                              QStringLiteral("https://trains.example.com/timetable")};
    for (int i = 0; i < urls.size(); ++i) {
        Links link;
        link.linkId = me + QStringLiteral("_link0000%1").arg(i);
        link.linkUrl = urls[i];
        // Only the first link gets a title, so the sheet shows one titled row and one untitled
        // row.
        link.title = i == 0 ? QStringLiteral("Coast guide") : QString();
        link.postId = mainId;
        links << link;
    }
    LinksSheet sheet(links);
    sheet.show();
    (void)QTest::qWaitForWindowExposed(&sheet);
    shoot(&sheet, folder, QStringLiteral("links") + suffix);
}

void shootImagesSheet(const QString &folder, const QString &suffix)
{
    QList<Files> list;
    for (const Picture &p : pictures()) {
        Files file;
        file.fileId = p.fileId;
        file.fileName = p.name;
        file.postId = mainId;
        file.storageId = QStringLiteral("s3");
        list << file;
    }
    // Index 1 opens the sheet on the second picture, harbour.jpg, whose thumbnail seed wrote to
    // disk.
    ImagesSheet sheet(1, list);
    sheet.show();
    (void)QTest::qWaitForWindowExposed(&sheet);
    (void)QTest::qWaitFor([&] { return sheet.imageView()->hasImage(); }, 5000);
    shoot(&sheet, folder, QStringLiteral("images") + suffix); // the thumbnail, at its own size

    // "Copy Image" downloads the original, which the sheet then shows.
    tap(sheet.copyButton());
    (void)QTest::qWaitFor(
        [&] { return sheet.model()->currentRow()->fileDownloadStatus == FileDownloadStatus::downloaded; }, 10000);
    (void)QTest::qWaitFor([&] { return sheet.imageView()->image().width() > 300; }, 5000);
    // The first wait ends when the current row is downloaded. The second ends when the shown image
    // is wider than 300 px, which the 256-wide thumbnail never is and the 600-wide original is.
    shoot(&sheet, folder, QStringLiteral("images-original") + suffix);
}

} // namespace

// Isolates the user folders before QApplication exists and starts the signed-in loopback service.
// It then seeds the store and builds TsyApp only after that. Each colour scheme then runs every
// shot, with a -light or -dark suffix on the file names.
int main(int argc, char *argv[])
{
    test::isolateUserFolders();
    QApplication application(argc, argv);
    nameTestApplication("viewer_screenshots");
    // Without an argument, the shots go to the system's temporary folder.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QDir().mkpath(folder);

    SignedInService service;
    // Exit code 1 means the test service could not start; no shots are taken.
    if (!service.start())
        return 1;
    // The stored user id is set to user000001 before seeding, matching the prefix of every seeded
    // id.
    StorageUser().setUid(me);
    seed(service);

    TsyApp::Options options;
    registerScreens(options);
    TsyApp app(std::move(options));
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QString suffix = scheme == ColorScheme::light ? QStringLiteral("-light") : QStringLiteral("-dark");
        // The scheme is switched before each round, so every shot in the round uses it.
        app.appearance().setSystemScheme(scheme);
        shootNoteWindow(app, folder, suffix);
        shootFilesSheet(service, folder, suffix);
        shootImagesSheet(folder, suffix);
        shootLinksSheet(folder, suffix);
        shootRemoveConfirmation(folder, suffix);
    }
    return 0;
}
