// Return and Enter press the focused button in any window, once, and leave
// alone what Qt or the window's default action already handles.
#include "AppTestSupport.h"
#include "app/ReturnPressesButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tsy;

class TestReturnKey : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() { test::nameTestApplication("tst_returnkey"); }

    // Each row gives the button kind, whether it sits in a QDialog, the key and modifiers, and how
    // many clicked signals one press must give. Disabled buttons, check boxes and Ctrl+Return give
    // 0.
    void returnPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("inDialog");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("clicks");
        QTest::newRow("tool button, Return") << "tool" << false << int(Qt::Key_Return) << Qt::KeyboardModifiers() << 1;
        QTest::newRow("tool button, keypad Enter")
            << "tool" << false << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 1;
        QTest::newRow("push button in a window") << "push" << false << int(Qt::Key_Return) << Qt::KeyboardModifiers() << 1;
        QTest::newRow("push button, not auto-default, in a dialog")
            << "push, not auto-default" << true << int(Qt::Key_Return) << Qt::KeyboardModifiers() << 1;
        // Qt presses an auto-default button in a dialog itself: not twice.
        QTest::newRow("auto-default push button in a dialog")
            << "push" << true << int(Qt::Key_Return) << Qt::KeyboardModifiers() << 1;
        QTest::newRow("disabled") << "disabled" << false << int(Qt::Key_Return) << Qt::KeyboardModifiers() << 0;
        QTest::newRow("check box") << "check" << false << int(Qt::Key_Return) << Qt::KeyboardModifiers() << 0;
        QTest::newRow("Ctrl+Return") << "tool" << false << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                     << 0;
    }
    void returnPressesTheFocusedButton()
    {
        QFETCH(QString, kind);
        QFETCH(bool, inDialog);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, clicks);

        // Lives on the stack for the whole test; the test never hands it the window, so it must
        // act on whichever window gets the key.
        ReturnPressesButton returnKey;
        std::unique_ptr<QWidget> window(inDialog ? new QDialog : new QWidget);
        auto *layout = new QVBoxLayout(window.get());
        // A second button in front, so the button under test is not the only focus target.
        layout->addWidget(new QPushButton(QStringLiteral("Other")));
        QAbstractButton *button = nullptr;
        if (kind == QLatin1String("tool")) {
            auto *tool = new QToolButton;
            // Lets the tool button take focus like the other kinds, which setFocus and the
            // focusWidget check below depend on.
            tool->setFocusPolicy(Qt::StrongFocus);
            button = tool;
        } else if (kind == QLatin1String("check")) {
            button = new QCheckBox;
        } else {
            auto *push = new QPushButton;
            if (kind.contains(QLatin1String("not auto-default")))
                push->setAutoDefault(false);
            button = push;
        }
        button->setText(QStringLiteral("Go"));
        layout->addWidget(button);
        window->show();
        window->activateWindow();
        // Focus only reaches the button in an active window; without this wait the focusWidget
        // comparison can fail.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        button->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), button);
        // Disabled only after focus is set, since a disabled widget cannot take focus; the
        // "disabled" row therefore has a focused but disabled button.
        button->setEnabled(kind != QLatin1String("disabled"));

        int clicked = 0;
        connect(button, &QAbstractButton::clicked, this, [&clicked] { ++clicked; });
        // In the auto-default dialog row, Qt's own default-button handling also sees the key, so a
        // count of 1 shows the press is not added a second time.
        QTest::keyClick(button, Qt::Key(key), modifiers);
        QCOMPARE(clicked, clicks);
        // Return must not toggle a check box: it stays unchecked, as it was built.
        if (kind == QLatin1String("check"))
            QVERIFY(!button->isChecked());
    }
};

QTEST_MAIN(TestReturnKey)
#include "tst_returnkey.moc"
