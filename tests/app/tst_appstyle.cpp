// The application's style draws the icons it makes only when first drawn
// (a control's overflow and clear buttons) exactly as Fusion draws them, in
// either direction, and a field's clear button shows its icon once text is
// typed.

#include "AppTestSupport.h"
#include "TestEnv.h"
#include "app/AppStyle.h"

#include <QLineEdit>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>
#include <memory>

using namespace tsy;

class TestAppStyle : public QObject
{
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { test::nameTestApplication("tst_appstyle"); }

    void iconsAsFusionDrawsThem_data()
    {
        QTest::addColumn<QStyle::StandardPixmap>("which");
        QTest::addColumn<bool>("withOption");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        const struct {
            const char *name;
            QStyle::StandardPixmap which;
        } icons[] = {{"menu bar overflow", QStyle::SP_ToolBarHorizontalExtensionButton},
                     {"vertical overflow", QStyle::SP_ToolBarVerticalExtensionButton},
                     {"clear button", QStyle::SP_LineEditClearButton}};
        for (const auto &icon : icons) {
            QTest::addRow("%s, no option", icon.name) << icon.which << false << Qt::LeftToRight;
            QTest::addRow("%s, left to right", icon.name) << icon.which << true << Qt::LeftToRight;
            QTest::addRow("%s, right to left", icon.name) << icon.which << true << Qt::RightToLeft;
        }
    }
    void iconsAsFusionDrawsThem()
    {
        QFETCH(QStyle::StandardPixmap, which);
        QFETCH(bool, withOption);
        QFETCH(Qt::LayoutDirection, direction);
        QStyleOption option;
        option.direction = direction;
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        AppStyle style;
        const QIcon expected = fusion->standardIcon(which, withOption ? &option : nullptr);
        QIcon icon = style.standardIcon(which, withOption ? &option : nullptr);
        QVERIFY(!icon.isNull());
        for (const int size : {8, 16, 32})
            QCOMPARE(icon.pixmap(size).toImage(), expected.pixmap(size).toImage());
    }

    // The late icons are made once a window has been painted, before any
    // key is typed into a field: not while a window is only being made.
    void lateIconsAreMadeAfterTheFirstPaint()
    {
        AppStyle lateStyle; // a widget does not own the style it is given: this outlives both
        AppStyle *style = &lateStyle;
        QWidget window;
        window.setStyle(style);
        auto *field = new QLineEdit(&window);
        field->setStyle(style);
        field->setClearButtonEnabled(true);
        QCoreApplication::processEvents();
        QVERIFY(!style->madeLateIcons());
        window.resize(240, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(style->madeLateIcons());
        QVERIFY(field->text().isEmpty());
    }

    void clearButtonShowsOnceTyped()
    {
        AppStyle style; // a widget does not own the style it is given: this outlives both
        QWidget window;
        window.setStyle(&style);
        auto *field = new QLineEdit(&window);
        field->setStyle(window.style());
        field->setClearButtonEnabled(true);
        field->setGeometry(0, 0, 240, 30);
        window.resize(240, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *clear = field->findChild<QToolButton *>();
        QVERIFY(clear);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("words"));
        QTRY_VERIFY(clear->isVisible());
        // What the button draws has the icon's dark pixels, not only the field's.
        QTRY_VERIFY([&] {
            const QImage drawn = clear->grab().toImage();
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    if (qGray(drawn.pixel(x, y)) < 160)
                        return true;
            return false;
        }());
    }
};

TSY_TEST_MAIN(TestAppStyle)
#include "tst_appstyle.moc"
