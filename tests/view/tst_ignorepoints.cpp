// Ignore masks: the files as they are found on the device (8, 1 and 24 bits,
// another size, cut short, an odd width whose rows are padded), the load and
// save rules of the view, failure points merged into a mask, a mask that
// ignores nothing (no pixels held, the file of zeros), and a write that fails.

#include "viewrig.h"

#include "ignoremask.h"

#include <QFile>
#include <QRegularExpression>

namespace {
// An 8-bit indexed picture with pixel (x, y) = (x * 3 + y * 7) % 256.
QImage patterned(int w, int h, bool greyPalette = true)
{
    QImage img(w, h, QImage::Format_Indexed8);
    QVector<QRgb> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = greyPalette ? qRgb(i, i, i) : qRgb(255 - i, i / 2, 17);
    img.setColorTable(table);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, static_cast<uint>((x * 3 + y * 7) % 256));
    return img;
}
unsigned char patternAt(int x, int y)
{
    return static_cast<unsigned char>((x * 3 + y * 7) % 256);
}
// A mask byte as the judgement takes it: an empty mask ignores nothing.
int maskAt(const std::vector<unsigned char>& mask, size_t i)
{
    return mask.empty() ? 0 : int(mask.at(i));
}
quint32 le32(const QByteArray& b, int at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
} // namespace

class TestIgnorePoints : public QObject
{
    Q_OBJECT
    ViewRig m_rig;

    std::unique_ptr<CammerWidget> view()
    {
        return std::make_unique<CammerWidget>(nullptr, 0, m_rig.info(0));
    }
    QString file(const QString& name) { return m_rig.dir.filePath(name); }

private slots:
    void initTestCase()
    {
        // an odd frame width: BMP rows are padded to 324 bytes
        const QJsonArray cams{QJsonObject{{"serial", "IGN00001"}, {"width", 322}, {"height", 48}, {"kind", 1}}};
        QVERIFY(m_rig.setUp(cams, 644, 96));
    }
    void init() { m_rig.reset(); }
    void cleanupTestCase() { m_rig.tearDown(); }

