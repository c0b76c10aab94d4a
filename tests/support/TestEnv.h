#pragma once

#include <QString>
#include <QtTest>

namespace tsy::test
{

// Points every per-user folder (data, config, cache, runtime) and HOME at a
// fresh temporary folder of this process, so tests never see the user's real
// store, settings or secrets and can run in parallel. Must run before the
// application object is created.
void isolateUserFolders();

// The temporary root chosen by isolateUserFolders().
QString isolatedRoot();

// Waits for the background queues and the user-initiated pool, as the program
// does before it quits: a job still running once the application object and
// the compiled-in resources are gone would crash the test at exit.
void drainBackgroundWorkBeforeExit();

} // namespace tsy::test

// Like QTEST_MAIN, with the user folders isolated first.
#define TSY_TEST_MAIN(TestObject)                                                                                      \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        tsy::test::isolateUserFolders();                                                                               \
        QTEST_MAIN_SETUP()                                                                                             \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        const int failures = QTest::qExec(&tc, argc, argv);                                                            \
        tsy::test::drainBackgroundWorkBeforeExit();                                                                    \
        return failures;                                                                                               \
    }
