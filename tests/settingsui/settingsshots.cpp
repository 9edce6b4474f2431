// Screenshots of the settings dialog for looking at (not a test): the five
// pages in front of the main window on two simulated cameras, and the
// camera page's simple display, centred and slid aside.
//
//   xvfb-run -s "-screen 0 1920x1080x24" settingsshots <folder> <language: 0 Chinese, 1 English> <I/O mode: 0 or 3>

#include "settingsrig.h"

#include "appresources.h"
#include "recordviewer.h"

#include <QPushButton>
#include <QTranslator>

#include <cstdio>

using namespace settingstest;

namespace {
void settle(int ms = 300)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(RiDoWizard* window, const QString& folder, const QString& name)
{
    settle();
    const QString path = QDir(folder).filePath(name + ".png");
    const bool ok = window->grab().save(path);
    std::printf("%s %s\n", ok ? "saved" : "NOT saved", qPrintable(path));
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: settingsshots <folder> <language> <I/O mode>\n");
        return 2;
    }
    const QString folder = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int lan = QString::fromLocal8Bit(argv[2]).toInt();
    const int mode = QString::fromLocal8Bit(argv[3]).toInt();
    QDir().mkpath(folder);

    SettingsRig rig;
    QString error;
    if (!rig.prepare(&error, 2)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    gLan = lan;
    installLanguageTranslator(lan, QStringLiteral(SETTINGSSHOTS_QM_DIR "/"));
    baseSettings(*gpWPara);
    gpWPara->sysFun = gpWPara->sysFunSaved = mode;
    gpWPara->detectNum = 5;
    for (int k = 0; k < 8; ++k) {
        gpWPara->CurOutDetectNo[k] = k < 5 ? k : -1;
        gpWPara->CurDetectTrigin[k] = k;
    }
    gpWPara->CheckParamRange();
    RiDoWizard* window = rig.build();
    if (!window || !rig.open())
        return 1;
    WizardParaWidget* d = rig.dialog();
    const QString prefix = QStringLiteral("settings-%1-mode%2-").arg(lan ? "en" : "zh").arg(mode);
    bool ok = save(window, folder, prefix + "1-common");
    d->SlotToCamera();
    ok = save(window, folder, prefix + "2-camera") && ok;
    d->SlotToIO();
    ok = save(window, folder, prefix + "3-io") && ok;
    d->SlotToAdvance();
    ok = save(window, folder, prefix + "4-advanced") && ok;
    d->SlotToRecord();
    // The records are read on the viewer's thread and shown when they come.
    ok = QTest::qWaitFor([d] { return !d->recordViewer()->isReading(); }, 20000) && ok;
    ok = save(window, folder, prefix + "5-record") && ok;
    d->SlotToCamera();
    d->showModeButton->click();
    ok = save(window, folder, prefix + "6-simple") && ok;
    d->slideToggle->click();
    ok = save(window, folder, prefix + "7-simple-slid") && ok;
    d->hide();
    rig.destroy();
    return ok ? 0 : 1;
}
