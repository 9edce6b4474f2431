// xshot: saves what an X display shows as PNG pictures.
//
//   xshot OUTPUT.png
//       one picture of the whole screen
//   xshot --every SECONDS [--keep N] FOLDER
//       a picture every SECONDS into FOLDER as screen-<yyyyMMdd-hhmmss>.png,
//       also saved as screen-latest.png; only the newest N (default 20) are
//       kept; runs until it is ended
//
// The display is $DISPLAY; the program always talks X11 to it. A picture
// that the disk refuses (full) is not saved and says so on standard error:
// the file it would have replaced, screen-latest.png too, stays as it was.
#include "atomicfile.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QTimer>

namespace {
// The screen as PNG bytes (empty when there is no screen). The picture is
// made in memory: Qt's own save to a file answers true for a file the disk
// left empty.
QByteArray grab()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QByteArray();
    const QPixmap shot = screen->grabWindow(0);
    QByteArray png;
    QBuffer buffer(&png);
    if (shot.isNull() || !buffer.open(QIODevice::WriteOnly) || !shot.save(&buffer, "PNG"))
        return QByteArray();
    return png;
}

bool save(const QString& path, const QByteArray& png)
{
    QString error;
    if (!png.isEmpty() && AtomicFile::write(path, png, &error))
        return true;
    QTextStream(stderr) << "xshot: " << path << " not saved: " << (png.isEmpty() ? "no picture" : error) << "\n";
    return false;
}

void keepNewest(const QDir& dir, int keep)
{
    const QStringList shots =
        dir.entryList({QStringLiteral("screen-2*.png")}, QDir::Files, QDir::Name | QDir::Reversed);
    for (int i = keep; i < shots.size(); ++i)
        QFile::remove(dir.filePath(shots.at(i)));
}

void shootInto(const QDir& dir, int keep)
{
    const QString name = QStringLiteral("screen-%1.png").arg(QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss"));
    const QByteArray png = grab();
    if (!save(dir.filePath(name), png))
        return;
    save(dir.filePath(QStringLiteral("screen-latest.png")), png);
    keepNewest(dir, keep);
}
} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    int every = 0;
    int keep = 20;
    while (args.size() > 1 && args.first().startsWith(QLatin1String("--"))) {
        const QString opt = args.takeFirst();
        bool ok = false;
        const int value = args.takeFirst().toInt(&ok);
        if (!ok || value <= 0) {
            err << "xshot: bad value for " << opt << "\n";
            return 2;
        }
        if (opt == QLatin1String("--every"))
            every = value;
        else if (opt == QLatin1String("--keep"))
            keep = value;
        else {
            err << "xshot: unknown option " << opt << "\n";
            return 2;
        }
    }
    if (args.size() != 1) {
        err << "usage: xshot OUTPUT.png | xshot --every SECONDS [--keep N] FOLDER\n";
        return 2;
    }
    if (every == 0)
        return save(args.first(), grab()) ? 0 : 1;

    QDir dir(args.first());
    if (!dir.mkpath(QStringLiteral("."))) {
        err << "xshot: cannot create " << dir.path() << "\n";
        return 1;
    }
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { shootInto(dir, keep); });
    timer.start(every * 1000);
    shootInto(dir, keep);
    return app.exec();
}
