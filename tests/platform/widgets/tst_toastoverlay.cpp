#include "TestEnv.h"
#include "platform/widgets/ToastOverlay.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

// The accessible names of the toasts, each read as it shows.
struct ShowWatcher : QObject {
    QStringList names;
    ShowWatcher() { qApp->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<tsy::ToastBanner *>(watched))
            if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(watched))
                names << iface->text(QAccessible::Name);
        return false;
    }
};

// A model with one presented flag whose setter notifies on every write, so
// that a raise while the toast shows is visible to the overlay.
class FlagModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool flag READ flag WRITE setFlag NOTIFY flagChanged)
  public:
    bool flag() const { return m_flag; }
    void setFlag(bool value)
    {
        m_flag = value;
        Q_EMIT flagChanged();
    }
  Q_SIGNALS:
    void flagChanged();

  private:
    bool m_flag = false;
};

// A model with two flags, each with its own change signal.
class TwoFlagModel : public QObject
{
    Q_OBJECT
  public:
    bool copied() const { return m_copied; }
    void setCopied(bool value)
    {
        m_copied = value;
        Q_EMIT copiedChanged(value);
    }
    bool failed() const { return m_failed; }
    void setFailed(bool value)
    {
        m_failed = value;
        Q_EMIT failedChanged(value);
    }
  Q_SIGNALS:
    void copiedChanged(bool value);
    void failedChanged(bool value);

  private:
    bool m_copied = false;
    bool m_failed = false;
};

namespace
{
void tap(QWidget *widget)
{
    const QPointF centre = QRectF(widget->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

// Waits until the flag turns false; returns the milliseconds it took.
qint64 waitUntilCleared(FlagModel &model, const QElapsedTimer &clock, int timeoutMs = 3000)
{
    QElapsedTimer guard;
    guard.start();
    while (model.flag() && guard.elapsed() < timeoutMs)
        QTest::qWait(5);
    return clock.elapsed();
}
} // namespace

class TestToastOverlay : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void showsContentWhileRaisedAndHidesAfterItsDuration()
    {
        QWidget host;
        host.resize(500, 400);
        host.show();
        FlagModel model;
        tsy::ToastOverlay overlay(&host);
        overlay.bindToast(&model, &FlagModel::flag, &FlagModel::setFlag, &FlagModel::flagChanged, {1000, false}, [] {
            return tsy::ToastContent{QIcon(QPixmap(8, 8)), QStringLiteral("Title"), QStringLiteral("Sub")};
        });
        QVERIFY(overlay.visibleBanners().isEmpty());

        QElapsedTimer clock;
        clock.start();
        model.setFlag(true);
        tsy::ToastBanner *banner = overlay.banner(&model, &FlagModel::flag);
        QVERIFY(banner);
        QCOMPARE(banner->title(), QStringLiteral("Title"));
        QCOMPARE(banner->subtitle(), QStringLiteral("Sub"));
        QVERIFY(banner->hasIcon());
        QVERIFY(banner->isVisible());
        QVERIFY(banner->geometry().top() >= 0 && banner->geometry().bottom() < host.height());

        // A second raise while it shows does not move the hiding time: the
        // toast goes its full time after the first raise, and well before a
        // full time after the second (order and bounds only: a busy machine
        // runs late timers).
        QTest::qWait(600);
        model.setFlag(true);
        const qint64 secondRaise = clock.elapsed();
        const qint64 elapsed = waitUntilCleared(model, clock);
        QVERIFY(!model.flag());
        QVERIFY2(elapsed >= 990 && elapsed < secondRaise + 990,
                 qPrintable(QStringLiteral("second raise %1 ms, hidden %2 ms").arg(secondRaise).arg(elapsed)));
        QTRY_VERIFY(overlay.visibleBanners().isEmpty());
    }

    // A screen reader finds the shown toast by its title and subtitle, and
    // hears it as it shows: an alert message, named by its title already
    // when it shows (the AT-SPI bridge of this Qt passes the showing on, and
    // no alert event).
    void aShownToastReadsItsWords()
    {
        QWidget host;
        host.resize(500, 400);
        host.show();
        // Its name when it shows (the widget's show comes just before the
        // accessibility event that tells of it).
        ShowWatcher shown;
        FlagModel model;
        QString title = QStringLiteral("Note moved to Bin");
        tsy::ToastOverlay overlay(&host);
        overlay.bindToast(&model, &FlagModel::flag, &FlagModel::setFlag, &FlagModel::flagChanged, {0, true}, [&title] {
            return tsy::ToastContent{{}, title, QStringLiteral("Undo from the bin")};
        });
        model.setFlag(true);
        tsy::ToastBanner *banner = overlay.banner(&model, &FlagModel::flag);
        QVERIFY(banner);
        QAccessibleInterface *toast = QAccessible::queryAccessibleInterface(banner);
        QVERIFY(toast);
        QCOMPARE(toast->text(QAccessible::Name), QStringLiteral("Note moved to Bin"));
        QCOMPARE(toast->text(QAccessible::Description), QStringLiteral("Undo from the bin"));
        QCOMPARE(toast->role(), QAccessible::Notification);
        QCOMPARE(shown.names, QStringList{QStringLiteral("Note moved to Bin")});
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&host);
        bool found = false;
        for (int i = 0; i < window->childCount(); ++i)
            found = found || window->child(i)->object() == banner;
        QVERIFY(found);
    }