    void loadTable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("result");
        QTest::newRow("8-bit grey") << "grey8" << int(ignoremask::LoadResult::Loaded);
        QTest::newRow("8-bit other palette: the indexes") << "palette8" << int(ignoremask::LoadResult::Loaded);
        QTest::newRow("1-bit") << "mono" << int(ignoremask::LoadResult::WrongDepth);
        QTest::newRow("24-bit") << "rgb" << int(ignoremask::LoadResult::WrongDepth);
        QTest::newRow("another width") << "wide" << int(ignoremask::LoadResult::WrongSize);
        QTest::newRow("another height") << "high" << int(ignoremask::LoadResult::WrongSize);
        QTest::newRow("cut short") << "truncated" << int(ignoremask::LoadResult::Truncated);
        QTest::newRow("header cut short") << "shortheader" << int(ignoremask::LoadResult::Truncated);
        QTest::newRow("no picture") << "garbage" << int(ignoremask::LoadResult::Unreadable);
        QTest::newRow("missing") << "missing" << int(ignoremask::LoadResult::Missing);
    }
    void loadTable()
    {
        QFETCH(QString, kind);
        QFETCH(int, result);
        const int W = 322, H = 7;
        const QString path = file(QStringLiteral("mask-%1.bmp").arg(kind));
        if (kind == QLatin1String("grey8")) {
            QVERIFY(patterned(W, H).save(path));
        } else if (kind == QLatin1String("palette8")) {
            QVERIFY(patterned(W, H, false).save(path));
        } else if (kind == QLatin1String("mono")) {
            QImage img(W, H, QImage::Format_Mono);
            img.fill(1);
            QVERIFY(img.save(path));
        } else if (kind == QLatin1String("rgb")) {
            QImage img(W, H, QImage::Format_RGB32);
            img.fill(qRgb(1, 1, 1));
            QVERIFY(img.save(path));
        } else if (kind == QLatin1String("wide")) {
            QVERIFY(patterned(W + 1, H).save(path));
        } else if (kind == QLatin1String("high")) {
            QVERIFY(patterned(W, H + 1).save(path));
        } else if (kind == QLatin1String("truncated")) {
            QVERIFY(patterned(W, H).save(path));
            QFile f(path);
            QVERIFY(f.resize(f.size() - 100)); // the last row is incomplete
        } else if (kind == QLatin1String("shortheader") || kind == QLatin1String("garbage")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kind == QLatin1String("garbage") ? "not a picture at all" : "BM 18 bytes of it");
        }
        std::vector<unsigned char> mask(5, 9);
        QCOMPARE(int(ignoremask::loadMask(path, W, H, mask)), result);
        QCOMPARE(int(mask.size()), W * H);
        if (result == int(ignoremask::LoadResult::Loaded)) {
            for (int y = 0; y < H; ++y)
                for (int x : {0, 1, 161, 320, 321})
                    QCOMPARE(int(mask[static_cast<size_t>(y) * W + x]), int(patternAt(x, y)));
        } else {
            QVERIFY(std::all_of(mask.begin(), mask.end(), [](unsigned char b) { return b == 0; }));
        }
    }

    void savedMaskHasPaddedRows()
    {
        const int W = 322, H = 7;
        std::vector<unsigned char> data(W * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                data[static_cast<size_t>(y) * W + x] = patternAt(x, y);
        const QString path = file(QStringLiteral("saved.bmp"));
        QString error;
        QVERIFY2(ignoremask::saveMask(path, W, H, data.data(), {}, &error), qPrintable(error));
        // read independently: 8-bit indexed with the grey palette, rows of 324 bytes
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(bytes.size(), 54 + 256 * 4 + 324 * H);
        for (int y = 0; y < H; ++y) // the padding is zero, not whatever a buffer held
            QCOMPARE(bytes.mid(54 + 256 * 4 + 324 * y + W, 324 - W), QByteArray(324 - W, '\0'));
        QImage img(path);
        QCOMPARE(img.format(), QImage::Format_Indexed8);
        QCOMPARE(img.colorTable().value(200), qRgb(200, 200, 200));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                QCOMPARE(img.pixelIndex(x, y), int(patternAt(x, y)));
        // and back through the loader
        std::vector<unsigned char> back;
        QCOMPARE(int(ignoremask::loadMask(path, W, H, back)), int(ignoremask::LoadResult::Loaded));
        QCOMPARE(back, data);
    }

    void viewLoadRules_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("showIgnore");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("logged");
        QTest::newRow("good file, setting on") << "good" << 1 << true << false;
        QTest::newRow("good file, setting off: emptied") << "good" << 0 << false << false;
        QTest::newRow("another size: emptied") << "size" << 1 << false << true;
        QTest::newRow("24-bit: emptied") << "rgb" << 1 << false << true;
        QTest::newRow("cut short: emptied") << "truncated" << 1 << false << true;
        QTest::newRow("missing: empty") << "missing" << 1 << false << false;
    }
    void viewLoadRules()
    {
        QFETCH(QString, kind);
        QFETCH(int, showIgnore);
        QFETCH(bool, kept);
        QFETCH(bool, logged);
        const QString folder = m_rig.dir.filePath(QStringLiteral("cammer11"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/ignorepoint.bmp");
        if (kind == QLatin1String("good") || kind == QLatin1String("truncated")) {
            QVERIFY(patterned(322, 48).save(path));
            if (kind == QLatin1String("truncated")) {
                QFile f(path);
                QVERIFY(f.resize(f.size() - 1));
            }
        } else if (kind == QLatin1String("size")) {
            QVERIFY(patterned(320, 48).save(path)); // a camera of another resolution
        } else if (kind == QLatin1String("rgb")) {
            QImage img(322, 48, QImage::Format_RGB32);
            img.fill(Qt::white);
            QVERIFY(img.save(path));
        }
        m_rig.para.isShowIgnoreAlarm = showIgnore;
        if (logged)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ignore points .*taken as empty")));
        auto v = view();
        QCOMPARE(v->ignoreFile(0), path);
        QCOMPARE(int(v->ignoreMask[0].size()), kept ? 322 * 48 : 0);
        QCOMPARE(maskAt(v->ignoreMask[0], 47 * 322 + 321), kept ? int(patternAt(321, 47)) : 0);
        QCOMPARE(maskAt(v->ignoreMask[0], 5 * 322 + 7), kept ? int(patternAt(7, 5)) : 0);
        // the file now matches the mask (rewritten empty unless kept)
        QImage stored(path);
        QCOMPARE(stored.size(), QSize(322, 48));
        QCOMPARE(stored.format(), QImage::Format_Indexed8);
        QCOMPARE(stored.pixelIndex(321, 47), kept ? int(patternAt(321, 47)) : 0);
        QVERIFY(m_rig.host.warnings.isEmpty());
        // detect 1 had no file: empty, and written
        QVERIFY(QFile::exists(m_rig.dir.filePath(QStringLiteral("cammer12/ignorepoint.bmp"))));
    }

    void multiOutputModeHasEightMasks()
    {
        m_rig.para.sysFun = 3;
        gDNum = 3;
        auto v = view();
        for (int d = 0; d < 8; ++d) {
            QVERIFY(v->ignoreMask[d].empty());
            QVERIFY(QFile::exists(v->ignoreFile(d)));
        }
        std::vector<unsigned char>& mask = v->ignoreMaskOf(6);
        std::fill(mask.begin(), mask.end(), 5);
        v->SaveIgnorePoint(6);
        QCOMPARE(QImage(v->ignoreFile(6)).pixelIndex(100, 10), 5);
        v->DeleteIgnorePoint();
        QVERIFY(v->ignoreMask[6].empty());
        QCOMPARE(QImage(v->ignoreFile(6)).pixelIndex(100, 10), 0);
    }

    void failedSaveIsReported()
    {
        auto v = view();
        // a folder where the mask file should be
        const QString path = v->ignoreFile(1);
        QFile::remove(path);
        QVERIFY(QDir().mkpath(path));
        v->ignoreMaskOf(1)[3] = 255;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ignore points not saved")));
        v->SaveIgnorePoint(1);
        QCOMPARE(m_rig.host.warnings.size(), 1);
        QVERIFY(m_rig.host.warnings.first().contains(QStringLiteral("ignorepoint.bmp")));
        QCOMPARE(int(v->ignoreMask[1][3]), 255); // the mask in memory is unchanged
        QDir(path).removeRecursively();
    }

    void failurePointsMergeIntoTheMask()
    {
        m_rig.para.isShowIgnoreAlarm = 1;
        auto v = view();
        CammerSingleton& s = *v->savedSet;
        for (int k = 0; k < 3; ++k)
            addRectRoi(*v, s, 0, QRect(QPoint(10 + 200 * k, 10), QPoint(150 + 200 * k, 80)));
        QVERIFY(v->ignoreMask[0].empty()); // the first merged point gives the mask its pixels
        std::fill(v->alarmPointMask.begin(), v->alarmPointMask.end(), 0);
        // failure points in a checkerboard over the whole frame
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 322; ++x)
                v->alarmPointMask[static_cast<size_t>(y) * 322 + x] = (x + y) % 2 ? 255 : 0;
        auto setRect = [&v](int r, int x1, int y1, int x2, int y2) {
            v->failRects[0][r][0][0] = 1;
            int* f = v->failRects[0][r][1];
            f[0] = x1;
            f[1] = y1;
            f[2] = x2;
            f[3] = y2;
        };
        v->roiOK[0][0] = 0; // failed, small area: merged
        v->roiValue[0][0] = 40;
        setRect(0, 10, 10, 20, 20);
        v->roiOK[0][1] = 0; // failed, area above the limit: skipped
        v->roiValue[0][1] = 500;
        setRect(1, 100, 10, 110, 20);
        v->roiOK[0][2] = 1; // passed: left alone
        setRect(2, 200, 10, 210, 20);
        const QVector<int> skipped = v->MergeAlarmPoints(0, 100);
        QCOMPARE(skipped, QVector<int>{1});
        QCOMPARE(int(v->ignoreMask[0].size()), 322 * 48);
        const auto at = [&v](int x, int y) { return int(v->ignoreMask[0][static_cast<size_t>(y) * 322 + x]); };
        QCOMPARE(at(11, 10), 255); // a failure point inside
        QCOMPARE(at(10, 10), 0);   // no failure point there
        QCOMPARE(at(19, 18), 255); // the last column and row inside
        QCOMPARE(at(20, 19), 0);   // the rectangle's end is exclusive
        QCOMPARE(at(19, 20), 0);
        QCOMPARE(at(101, 10), 0);
        QCOMPARE(at(201, 10), 0);
        int marked = 0;
        for (unsigned char b : v->ignoreMask[0])
            marked += b != 0;
        QCOMPARE(marked, 50);
    }

    // A mask that ignores nothing holds no pixels, whichever way it got there;
    // one that ignores something holds the whole frame's.
    void maskHoldsPixelsOnlyWhileSomethingIsIgnored_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("held");
        QTest::newRow("no file") << "nofile" << false;
        QTest::newRow("file that ignores nothing") << "zerofile" << false;
        QTest::newRow("file with ignored points, setting off") << "pointsoff" << false;
        QTest::newRow("file with ignored points, setting on") << "points" << true;
        QTest::newRow("merge of failure rectangles without failure points") << "mergenothing" << false;
        QTest::newRow("merge of one failure point") << "mergeone" << true;
        QTest::newRow("merge, then delete the ignore points") << "mergedelete" << false;
    }
    void maskHoldsPixelsOnlyWhileSomethingIsIgnored()
    {
        QFETCH(QString, how);
        QFETCH(bool, held);
        const QString folder = m_rig.dir.filePath(QStringLiteral("cammer11"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/ignorepoint.bmp");
        m_rig.para.isShowIgnoreAlarm = how == QLatin1String("pointsoff") ? 0 : 1;
        if (how == QLatin1String("zerofile")) {
            const std::vector<unsigned char> zeros(322 * 48, 0);
            QString error;
            QVERIFY2(ignoremask::saveMask(path, 322, 48, zeros.data(), {}, &error), qPrintable(error));
        } else if (how == QLatin1String("points") || how == QLatin1String("pointsoff")) {
            QVERIFY(patterned(322, 48).save(path));
        }
        auto v = view();
        if (how.startsWith(QLatin1String("merge"))) {
            CammerSingleton& s = *v->savedSet;
            addRectRoi(*v, s, 0, QRect(QPoint(10, 10), QPoint(150, 80)));
            std::fill(v->alarmPointMask.begin(), v->alarmPointMask.end(), 0);
            if (how != QLatin1String("mergenothing"))
                v->alarmPointMask[12 * 322 + 15] = 255;
            v->alarmPointMask[40 * 322 + 300] = 255; // outside the failure rectangle
            v->roiOK[0][0] = 0;
            v->roiValue[0][0] = 1;
            v->failRects[0][0][0][0] = 1;
            const int rect[4] = {10, 10, 20, 20};
            std::copy(std::begin(rect), std::end(rect), v->failRects[0][0][1]);
            QVERIFY(v->MergeAlarmPoints(0, 100).isEmpty());
            if (how == QLatin1String("mergedelete")) {
                QCOMPARE(int(v->ignoreMask[0].size()), 322 * 48);
                v->DeleteIgnorePoint();
            }
        }
        QCOMPARE(v->ignoreMask[0].capacity() == 0, !held);
        QCOMPARE(int(v->ignoreMask[0].size()), held ? 322 * 48 : 0);
        QCOMPARE(int(v->ignoreMask[1].capacity()), 0);
        if (how == QLatin1String("mergeone")) {
            QCOMPARE(int(v->ignoreMask[0][12 * 322 + 15]), 255);
            QCOMPARE(int(std::count(v->ignoreMask[0].begin(), v->ignoreMask[0].end(), 0)), 322 * 48 - 1);
        }
        QVERIFY(m_rig.host.warnings.isEmpty());
    }

    // A mask that ignores nothing is stored as the 8-bit grey picture of
    // zeros it has always been: the bytes of a save of a mask of zeros, laid
    // out as an uncompressed bottom-up BMP with the grey palette.
    void maskThatIgnoresNothingIsSavedAsAPictureOfZeros()
    {
        const int W = 322, H = 48;
        const QString reference = file(QStringLiteral("zeros.bmp"));
        const std::vector<unsigned char> zeros(size_t(W) * H, 0);
        QString error;
        QVERIFY2(ignoremask::saveMask(reference, W, H, zeros.data(), ignoremask::greyPalette(), &error),
                 qPrintable(error));
        QFile ref(reference);
        QVERIFY(ref.open(QIODevice::ReadOnly));
        const QByteArray expected = ref.readAll();

        const QString folder = m_rig.dir.filePath(QStringLiteral("cammer11"));
        QDir(folder).removeRecursively();
        m_rig.para.isShowIgnoreAlarm = 1;
        auto v = view(); // no file: one is written
        QVERIFY(v->ignoreMask[0].empty());
        auto bytesOf = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QByteArray written = bytesOf(v->ignoreFile(0));
        QCOMPARE(written.size(), expected.size());
        QVERIFY(written == expected);

        // the known layout, read byte by byte
        const int stride = (W + 3) / 4 * 4;
        QCOMPARE(written.size(), 14 + 40 + 256 * 4 + stride * H);
        QCOMPARE(written.left(2), QByteArray("BM"));
        QCOMPARE(le32(written, 2), quint32(written.size()));
        QCOMPARE(le32(written, 10), quint32(14 + 40 + 256 * 4));
        QCOMPARE(le32(written, 18), quint32(W));
        QCOMPARE(le32(written, 22), quint32(H));
        QCOMPARE(int(uchar(written[28])), 8);
        QCOMPARE(le32(written, 30), quint32(0));
        for (int i = 0; i < 256; ++i)
            QCOMPARE(le32(written, 54 + 4 * i), quint32(i) | (quint32(i) << 8) | (quint32(i) << 16));
        const QByteArray pixels = written.mid(14 + 40 + 256 * 4);
        QCOMPARE(pixels.count('\0'), pixels.size());

        // saved again from memory after ignored points were deleted
        v->ignoreMaskOf(0)[7] = 255;
        v->SaveIgnorePoint(0);
        QVERIFY(bytesOf(v->ignoreFile(0)) != expected);
        v->DeleteIgnorePoint();
        QVERIFY(v->ignoreMask[0].empty());
        written = bytesOf(v->ignoreFile(0));
        QVERIFY(written == expected);
        QVERIFY(m_rig.host.warnings.isEmpty());
    }
};

QTEST_MAIN(TestIgnorePoints)
#include "tst_ignorepoints.moc"
