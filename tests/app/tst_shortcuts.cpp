/*
 * Checks the key names that shortcuts show to users. `modifierKeyName` is checked against each
 * single Qt modifier. `shortcutText` and `shortcutKeyNames` are checked against the key sequences
 * of named shortcuts.
 */
#include "app/Shortcuts.h"

#include <QTest>

using namespace tsy;

// Keys are written as the desktop writes them, in hints and tooltips alike.
class TestShortcuts : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void modifierNames_data()
    {
        // The modifier is stored as an int in the table and cast back to `Qt::KeyboardModifier` in
        // the test.
        QTest::addColumn<int>("modifier");
        QTest::addColumn<QString>("name");
        QTest::newRow("Ctrl") << int(Qt::ControlModifier) << "Ctrl";
        QTest::newRow("Alt") << int(Qt::AltModifier) << "Alt";
        QTest::newRow("Shift") << int(Qt::ShiftModifier) << "Shift";
        QTest::newRow("Meta") << int(Qt::MetaModifier) << "Meta";
    }
    void modifierNames()
    {
        QFETCH(int, modifier);
        QFETCH(QString, name);
        QCOMPARE(modifierKeyName(Qt::KeyboardModifier(modifier)), name);
    }

    void keyNames_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("new note") << shortcutKeys(Shortcut::newNote) << "Ctrl+Shift+N"
                                  << QStringList{"Ctrl", "Shift", "N"};
        // The plus key still joins with "+", which gives the text "Ctrl++". The names list keeps
        // "+" as one whole name and does not split it into empty pieces.
        QTest::newRow("the plus key") << shortcutKeys(Shortcut::expandSheet) << "Ctrl++" << QStringList{"Ctrl", "+"};
        QTest::newRow("delete note") << shortcutKeys(Shortcut::deleteNote) << "Ctrl+Backspace"
                                     << QStringList{"Ctrl", "Backspace"};
        // A key without modifiers yields its name alone, with no separator.
        QTest::newRow("a key alone") << shortcutKeys(Shortcut::nextImage) << "Right" << QStringList{"Right"};
    }
    void keyNames()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QCOMPARE(shortcutText(keys), text);
        QCOMPARE(shortcutKeyNames(keys), names);
    }
};

QTEST_MAIN(TestShortcuts)
#include "tst_shortcuts.moc"