    // Each message is shown once, also one raised again while its toast is
    // on screen: the toast takes the new words and shows anew (a reader
    // speaks a notification as it becomes showing).
    void eachMessageShowsOnce()
    {
        QWidget host;
        host.resize(500, 400);
        host.show();
        ShowWatcher shown;
        tsy::ToastOverlay overlay(&host);
        overlay.raise(QStringLiteral("told"), {3000, true}, {{}, QStringLiteral("Note Moved To Bin"), {}});
        overlay.raise(QStringLiteral("told"), {3000, true}, {{}, QStringLiteral("Current password is wrong"), {}});
        QCOMPARE(shown.names,
                 (QStringList{QStringLiteral("Note Moved To Bin"), QStringLiteral("Current password is wrong")}));
        QCOMPARE(overlay.visibleBanners().size(), 1);
        QVERIFY(overlay.banner(QStringLiteral("told"))->isVisible());
        QCOMPARE(overlay.banner(QStringLiteral("told"))->title(), QStringLiteral("Current password is wrong"));
    }

    // A toast never covers the widget kept clear (the field whose typed
    // text the user must see): it goes below it.
    void aToastLeavesTheKeptWidgetInSight()
    {
        QWidget host;
        host.resize(500, 400);
        QWidget field(&host);
        field.setGeometry(20, 8, 460, 30);
        host.show();
        tsy::ToastOverlay overlay(&host);
        overlay.keepClear(&field);
        overlay.raise(QStringLiteral("failed"), {0, true}, {{}, QStringLiteral("Wrong password"), {}});
        tsy::ToastBanner *banner = overlay.banner(QStringLiteral("failed"));
        QVERIFY(banner);
        QVERIFY(!banner->geometry().intersects(field.geometry()));
        QVERIFY(banner->y() > field.geometry().bottom());
        QVERIFY(banner->geometry().bottom() < host.height());
    }

