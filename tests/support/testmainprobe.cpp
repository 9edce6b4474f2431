// A GUI test run by tst_testmain: it makes the offscreen platform give each of
// its notices, says a warning of its own and one it expects, and counts the
// notices in front of the test main's filter, so that the run's log can show
// what the filter let through.

#include <QRegion>
#include <QWidget>
#include <QtTest>

namespace {

QtMessageHandler g_next = nullptr;
int g_notices = 0;

void countNotice(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QLatin1String("This plugin does not support ")))
        ++g_notices;
    g_next(type, context, text);
}

} // namespace

class TestMainProbe : public QObject
{
    Q_OBJECT
private slots:
    void showsWindowsAndWarns()
    {
        g_next = qInstallMessageHandler(countNotice);
        QWidget fixed;
        fixed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fixed));
        fixed.setFixedSize(200, 100); // a shown window's size hints go to the platform
        fixed.raise();
        fixed.grabKeyboard();
        fixed.releaseKeyboard();
        QWidget shaped;
        shaped.resize(100, 100);
        shaped.setMask(QRegion(0, 0, 50, 50, QRegion::Ellipse));
        shaped.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shaped));
        qInstallMessageHandler(g_next);
        // each of the four at least once, so that the filter had work
        QVERIFY2(g_notices >= 4, qPrintable(QString::number(g_notices)));
        qWarning("a warning of the probe");
        QTest::ignoreMessage(QtWarningMsg, "a warning the probe expects");
        qWarning("a warning the probe expects");
    }
};

QTEST_MAIN(TestMainProbe)
#include "testmainprobe.moc"
