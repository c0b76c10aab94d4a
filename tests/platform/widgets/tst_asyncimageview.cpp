/*
 * Tests an image view that loads its picture asynchronously from a local HTTP fixture. Views given
 * the same URL share one request, and later views are served from the loader's memory cache or,
 * once that is cleared, from disk. The fixture's recorded targets prove that only one request was
 * ever made. Failed loads leave the placeholder drawn.
 */
#include "HttpFixture.h"
#include "TestEnv.h"
#include "platform/widgets/AsyncImageView.h"
#include "platform/widgets/ImageLoader.h"

#include <QSignalSpy>

using tsy::test::HttpFixture;

class TestAsyncImageView : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void viewsOfOneUrlShareOneRequest()
    {
        // Every target gets a blue PNG.
        HttpFixture server([](const QString &) {
            return HttpFixture::Response{200, "image/png", HttpFixture::png(Qt::blue)};
        });
        const QUrl url(server.baseUrl() + QStringLiteral("/img?x=1"));
        tsy::AsyncImageView first, second;
        QPixmap placeholder(16, 16);
        placeholder.fill(Qt::gray);
        first.setPlaceholder(QIcon(placeholder));
        QSignalSpy firstLoaded(&first, &tsy::AsyncImageView::imageLoaded);
        QSignalSpy secondLoaded(&second, &tsy::AsyncImageView::imageLoaded);
        first.setUrl(url);
        second.setUrl(url);
        // Loading is asynchronous, so the image is absent right after setUrl.
        QVERIFY(!first.hasImage());
        QVERIFY(firstLoaded.wait(5000));
        // The second view may be notified after the first view's wait has returned, hence a
        // retrying compare.
        QTRY_COMPARE(secondLoaded.size(), 1);
        QCOMPARE(first.image().pixelColor(5, 5), QColor(Qt::blue));
        QVERIFY(second.hasImage());

        // A view made later is served from the memory cache, and once that
        // is gone from the disk cache: never a second request.
        tsy::AsyncImageView third;
        third.setUrl(url);
        QVERIFY(third.hasImage());
        tsy::ImageLoader::shared().clearMemoryCache();
        tsy::AsyncImageView fourth;
        QSignalSpy fourthLoaded(&fourth, &tsy::AsyncImageView::imageLoaded);
        fourth.setUrl(url);
        // Unlike the third view, which has its image at once, the disk path completes
        // asynchronously and needs a wait.
        QVERIFY(fourthLoaded.wait(5000));
        QCOMPARE(server.targets(), QStringList{QStringLiteral("/img?x=1")});
    }

    void failureKeepsThePlaceholder_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not found") << 404 << QByteArray("nope");
        // Status 200 with an HTML body, so this failure comes from decoding and not from the HTTP
        // status.
        QTest::newRow("not an image") << 200 << QByteArray("<html></html>");
    }
    void failureKeepsThePlaceholder()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        HttpFixture server([&](const QString &) { return HttpFixture::Response{status, "text/html", body, {}}; });
        tsy::AsyncImageView view;
        view.resize(16, 16);
        QPixmap placeholder(16, 16);
        placeholder.fill(Qt::green);
        view.setPlaceholder(QIcon(placeholder));
        QSignalSpy failed(&view, &tsy::AsyncImageView::loadFailed);
        // The status in the path gives each row its own URL, so a cache cannot carry one row's
        // result into another.
        view.setUrl(QUrl(server.baseUrl() + QStringLiteral("/missing-") + QString::number(status)));
        QVERIFY(failed.wait(5000));
        QVERIFY(!view.hasImage());
        // At 16 by 16, the pixel at (8, 8) falls inside the placeholder.
        QCOMPARE(view.grab().toImage().pixelColor(8, 8), QColor(Qt::green));
    }
};

TSY_TEST_MAIN(TestAsyncImageView)
#include "tst_asyncimageview.moc"
