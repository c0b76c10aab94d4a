/*
 * Checks that the FocusRing made by Appearance draws the palette's highlight colour just outside
 * each focused control, in light and dark schemes. Window builds a column of tab stops, and
 * ringAround grabs the window and samples one pixel beyond each edge of the focused one. The tests
 * follow the ring through Tab and Shift+Tab, mouse clicks, a control as wide as its window and a
 * scheme switch, reading `ringedWidget()` to see which control carries it.
 */
#include "AppTestSupport.h"
#include "TestEnv.h"
#include "app/Appearance.h"
#include "app/FocusRing.h"
#include "app/Theme.h"
#include "store/StorageUser.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tsy;

namespace
{

// A control that paints only its text, as the custom-drawn ones do.
class TextOnlyButton : public QAbstractButton
{
  public:
    explicit TextOnlyButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
    {
        setText(text);
        // Strong focus lets both Tab and a click give this control focus.
        setFocusPolicy(Qt::StrongFocus);
    }
    QSize sizeHint() const override { return {120, 24}; }

  protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Only text is painted, so any accent outside its rectangle can come only from the ring.
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The controls of a small sheet, with room around each.
struct Window {
    QWidget window;
    // Tab order follows insertion order here; the tests index it: 0 flat button, 3 line edit, 4
    // check box, 5 Done, 6 list.
    QList<QWidget *> stops;
    Window()
    {
        auto *layout = new QVBoxLayout(&window);
        // Twelve pixels between controls leave room for a ring outside one without touching the
        // next.
        layout->setSpacing(12);
        auto *flat = new QPushButton(QStringLiteral("Back"));
        flat->setFlat(true);
        auto *tool = new QToolButton;
        tool->setAutoRaise(true);
        tool->setText(QStringLiteral("Edit"));
        tool->setFocusPolicy(Qt::StrongFocus);
        auto *list = new QListWidget;
        list->addItems({QStringLiteral("One"), QStringLiteral("Two")});
        list->setStyleSheet(QStringLiteral("QListView { background: transparent; }")); // as the storage list
        stops = {flat,
                 tool,
                 new TextOnlyButton(QStringLiteral("Move"), nullptr),
                 new QLineEdit,
                 new QCheckBox(QStringLiteral("Pinned")),
                 new QPushButton(QStringLiteral("Done")),
                 list};
        // Adding a widget to the layout reparents it into the window, including the TextOnlyButton
        // made without a parent.
        for (QWidget *stop : stops)
            layout->addWidget(stop);
        window.resize(300, 520);
    }
};

// Whether the pixels just outside each edge of `widget` have the accent.
QString ringAround(QWidget *window, QWidget *widget)
{
    const QImage image = window->grab().toImage();
    // The grab is at the device pixel ratio, so the logical sample points are scaled by it when
    // read.
    const qreal ratio = image.devicePixelRatio();
    const QRect r(widget->mapTo(window, QPoint(0, 0)), widget->size());
    const QColor accent = QApplication::palette().color(QPalette::Highlight);
    // QRect::right() is left + width - 1, so for left 10 and width 100 the samples are at x 9 and
    // x 111 (right 109 plus 2); top and bottom are treated alike.
    const QPoint outside[] = {{r.left() - 1, r.center().y()},
                              {r.right() + 2, r.center().y()},
                              {r.center().x(), r.top() - 1},
                              {r.center().x(), r.bottom() + 2}};
    for (const QPoint &point : outside) {
        const QColor seen = image.pixelColor(point * ratio);
        // Colours are compared by rgb() alone.
        if (seen.rgb() != accent.rgb())
            return QStringLiteral("%1 at (%2,%3), not %4")
                .arg(seen.name())
                .arg(point.x())
                .arg(point.y())
                .arg(accent.name());
    }
    // An empty string means all four samples matched the accent.
    return {};
}

} // namespace

class TestFocusRing : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        test::nameTestApplication("tst_focusring");
        // Preference 0 leaves the scheme to the system scheme each test sets on Appearance.
        writeSetting(keyPreferredColorScheme, 0);
    }

    void everyTabStopShowsItsFocus_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void everyTabStopShowsItsFocus()
    {
        QFETCH(bool, dark);
        Appearance appearance;
        appearance.setSystemScheme(dark ? ColorScheme::dark : ColorScheme::light);
        // The ring is a child of Appearance, found by type.
        auto *ring = appearance.findChild<FocusRing *>();
        QVERIFY(ring);
        Window w;
        w.window.show();
        w.window.activateWindow();
        // The window must be active for focus changes and key clicks to reach its controls.
        QVERIFY(QTest::qWaitForWindowActive(&w.window));

        // Focus given with the Tab reason counts as keyboard focus, which is ringed.
        w.stops.first()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < w.stops.size(); ++i) {
            QWidget *focused = QApplication::focusWidget();
            QCOMPARE(focused, w.stops.at(i));
            QCOMPARE(ring->ringedWidget(), focused);
            const QString missing = ringAround(&w.window, focused);
            QVERIFY2(missing.isEmpty(),
                     qPrintable(focused->metaObject()->className() + QStringLiteral(": ") + missing));
            // Tab moves to the next stop, checked on the next pass.
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        // Back with Shift+Tab: the ring follows.
        w.stops.last()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.stops.last(), Qt::Key_Backtab);
        // Backtab from the list, the last stop, lands on the Done button at index 5.
        QCOMPARE(ring->ringedWidget(), w.stops.at(w.stops.size() - 2));
    }

    // A list as wide as its window: the ring is drawn on its own edge, where
    // the window would clip a ring drawn outside it.
    void aWidgetAsWideAsItsWindowIsRingedOnItsEdge()
    {
        Appearance appearance;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // With no margins the list spans the window's full width, so a ring outside its sides
        // would be clipped.
        layout->setContentsMargins(0, 0, 0, 0);
        auto *button = new QPushButton(QStringLiteral("Add"));
        auto *list = new QListWidget;
        layout->addWidget(button);
        layout->addWidget(list);
        window.resize(300, 400);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        list->setFocus(Qt::TabFocusReason);
        const QImage image = window.grab().toImage();
        const QColor accent = QApplication::palette().color(QPalette::Highlight);
        const QRect r(list->mapTo(&window, QPoint(0, 0)), list->size());
        // Left, right and bottom samples lie on the list's own edge pixels; the top sample, one
        // row above, falls in the gap before the button.
        for (const QPoint &edge : {QPoint(r.left(), r.center().y()), QPoint(r.right(), r.center().y()),
                                   QPoint(r.center().x(), r.bottom()), QPoint(r.center().x(), r.top() - 1)})
            QVERIFY2(image.pixelColor(edge * image.devicePixelRatio()).rgb() == accent.rgb(),
                     qPrintable(QStringLiteral("(%1,%2)").arg(edge.x()).arg(edge.y())));
    }

    void aClickRingsOnlyTextFields()
    {
        Appearance appearance;
        auto *ring = appearance.findChild<FocusRing *>();
        Window w;
        w.window.show();
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        QWidget *button = w.stops.at(5);
        QWidget *field = w.stops.at(3);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), button);
        // A mouse click on a push button leaves no control ringed.
        QCOMPARE(ring->ringedWidget(), nullptr);
        QTest::mouseClick(field, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(ring->ringedWidget(), field);
        // A key press moving on brings the ring back for buttons.
        QTest::keyClick(field, Qt::Key_Tab);
        // A Tab after the click rings the next stop, the check box.
        QCOMPARE(ring->ringedWidget(), QApplication::focusWidget());
        QVERIFY(ring->ringedWidget() != field);
    }

    // A scheme switch while a control is focused redraws its ring in the new
    // accent, also around a widget with a style sheet (polished again).
    void theRingFollowsASchemeSwitch_data()
    {
        QTest::addColumn<int>("stop");
        QTest::newRow("flat button") << 0;
        // Index 6 is the list with the transparent style sheet, which is polished again on a
        // scheme switch.
        QTest::newRow("styled list") << 6;
    }
    void theRingFollowsASchemeSwitch()
    {
        QFETCH(int, stop);
        Appearance appearance;
        appearance.setSystemScheme(ColorScheme::dark);
        Window w;
        w.window.show();
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        QWidget *focused = w.stops.at(stop);
        focused->setFocus(Qt::TabFocusReason);
        QVERIFY(ringAround(&w.window, focused).isEmpty());
        appearance.setSystemScheme(ColorScheme::light);
        // The redraw after the switch may come later, so the check is retried until the new accent
        // shows.
        QTRY_VERIFY(ringAround(&w.window, focused).isEmpty());
        auto *ring = appearance.findChild<FocusRing *>();
        QCOMPARE(ring->ringedWidget(), focused);
    }
};

TSY_TEST_MAIN(TestFocusRing)
#include "tst_focusring.moc"
