/*
 * Tests ImagesContainer, the strip of picture tiles of a note. It checks the layouts for zero to
 * seven images in a 400-wide strip, the "+N" badge over the fifth tile, and how a tile loads a
 * staged local file or marks bytes it cannot decode as broken. It also checks the contrast of the
 * focus ring on any picture, and the shell hook that opens ImagesSheet at a tile's index. Each
 * test builds Files rows with attachment(), writes any picture bytes to the staged path before the
 * strip is made, then drives the widgets by clicks, taps and keys.
 */
#include "DrawnContrast.h"
#include "TestEnv.h"
#include "ViewerTestSupport.h"
#include "app/WindowEnv.h"
#include "platform/Analytics.h"
#include "store/PersistenceController.h"
#include "store/StorageUser.h"
#include "store/WorkFolders.h"
#include "viewer/ImagesContainer.h"
#include "viewer/LocalImageView.h"
#include "viewer/MaterialButton.h"
#include "viewer/ImagesSheet.h"
#include "viewer/ViewerScreens.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

using namespace tsy;
using namespace tsy::viewertest;

namespace
{
// Builds an uploaded attachment row. The id is "user_strip" plus n padded to four digits (n = 7
// gives user_strip0007), so callers that pass distinct n get distinct ids and staged paths.
Files attachment(const QString &postId, int n, const QString &fileName, qint64 tsCreated)
{
    Files file;
    file.fileId = QStringLiteral("user_strip%1").arg(n, 4, 10, QLatin1Char('0'));
    file.postId = postId;
    file.fileName = fileName;
    file.storageId = QStringLiteral("s3");
    file.tsCreated = tsCreated;
    return file;
}

// count picture rows of one note, p0.png up to p{count-1}.png, with tsCreated falling from 1000 so
// row 0 is the newest; count 0 gives an empty list.
QList<Files> images(int count)
{
    QList<Files> list;
    for (int i = 0; i < count; ++i)
        list << attachment(QStringLiteral("user000001_strip00001"), i, QStringLiteral("p%1.png").arg(i), 1000 - i);
    return list;
}
} // namespace

