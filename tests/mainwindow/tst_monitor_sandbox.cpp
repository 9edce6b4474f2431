#include "corvanesandbox.h"
class TstMonitorSandbox : public QObject
{
    Q_OBJECT
private slots:
    void nothing() {}
};
CORVANE_SANDBOX_TEST_MAIN(TstMonitorSandbox)
#include "tst_monitor_sandbox.moc"
