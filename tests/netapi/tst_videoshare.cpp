// The screen video share in this process: the picture of the window as it
// painted it, the copier that puts each picture into a share of the test's
// own (private segment and semaphore) as I420, and the share's keys.

#include "network.h"
#include "quellon2tln.h"
#include "privatevideoshare.h"
#include "videoshare.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

namespace {

// Paints its left and right halves in two colours and counts its paints.
class TwoColours : public QWidget
{
public:
    QColor left = Qt::red;
    QColor right = Qt::blue;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width() / 2, height()), left);
        p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), right);
        ++paints;
    }
};

QImage solid(int level)
{
    QImage img(1920, 1080, QImage::Format_RGB32);
    img.fill(qRgb(level, 255 - level, level / 2));
    return img;
}

// The I420 bytes of a picture, made here with OpenCV.
QByteArray i420(const QImage& picture)
{
    const QImage bgra = picture.convertToFormat(QImage::Format_ARGB32);
    const cv::Mat pixels(bgra.height(), bgra.width(), CV_8UC4, const_cast<uchar*>(bgra.constBits()),
                         size_t(bgra.bytesPerLine()));
    cv::Mat out;
    cv::cvtColor(pixels, out, cv::COLOR_BGRA2YUV_I420);
    return QByteArray(reinterpret_cast<const char*>(out.data), int(out.total()));
}

// Far longer than any wait below: the copier's own period never decides a
// case.
constexpr int kLongPeriodMs = 20000;

} // namespace

class TstVideoShare : public QObject
{
    Q_OBJECT

private slots:
    // The picture is the one the window painted last: taking it paints
    // nothing, and a picture taken keeps its pixels when the window paints
    // again.
    void windowPictureIsThePaintedWindow()
    {
        TwoColours w;
        w.resize(320, 200);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.paints > 0);
        const VideoThread::Grab take = videoshare::windowPicture(&w);
        const int paints = w.paints;
        QImage first;
        QTRY_VERIFY(!(first = take()).isNull()); // once its buffers are made
        QCOMPARE(w.paints, paints);
        QCOMPARE(first.size(), w.size() * w.devicePixelRatio());
        QCOMPARE(first.pixelColor(10, 100), QColor(Qt::red));
        QCOMPARE(first.pixelColor(310, 100), QColor(Qt::blue));

        w.left = Qt::green;
        w.update();
        QTRY_VERIFY(w.paints > paints);
        const int repainted = w.paints;
        const QImage second = take();
        QCOMPARE(w.paints, repainted);
        QCOMPARE(second.pixelColor(10, 100), QColor(Qt::green));
        QCOMPARE(first.pixelColor(10, 100), QColor(Qt::red));
        w.hide();
    }

    // Each picture taken at link state 1 goes into the share once, without
    // waiting for the copier's period; below state 1 none is taken.
    void copier_data()
    {
        QTest::addColumn<int>("linkState");
        QTest::addColumn<int>("pictures");
        QTest::newRow("link up") << 1 << 3;
        QTest::newRow("link not usable") << -2 << 0;
    }
    void copier()
    {
        QFETCH(int, linkState);
        QFETCH(int, pictures);
        PrivateVideoShare share;
        QVERIFY(share.isValid());
        std::atomic<int> level {0}, grabs {0}, copies {0};
        VideoThread copier(
            share.table(), [linkState] { return linkState; },
            [&] {
                ++grabs;
                return solid(level.load());
            },
            kLongPeriodMs, nullptr, [&](qint64, qint64) { ++copies; });
        for (int n = 1; n <= 3; ++n) {
            level = 60 * n;
            copier.updateData_main2cache();
            if (linkState == 1)
                QTRY_VERIFY_WITH_TIMEOUT(share.bytes() == i420(solid(60 * n)), 10000);
        }
        copier.idestory();
        QCOMPARE(grabs.load(), pictures);
        QCOMPARE(copies.load(), pictures);
    }

    // Two monitors on one machine, each with its own key folder, get a
    // segment and a semaphore each, keyed as the device keys them from
    // "/tmp".
    void sharePerKeyFolder()
    {
        QTemporaryDir folders[2];
        KQZ_NETMN monitors[2];
        VideoShareInfo shares[2];
        for (int m = 0; m < 2; ++m) {
            QVERIFY(folders[m].isValid());
            monitors[m].agentLink->setVideoKeyFolder(folders[m].path());
            monitors[m].agentLink->createVideoShare(0, 1920, 1080);
            shares[m] = monitors[m].agentLink->shares().value(0);
        }
        for (int m = 0; m < 2; ++m) {
            QVERIFY(shares[m].shmid >= 0 && shares[m].semid >= 0 && shares[m].shmaddr);
            struct shmid_ds segment;
            QCOMPARE(shmctl(shares[m].shmid, IPC_STAT, &segment), 0);
            QCOMPARE(int(segment.shm_perm.__key), int(ftok(QFile::encodeName(folders[m].path()).constData(), 1000)));
            struct semid_ds semaphore;
            QCOMPARE(semctl(shares[m].semid, 0, IPC_STAT, &semaphore), 0);
            QCOMPARE(int(semaphore.sem_perm.__key), int(ftok(QFile::encodeName(folders[m].path()).constData(), 2000)));
        }
        QVERIFY(shares[0].shmid != shares[1].shmid);
        QVERIFY(shares[0].semid != shares[1].semid);
        for (KQZ_NETMN& m : monitors) {
            QTest::ignoreMessage(QtInfoMsg, "destoryVideoShare");
            QTest::ignoreMessage(QtInfoMsg, "end destoryVideoShare");
            m.agentLink->destoryVideoShare();
        }
    }
};

QTEST_MAIN(TstVideoShare)
#include "tst_videoshare.moc"
