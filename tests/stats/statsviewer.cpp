// The statistics screen on its own, until the main window hosts it: wires the
// statistics exactly as the main window will (wireStatistics), over fixture
// day files made by the program's own worker, can feed simulated cycles, and
// shows the screen full screen. Built with the tests, never installed.
//
//   statsviewer [--lang 0|1] [--folder DIR] [--cameras N] [--detects N] [--mode M]
//               [--now "yyyy-MM-dd hh:mm:ss"] [--simulate MS] [--tab K] [--detect-tab J]
//               [--day ROW] [--date-dialog] [--shot FILE]
//
// Without --folder it works in a fresh temporary folder with the factory
// template of the build ($CORVANE_BUILD_DIR, else the folder above the
// binary's). --now fixes the clock (default 2024-05-20 17:30:00, so shots are
// the same every time); --simulate feeds one detect every MS milliseconds
// against the wall clock instead. --shot saves a picture of the screen
// (the display itself under X, the window offscreen) and quits.

#include "appresources.h"
#include "commonWidget.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "miscfunc.h"
#include "resstatisticsdatabase.h"
#include "resstatisticsparam.h"
#include "statisticsexport.h"
#include "statisticsclock.h"
#include "statisticswidget.h"
#include "statisticswiring.h"
#include "wizardpara.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

class RecordSource : public QObject
{
    Q_OBJECT
signals:
    void sendRecord(int detect, int hour, QList<bool> cameraOK, bool lastDetect);

public:
    // One detect of a simulated cycle; about one camera result in twelve fails.
    void next(int cameras, int detects)
    {
        QList<bool> ok;
        for (int c = 0; c < cameras; ++c)
            ok << (m_rng.bounded(12) != 0);
        emit sendRecord(m_detect, QTime::currentTime().hour(), ok, m_detect + 1 == detects);
        m_detect = (m_detect + 1) % detects;
    }

private:
    QRandomGenerator m_rng{20240520};
    int m_detect = 0;
};

QString buildDir(const char* argv0)
{
    const QString env = qEnvironmentVariable("CORVANE_BUILD_DIR");
    if (!env.isEmpty())
        return env;
    return QFileInfo(QString::fromLocal8Bit(argv0)).absoluteDir().absoluteFilePath(QStringLiteral(".."));
}

CountDetect randomRow(QRandomGenerator& rng, int scale)
{
    CountDetect d;
    for (int h = 0; h < 24; ++h) {
        const int ok = int(rng.bounded(scale));
        d.OK << ok;
        d.NG << int(rng.bounded(qMax(1, ok / 8 + 1)));
    }
    return d;
}

CountGroup randomGroup(QRandomGenerator& rng, const QString& name, int cameras, int detects)
{
    CountGroup g;
    g.groupName = name;
    for (int c = 0; c < cameras; ++c) {
        CountCamera cam;
        for (int d = 0; d < detects; ++d)
            cam.data << randomRow(rng, 40);
        cam.total = randomRow(rng, 30);
        g.datas << cam;
    }
    for (int d = 0; d < detects; ++d)
        g.total.data << randomRow(rng, 35);
    g.total.total = randomRow(rng, 25);
    return g;
}

// Archived days before today, made by the program's own worker: five days,
// the last but one with two parameter groups.
void makeFixtureDays(const QDate& today, const QString& group, int cameras, int detects)
{
    QRandomGenerator rng(7);
    ResStatisticsDatabase worker(nullptr);
    for (int back = 5; back >= 1; --back) {
        CountGroupList day;
        day.date = today.addDays(-back).toString(QStringLiteral("yyyy-MM-dd"));
        day.groups << randomGroup(rng, group, cameras, detects);
        if (back == 2)
            day.groups << randomGroup(rng, QStringLiteral("Mould B"), cameras, detects);
        worker.slotSaveRecord(day.date, ResStatisticsParam::StuCountToJson(day), true);
    }
}

