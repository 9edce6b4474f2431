#pragma once
// The main of every test: QtTest's run with the offscreen platform's notices
// taken out of its log (offscreennotice.h).
//
// QtTest puts its own message handler in at the start of its run and hands
// nothing on to the one before it, so the filter has to go in after that
// start and before the first case: QTest::qExec split into its three steps.
// corvane_test compiles every test with this header included first, and it
// defines QTEST_MAIN anew to run through TestMain::exec; a test with a main of
// its own (the sandbox's, a program object of its own) calls TestMain::exec
// where it would call QTest::qExec. QtTest's headers are thus in before a
// test's first line: a macro that changes them (QTEST_QPA_MOUSE_HANDLING) is
// given in CMake.

#include "offscreennotice.h"

#include <QtTest/qtest.h>

namespace TestMain {

inline int exec(QObject* testObject, int argc, char** argv)
{
    QTest::qInit(testObject, argc, argv);
    dropOffscreenSizeNotices();
    const int failures = QTest::qRun();
    QTest::qCleanup();
    return failures;
}

} // namespace TestMain

// As QtTest's own, with the application type QtTest would choose.
#if defined(QT_WIDGETS_LIB)
#include <QtWidgets/QApplication>
#define CORVANE_TEST_APPLICATION QApplication
#elif defined(QT_GUI_LIB)
#include <QtGui/QGuiApplication>
#define CORVANE_TEST_APPLICATION QGuiApplication
#else
#define CORVANE_TEST_APPLICATION QCoreApplication
#endif

#ifndef QTEST_DISABLE_KEYPAD_NAVIGATION
#define QTEST_DISABLE_KEYPAD_NAVIGATION
#endif

#undef QTEST_MAIN
#define QTEST_MAIN(TestObject)                                                                                    \
    int main(int argc, char* argv[])                                                                              \
    {                                                                                                             \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                        \
        CORVANE_TEST_APPLICATION app(argc, argv);                                                                 \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                  \
        QTEST_DISABLE_KEYPAD_NAVIGATION                                                                           \
        TestObject tc;                                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                \
        return TestMain::exec(&tc, argc, argv);                                                                   \
    }