class TestImageStrip : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() { nameTestApplication("tst_imagestrip"); }

    // The five layouts: tile sizes in a 400-wide strip, and the badge.
    void layouts_data()
    {
        // height is the strip's own height once its width is 400, tiles each tile's geometry in
        // strip order, and badge the overflow text, empty when there is no badge.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<QRect>>("tiles");
        QTest::addColumn<QString>("badge");
        QTest::newRow("none") << 0 << 0 << QList<QRect>{} << QString();
        // Every row starts tiles at y 8; two columns split the width as 198 + 4 + 198. One image
        // takes 400x240, so the height is 8 + 240 = 248.
        QTest::newRow("one") << 1 << 248 << QList<QRect>{{0, 8, 400, 240}} << QString();
        QTest::newRow("two") << 2 << 208 << QList<QRect>{{0, 8, 198, 200}, {202, 8, 198, 200}} << QString();
        // Three images: the left tile spans the full 360, and the right column splits it as 178 +
        // 4 + 178, so the height is 8 + 360 = 368.
        QTest::newRow("three") << 3 << 368 << QList<QRect>{{0, 8, 198, 360}, {202, 8, 198, 178}, {202, 190, 198, 178}}
                               << QString();
        QTest::newRow("four")
            << 4 << 368 << QList<QRect>{{0, 8, 198, 178}, {0, 190, 198, 178}, {202, 8, 198, 178}, {202, 190, 198, 178}}
            << QString();
        // Five images and more share this layout: two 178-high tiles on the left and three
        // 118-high ones on the right at y 8, 130 and 252, ending at 370. More images only change
        // the badge: six gives +1 and seven +2.
        const QList<QRect> five{
            {0, 8, 198, 178}, {0, 190, 198, 178}, {202, 8, 198, 118}, {202, 130, 198, 118}, {202, 252, 198, 118}};
        QTest::newRow("five") << 5 << 370 << five << QString();
        QTest::newRow("six") << 6 << 370 << five << QStringLiteral("+1");
        QTest::newRow("seven") << 7 << 370 << five << QStringLiteral("+2");
    }
    void layouts()
    {
        QFETCH(int, count);
        QFETCH(int, height);
        QFETCH(QList<QRect>, tiles);
        QFETCH(QString, badge);
        QList<int> opened;
        QWidget row;
        // The strip is owned by row; the callback records each index the strip asks to open.
        ImagesContainer &strip = *new ImagesContainer(
            images(count), [&](int index) { opened << index; }, &row);
        // Only the width is forced; the height passed back is the strip's own, so the compared
        // height is the one it derives for width 400.
        strip.resize(400, strip.height());
        row.show();
        QCOMPARE(strip.isVisible(), count > 0);
        QCOMPARE(strip.height(), height);
        QCOMPARE(strip.tiles().size(), tiles.size());
        for (qsizetype i = 0; i < tiles.size(); ++i)
            QCOMPARE(strip.tiles()[i]->geometry(), tiles[i]);
        QCOMPARE(strip.badge() ? strip.badge()->text() : QString(), badge);
        if (strip.badge()) {
            QCOMPARE(strip.badge()->size(), QSize(48, 48));
            // The badge is centred on the fifth tile, within 2 pixels of x plus y distance.
            const QPoint offset = strip.badge()->geometry().center() - strip.tiles()[4]->geometry().center();
            QVERIFY(offset.manhattanLength() <= 2);
            // A click on the badge opens the fifth image.
            const QPoint onBadge = strip.badge()->geometry().center();
            // childAt picks whatever widget lies under the badge's centre, so the click reaches
            // the widget on top there, at the point mapped into its coordinates.
            QTest::mouseClick(strip.childAt(onBadge), Qt::LeftButton, {},
                              strip.childAt(onBadge)->mapFrom(&strip, onBadge));
            QCOMPARE(opened, QList<int>{4});
        }
        // Only the taps below count: tapping the tiles in turn must report 0 to n-1 in order, and
        // never more than five indices.
        opened.clear();
        for (qsizetype i = 0; i < strip.tiles().size(); ++i)
            tap(strip.tiles()[i]);
        QList<int> expected;
        for (int i = 0; i < tiles.size(); ++i)
            expected << i;
        QCOMPARE(opened, expected);
    }

    // A tile shows the staged copy of an attachment not yet uploaded.
    void stagedImageShowsItsLocalFile()
    {
        Files staged = attachment(QStringLiteral("user000001_strip00001"), 50, QStringLiteral("new.png"), 1);
        // With no storageId and a tmp path, the attachment counts as not uploaded, so the view's
        // url must be the staged file.
        staged.storageId.clear();
        staged.fileTmpPath = stagedFilePath(staged.fileId, staged.fileName);
        QVERIFY(writeFile(staged.fileTmpPath, pngBytes(40, 20, Qt::yellow)));
        ImagesContainer strip({staged}, {});
        strip.resize(400, strip.height());
        strip.show();
        LocalImageView *view = strip.tiles().first()->imageView();
        QCOMPARE(view->url(), QUrl::fromLocalFile(staged.fileTmpPath));
        // Decoding runs off the call; wait up to 5 seconds for the picture.
        QVERIFY(QTest::qWaitFor([&] { return view->hasImage(); }, 5000));
        QCOMPARE(view->image().size(), QSize(40, 20));
        // Filled: the picture covers the tile, its aspect kept.
        QVERIFY(view->imageRect().contains(view->rect()));
    }

    // A ".png" holding other bytes: the tile shows the broken-picture sign,
    // not a spinner for good.
    void undecodableImageShowsItIsBroken()
    {
        Files staged = attachment(QStringLiteral("user000001_strip00001"), 51, QStringLiteral("fake.png"), 1);
        staged.storageId.clear();
        staged.fileTmpPath = stagedFilePath(staged.fileId, staged.fileName);
        // Bytes of another format behind a .png name, so loading starts and must end in the broken
        // state.
        QVERIFY(writeFile(staged.fileTmpPath, QByteArray("%PDF-1.4 not a picture")));
        ImagesContainer strip({staged}, {});
        strip.resize(400, strip.height());
        strip.show();
        LocalImageView *view = strip.tiles().first()->imageView();
        // Right after show the view is still loading; QTRY_VERIFY then polls until the failure is
        // reported.
        QVERIFY(view->isLoading());
        QTRY_VERIFY(view->isBroken());
        QVERIFY(!view->isLoading());
        QVERIFY(!view->hasImage());
        QCOMPARE(view->toolTip(), QStringLiteral("This file is not a picture that can be shown"));
    }

    // A focused tile shows a ring over the picture's edge that stands out on
    // any picture: one of the focus ring's accent, a light and a dark one
    // among them, as visible as the buttons' ring on the page.
    void focusedTileShowsARingOnAnyPicture_data()
    {
        QTest::addColumn<QColor>("picture");
        // The rows cover the accent itself plus white, black and a middle grey, so a ring of one
        // fixed colour cannot pass all of them.
        QTest::newRow("the accent itself") << QApplication::palette().color(QPalette::Active, QPalette::Highlight);
        QTest::newRow("white") << QColor(Qt::white);
        QTest::newRow("black") << QColor(Qt::black);
        QTest::newRow("mid grey") << QColor(0x77, 0x77, 0x77);
    }
    void focusedTileShowsARingOnAnyPicture()
    {
        QFETCH(QColor, picture);
        // Counts on across the data rows: 71 for the first row, 72 for the next.
        static int made = 70; // a file of its own per row: pictures are cached by path
        Files staged = attachment(QStringLiteral("user000001_strip00001"), ++made, QStringLiteral("sky.png"), 1);
        staged.storageId.clear();
        staged.fileTmpPath = stagedFilePath(staged.fileId, staged.fileName);
        QImage filled(200, 120, QImage::Format_RGB32);
        filled.fill(picture);
        QByteArray png;
        QBuffer buffer(&png);
        // The PNG is encoded in memory through QBuffer, then written to the staged path.
        QVERIFY(buffer.open(QIODevice::WriteOnly) && filled.save(&buffer, "PNG"));
        QVERIFY(writeFile(staged.fileTmpPath, png));
        QWidget row;
        // The button comes before the strip in the Tab chain, so one Tab from it lands on the
        // tile.
        auto *before = new QPushButton(QStringLiteral("Before"), &row);
        ImagesContainer *strip = new ImagesContainer({staged}, {}, &row);
        strip->setGeometry(0, 40, 400, strip->height());
        row.resize(400, 40 + strip->height());
        row.show();
        row.activateWindow();
        // Key clicks reach the focus only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&row));
        ImageStripTile *tile = strip->tiles().first();
        QVERIFY(QTest::qWaitFor([&] { return tile->imageView()->hasImage(); }, 5000));

        // The tile's edge, 4 pixels wide, as drawn.
        const auto edgeContrast = [&] {
            const QImage drawn = tile->grab().toImage();
            // Top and left bands, 4 pixels deep, are each measured against the fill colour; the
            // lower contrast is returned, so the ring must show on both edges.
            const QImage top = drawn.copy(0, 0, drawn.width(), 4);
            const QImage left = drawn.copy(0, 0, 4, drawn.height());
            return std::min(test::drawnContrast(top, picture), test::drawnContrast(left, picture));
        };
        before->setFocus();
        QCOMPARE(edgeContrast(), 1.0); // no ring without the focus: the picture only
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), tile);
        QVERIFY(tile->focusRing()->isVisible());
        // Threshold 4.5; on failure the message prints the measured value.
        QVERIFY2(edgeContrast() >= 4.5, qPrintable(QString::number(edgeContrast())));
        QTest::keyClick(tile, Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(!tile->focusRing()->isVisible());
    }

    // Through the shell's hooks, a tile opens the images sheet at its index
    // over the note's images as the store holds them at the click.
    void tileOpensTheImagesSheetOfTheNote()
    {
        const QString postId = QStringLiteral("user000001_strip00002");
        // Rows are inserted in the shared view context and saved, so the sheet can read them back
        // from the store.
        StoreContext &context = PersistenceController::shared().viewContext();
        QList<Files> rows = {attachment(postId, 61, QStringLiteral("a.PNG"), 300),
                             attachment(postId, 62, QStringLiteral("notes.pdf"), 200),
                             attachment(postId, 63, QStringLiteral("b.jpeg"), 100)};
        for (Files &row : rows)
            QVERIFY(context.insert(row));
        PersistenceController::shared().saveContextUi();

        ScreenHooks hooks;
        ScreenFactories screens;
        registerViewerScreens(hooks, screens);
        QMainWindow window;
        window.resize(500, 800);
        WindowEnv env;
        env.window = &window;
        env.store = &PersistenceController::shared();
        env.analytics = &Analytics::shared();
        env.settings = &SettingsNotifier::shared();
        env.hooks = &hooks;
        // The strip gets only rows 0 and 2, the two pictures; the PDF is left out.
        QWidget *strip = hooks.imagesStrip(postId, {rows[0], rows[2]}, env, &window);
        window.setCentralWidget(strip);
        window.show();
        auto *container = qobject_cast<ImagesContainer *>(strip);
        QVERIFY(container);
        QCOMPARE(container->tiles().size(), 2);
        tap(container->tiles()[1]);
        auto *sheet = window.findChild<ImagesSheet *>();
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        // 1000x800 although the window is 500 wide: the sheet's size is its own.
        QCOMPARE(sheet->size(), QSize(1000, 800));
        QCOMPARE(sheet->model()->imagePosition(), 1);
        // Two images with b.jpeg second: the PDF in the store is not among them.
        QCOMPARE(sheet->model()->filesImages().size(), 2);
        QCOMPARE(sheet->model()->filesImages()[1].fileName, QStringLiteral("b.jpeg"));
        // The counter reads position plus one, then the total.
        QCOMPARE(sheet->counter()->text(), QStringLiteral("2 from 2"));
        sheet->close();
    }
};

// TSY_TEST_MAIN gives the program's main for this class; the moc include carries the Q_OBJECT code
// of a class defined in a .cpp.
TSY_TEST_MAIN(TestImageStrip)
#include "tst_imagestrip.moc"