void saveShot(QWidget* screen, const QString& file)
{
    QPixmap shot;
    if (QGuiApplication::platformName() == QLatin1String("xcb") && QGuiApplication::primaryScreen())
        shot = QGuiApplication::primaryScreen()->grabWindow(0);
    else
        shot = screen->grab();
    if (!shot.save(file))
        std::fprintf(stderr, "statsviewer: cannot save %s\n", qPrintable(file));
    else
        std::printf("statsviewer: saved %s (%dx%d)\n", qPrintable(file), shot.width(), shot.height());
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser args;
    args.addHelpOption();
    const QCommandLineOption lang("lang", "UI language (0 Chinese, 1 English, ...).", "n", "0");
    const QCommandLineOption folder("folder", "Working folder (an install folder).", "dir");
    const QCommandLineOption cameras("cameras", "Cameras in use.", "n", "3");
    const QCommandLineOption detects("detects", "Detects per cycle.", "n", "2");
    const QCommandLineOption mode("mode", "I/O mode (sysFun).", "n", "0");
    const QCommandLineOption now("now", "Fixed clock.", "time", "2024-05-20 17:30:00");
    const QCommandLineOption simulate("simulate", "Feed a detect every MS ms (wall clock).", "ms");
    const QCommandLineOption tab("tab", "Camera tab to show.", "k", "0");
    const QCommandLineOption detectTab("detect-tab", "Detect tab to show.", "j", "0");
    const QCommandLineOption dayRow("day", "Row of the day list to show.", "row", "0");
    const QCommandLineOption shot("shot", "Save a picture of the screen and quit.", "file");
    const QCommandLineOption dateDialog("date-dialog", "Show the export's date dialog over the screen.");
    args.addOptions({lang, folder, cameras, detects, mode, now, simulate, tab, detectTab, dayRow, shot, dateDialog});
    args.process(app);

    gLan = args.value(lang).toInt();
    numCamera = qBound(1, args.value(cameras).toInt(), 8);
    gDNum = qBound(2, args.value(detects).toInt(), 8);
    gShowW = 1920;
    gShowH = 1080;

    const QString shotFile = args.isSet(shot) ? QFileInfo(args.value(shot)).absoluteFilePath() : QString();
    // The working folder: the statistics files are relative to it.
    const QString build = buildDir(argv[0]);
    std::unique_ptr<QTemporaryDir> temp;
    QString work = args.value(folder);
    if (work.isEmpty()) {
        temp = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/statsviewer-XXXXXX"));
        work = temp->path();
        QFile::copy(build + QStringLiteral("/data/paraGroup/default/ResStatisticsNULL.db"),
                    work + QStringLiteral("/ResStatisticsNULL.db"));
        // The kit's pictures, as an install folder has them.
        QDir().mkpath(work + QStringLiteral("/images"));
        const QDir images(build + QStringLiteral("/images"));
        for (const QString& f : images.entryList(QDir::Files))
            QFile::copy(images.filePath(f), work + QStringLiteral("/images/") + f);
    }
    QDir().mkpath(work);
    QDir::setCurrent(work);

    fillLanStrTable();
    chooseFontFamily();
    installLanguageTranslator(gLan, build + QStringLiteral("/Translator/"));
    static WizardPara settings;
    settings.isUseStatistics = 1;
    gpWPara = &settings;
    static WidgetUserPrompt prompt;
    UserPrompt::setInstance(&prompt);
    gpWarnBox = new WarnBox(nullptr);
    gpChooseBox = new ChooseBox(nullptr, 750, 370);

    const bool live = args.isSet(simulate);
    ManualStatisticsClock fixed(QDateTime::fromString(args.value(now), QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    if (!live)
        StatisticsClock::setInstance(&fixed);
    const QString group = QStringLiteral("Mould A");
    if (!QFile::exists(QStringLiteral("ResStatistics.db")))
        makeFixtureDays(statisticsNow().date(), group, numCamera, gDNum);

    RecordSource source;
    StatisticsWiring w;
    w.recordSource = &source;
    w.groupName = group;
    w.detectCount = gDNum;
    w.ioMode = args.value(mode).toInt();
    w.useStatistics = true;
    w.setStatusText = [](const QString& text) { std::printf("status: %s\n", qPrintable(text)); };
    const StatisticsWired wired = wireStatistics(w);

    // The running day so far: a cycle every 9 minutes from the morning start.
    if (!live) {
        const QDateTime end = fixed.now();
        fixed.set(wired.model->dayStartTime());
        while (fixed.now() < end) {
            for (int d = 0; d < gDNum; ++d)
                source.next(numCamera, gDNum);
            fixed.advance(9 * 60);
        }
        fixed.set(end);
    }

    StatisticsWidget* screen = wired.screen;
    // Full screen on the device's 1920 x 1080 display; a smaller (offscreen)
    // display would squeeze the fixed-size screen.
    const QScreen* display = QGuiApplication::primaryScreen();
    if (display && display->geometry().width() >= 1920 && display->geometry().height() >= 1080)
        screen->showFullScreen();
    else
        screen->show();
    screen->cameraTabs()->setCurrentIndex(args.value(tab).toInt());
    if (auto* page = screen->cameraPage(args.value(tab).toInt()))
        page->setCurrentIndex(args.value(detectTab).toInt());
    const int row = args.value(dayRow).toInt();
    if (row > 0 && row < screen->dayList()->count()) {
        screen->dayList()->setCurrentRow(row);
        screen->UpdateRecord(screen->dayList()->item(row));
    }

    if (args.isSet(dateDialog)) {
        auto* dates = new DateSeletDialog(screen);
        dates->move(screen->geometry().center() - dates->rect().center());
        dates->show();
    }

    QTimer feeder;
    int fed = 0;
    if (live) {
        QObject::connect(&feeder, &QTimer::timeout, [&] {
            source.next(numCamera, gDNum);
            ++fed;
        });
        feeder.start(qMax(10, args.value(simulate).toInt()));
    }
    if (args.isSet(shot)) {
        // Once the screen is up and shows the day asked for.
        auto* ready = new QTimer(screen);
        QObject::connect(ready, &QTimer::timeout, screen, [&, ready] {
            const bool dayShown = row == 0 || wired.model->shownDay().date == screen->dayList()->currentItem()->text();
            // With simulated cycles: once a hundred detects have been shown live.
            if (!screen->isVisible() || !dayShown || (live && fed < 100))
                return;
            ready->stop();
            screen->repaint();
            saveShot(screen, shotFile);
            app.quit();
        });
        ready->start(200);
    }
    return app.exec();
}

#include "statsviewer.moc"