    // A toast's emoji ("😔 Server error ...") are drawn in colour; it reads
    // its words as given.
    void aToastDrawsItsEmojiInColour()
    {
        QWidget host;
        host.resize(500, 400);
        host.show();
        FlagModel model;
        const QString title = QStringLiteral("\U0001F614 Server error. Please try later. Sorry");
        tsy::ToastOverlay overlay(&host);
        overlay.bindToast(&model, &FlagModel::flag, &FlagModel::setFlag, &FlagModel::flagChanged, {0, true}, [&title] { return tsy::ToastContent{{}, title, {}}; });
        model.setFlag(true);
        tsy::ToastBanner *banner = overlay.banner(&model, &FlagModel::flag);
        QVERIFY(banner);
        QCOMPARE(banner->title(), title);
        QCOMPARE(QAccessible::queryAccessibleInterface(banner)->text(QAccessible::Name), title);
        QTRY_VERIFY(banner->isVisible());
        QLabel *shown = nullptr;
        for (QLabel *label : banner->findChildren<QLabel *>())
            shown = label->isVisibleTo(banner) && label->pixmap().isNull() ? label : shown;
        QVERIFY(shown);
        const QImage image = shown->grab().toImage();
        int yellow = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                yellow += c.red() > 180 && c.green() > 140 && c.blue() < 90 ? 1 : 0;
            }
        QVERIFY2(yellow > 20, qPrintable(QString::number(yellow)));
    }

    void tapRunsActionAndDismissesOnlyWhenAllowed_data()
    {
        QTest::addColumn<bool>("tapToDismiss");
        QTest::newRow("tap to dismiss") << true;
        QTest::newRow("stays for its time") << false;
    }
    void tapRunsActionAndDismissesOnlyWhenAllowed()
    {
        QFETCH(bool, tapToDismiss);
        QWidget host;
        host.resize(500, 400);
        host.show();
        FlagModel model;
        tsy::ToastOverlay overlay(&host);
        int taps = 0;
        int completions = 0;
        overlay.bindToast(
            &model, &FlagModel::flag, &FlagModel::setFlag, &FlagModel::flagChanged, {500, tapToDismiss},
            [] {
                return tsy::ToastContent{{}, QStringLiteral("T"), {}};
            },
            [&] { ++taps; }, [&] { ++completions; });
        QElapsedTimer clock;
        clock.start();
        model.setFlag(true);
        tap(overlay.banner(&model, &FlagModel::flag));
        QCOMPARE(taps, 1);
        if (tapToDismiss) {
            QVERIFY(!model.flag());
            QVERIFY(!overlay.banner(&model, &FlagModel::flag));
            QCOMPARE(completions, 1);
            // The cancelled timer must not fire into a later raise.
            QTest::qWait(50);
            model.setFlag(true);
            clock.restart();
            const qint64 elapsed = waitUntilCleared(model, clock);
            QVERIFY2(elapsed >= 490, QByteArray::number(elapsed));
        } else {
            QVERIFY(model.flag());
            QVERIFY(overlay.banner(&model, &FlagModel::flag));
            const qint64 elapsed = waitUntilCleared(model, clock);
            QVERIFY(!model.flag()); // it goes by itself, not earlier than its time
            QVERIFY2(elapsed >= 490, QByteArray::number(elapsed));
            QCOMPARE(completions, 1);
        }
    }

    void independentToastsStack()
    {
        QWidget host;
        host.resize(500, 400);
        host.show();
        FlagModel first, second;
        tsy::ToastOverlay overlay(&host);
        overlay.bindToast(&first, &FlagModel::flag, &FlagModel::setFlag, &FlagModel::flagChanged, {1000, true}, [] {
            return tsy::ToastContent{{}, "A", {}};
        });
        overlay.bindToast(&second, &FlagModel::flag, &FlagModel::setFlag, &FlagModel::flagChanged, {1000, true}, [] {
            return tsy::ToastContent{{}, "B", {}};
        });
        first.setFlag(true);
        second.setFlag(true);
        QCOMPARE(overlay.visibleBanners().size(), 2);
        QVERIFY(!overlay.banner(&first, &FlagModel::flag)
                     ->geometry()
                     .intersects(overlay.banner(&second, &FlagModel::flag)->geometry()));
        tap(overlay.banner(&first, &FlagModel::flag));
        QVERIFY(!first.flag());
        QVERIFY(second.flag());
    }

    // Two flags of one model are two toasts, told apart by their getters:
    // raising one shows its own, and a tap clears only its flag.
    void flagsOfOneModelAreToldApart()
    {
        QWidget host;
        host.resize(500, 400);
        host.show();
        TwoFlagModel model;
        tsy::ToastOverlay overlay(&host);
        overlay.bindToast(&model, &TwoFlagModel::copied, &TwoFlagModel::setCopied, &TwoFlagModel::copiedChanged,
                          {1000, true}, [] {
                              return tsy::ToastContent{{}, "Copied", {}};
                          });
        overlay.bindToast(&model, &TwoFlagModel::failed, &TwoFlagModel::setFailed, &TwoFlagModel::failedChanged,
                          {1000, true}, [] {
                              return tsy::ToastContent{{}, "Failed", {}};
                          });
        model.setFailed(true);
        QVERIFY(!overlay.banner(&model, &TwoFlagModel::copied));
        QVERIFY(overlay.banner(&model, &TwoFlagModel::failed));
        QCOMPARE(overlay.banner(&model, &TwoFlagModel::failed)->title(), QStringLiteral("Failed"));
        model.setCopied(true);
        QCOMPARE(overlay.banner(&model, &TwoFlagModel::copied)->title(), QStringLiteral("Copied"));
        tap(overlay.banner(&model, &TwoFlagModel::copied));
        QVERIFY(!model.copied());
        QVERIFY(model.failed());
        QVERIFY(overlay.banner(&model, &TwoFlagModel::failed));
    }

    void clearedFlagHidesAtOnce()
    {
        QWidget host;
        FlagModel model;
        tsy::ToastOverlay overlay(&host);
        overlay.bindToast(&model, &FlagModel::flag, &FlagModel::setFlag, &FlagModel::flagChanged, {5000, false}, [] {
            return tsy::ToastContent{{}, "A", {}};
        });
        model.setFlag(true);
        QVERIFY(overlay.banner(&model, &FlagModel::flag));
        model.setFlag(false);
        QVERIFY(!overlay.banner(&model, &FlagModel::flag));
    }
};

TSY_TEST_MAIN(TestToastOverlay)
#include "tst_toastoverlay.moc"
