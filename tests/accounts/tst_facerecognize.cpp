// The face recogniser with the real face library, Debian's landmark model and
// the network generated into the build tree: faces and descriptors of the
// committed pictures, one job at a time, models that cannot be used, and the
// peak signal-to-noise ratio of the still-image gate.
#include "facerecognize.h"
#include "facetestutil.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <limits>

using namespace facetest;

Q_DECLARE_METATYPE(cv::Size)

class TstFaceRecognize : public QObject
{
    Q_OBJECT

    FaceRecognize* m_face = nullptr;
    QTemporaryDir m_tmp;

    struct Result
    {
        QVector<double> descriptors;
        QVector<QRect> faces;
        cv::Mat image;
        int positions = 0;
        bool fromGuiThread = true;
    };

    // One job on the image; its results once the job has ended.
    Result recognize(const cv::Mat& image)
    {
        Result r;
        ResultRecorder rec(m_face);
        m_face->face_recognize(image);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!rec.results.isEmpty(), 60000); }();
        // The busy flag clears after both signals were sent.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!m_face->isBusy(), 10000); }();
        QCoreApplication::processEvents();
        if (rec.results.isEmpty())
            return r;
        r.descriptors = rec.results.first().descriptors;
        r.faces = rec.results.first().faces;
        r.image = rec.results.first().image;
        r.positions = rec.positions.size();
        if (!rec.positions.isEmpty()) {
            [&] { QCOMPARE(rec.positions.first(), r.faces); }();
            [&] { QCOMPARE(rec.order, (QStringList{"data", "position"})); }();
        }
        r.fromGuiThread = rec.emitter == QThread::currentThread();
        return r;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_face = new FaceRecognize(this);
        QVERIFY2(m_face->init(landmarkModel(), testNetwork()), "the models do not load");
        QVERIFY(m_face->isModelLoaded());
    }

    void facesOfThePictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<cv::Size>("frame");
        QTest::addColumn<int>("faces");
        QTest::newRow("one face 640x480") << "face_one.png" << cv::Size(640, 480) << 1;
        QTest::newRow("one face 1280x1024") << "face_one.png" << cv::Size(1280, 1024) << 1;
        QTest::newRow("face and mirror 640x480") << "face_two.png" << cv::Size(640, 480) << 2;
        QTest::newRow("face and mirror 800x600") << "face_two.png" << cv::Size(800, 600) << 2;
        QTest::newRow("grey") << "grey.png" << cv::Size(640, 480) << 0;
    }
    void facesOfThePictures()
    {
        QFETCH(QString, name);
        QFETCH(cv::Size, frame);
        QFETCH(int, faces);
        const cv::Mat crop = centreHalf(picture(name, frame));
        QVERIFY(!crop.empty());
        const Result r = recognize(crop);
        QCOMPARE(r.faces.size(), faces);
        QCOMPARE(r.descriptors.size(), faces * FaceRecognize::kDescriptorSize);
        // A position report follows only a result with faces.
        QCOMPARE(r.positions, faces > 0 ? 1 : 0);
        QVERIFY(!r.fromGuiThread);
        QCOMPARE(r.image.size(), crop.size());
        QCOMPARE(cv::norm(r.image, crop, cv::NORM_INF), 0.0);
        for (const QRect& face : r.faces) {
            QVERIFY2(QRect(0, 0, crop.cols, crop.rows).intersects(face), "face outside the picture");
            QVERIFY(face.width() > 40 && face.height() > 40);
        }
        for (double v : r.descriptors)
            QVERIFY(std::isfinite(v));
    }

    // The generated network tells the committed faces apart, and the same
    // picture always gives the same values: what the login tests rely on.
    void descriptorsTellFacesApart()
    {
        const cv::Mat one = centreHalf(picture("face_one.png", cv::Size(640, 480)));
        cv::Mat mirrored;
        cv::flip(one, mirrored, 1);
        const Result a = recognize(one);
        const Result again = recognize(one.clone());
        const Result m = recognize(mirrored);
        QCOMPARE(a.descriptors.size(), 128);
        QCOMPARE(again.descriptors, a.descriptors);
        QCOMPARE(m.descriptors.size(), 128);
        QVERIFY2(distance(a.descriptors, m.descriptors) > 0.25 * 4,
                 qPrintable(QString::number(distance(a.descriptors, m.descriptors))));
    }

    void imageWhileBusyIsDropped()
    {
        const cv::Mat one = centreHalf(picture("face_one.png", cv::Size(640, 480)));
        const cv::Mat grey = centreHalf(picture("grey.png", cv::Size(640, 480)));
        ResultRecorder rec(m_face);
        m_face->face_recognize(one);
        QVERIFY(m_face->isBusy());
        m_face->face_recognize(grey); // dropped, not queued
        QTRY_VERIFY_WITH_TIMEOUT(!rec.results.isEmpty(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_face->isBusy(), 10000);
        QCoreApplication::processEvents();
        QCOMPARE(rec.results.size(), 1);
        QCOMPARE(rec.results.first().faces.size(), 1);
        // Free again: the next image starts a job.
        m_face->face_recognize(grey);
        QVERIFY(m_face->isBusy());
        QTRY_COMPARE_WITH_TIMEOUT(rec.results.size(), 2, 60000);
        QCOMPARE(rec.results.last().faces.size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!m_face->isBusy(), 10000);
    }

    void unfitImagesStartNoJob()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("face recognition refuses an image"));
        for (const cv::Mat& m : {cv::Mat(), cv::Mat(48, 64, CV_8UC1, cv::Scalar(9)),
                                 cv::Mat(48, 64, CV_8UC4, cv::Scalar(9, 9, 9, 9)),
                                 cv::Mat(48, 64, CV_16UC3, cv::Scalar(9, 9, 9))}) {
            m_face->face_recognize(m);
            QVERIFY(!m_face->isBusy());
        }
    }

    void destroyedWhileAJobRuns()
    {
        auto* other = new FaceRecognize;
        QVERIFY(other->init(landmarkModel(), testNetwork()));
        auto* rec = new ResultRecorder(other);
        other->face_recognize(centreHalf(picture("face_one.png", cv::Size(640, 480))));
        QVERIFY(other->isBusy());
        delete other; // waits for the job
        QCoreApplication::processEvents();
        QCOMPARE(rec->results.size(), 1); // the job finished before the object went
        delete rec;
    }

    void unusableModels_data()
    {
        QTest::addColumn<QString>("broken");  // "shape" or "network"
        QTest::addColumn<QString>("damage");  // "missing", "truncated", "garbage", "swapped"
        QTest::newRow("landmarks missing") << "shape" << "missing";
        QTest::newRow("landmarks truncated") << "shape" << "truncated";
        QTest::newRow("network missing") << "network" << "missing";
        QTest::newRow("network truncated") << "network" << "truncated";
        QTest::newRow("network garbage") << "network" << "garbage";
        QTest::newRow("network is the landmark file") << "network" << "swapped";
    }
    void unusableModels()
    {
        QFETCH(QString, broken);
        QFETCH(QString, damage);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(linkModels(dir.path()));
        const QString shape = dir.filePath(FaceRecognize::kShapeModelFile);
        const QString network = dir.filePath(FaceRecognize::kNetworkModelFile);
        const QString target = broken == "shape" ? shape : network;
        const QString source = broken == "shape" ? landmarkModel() : testNetwork();
        QFile::remove(target);
        if (damage == "truncated") {
            QVERIFY(writeTruncated(source, target, 4096));
        } else if (damage == "garbage") {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray bytes(100000, '\0');
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char((i * 7919 + 13) & 0xff);
            f.write(bytes);
        } else if (damage == "swapped") {
            QVERIFY(QFile::link(landmarkModel(), target));
        }
        const QString reason = damage == "missing" ? QStringLiteral("no such file") : QStringLiteral(".+");
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^face login unavailable: model %1 cannot be used: %2$")
                                                    .arg(QRegularExpression::escape(target), reason)));
        FaceRecognize face;
        QVERIFY(!face.init(shape, network));
        QVERIFY(!face.isModelLoaded());
        face.face_recognize(centreHalf(picture("face_one.png", cv::Size(640, 480))));
        QVERIFY(!face.isBusy());
        QVector<double> d;
        QVector<QRect> r;
        QVERIFY(!face.describe(centreHalf(picture("face_one.png", cv::Size(640, 480))), d, r));
    }

    void psnr_data()
    {
        QTest::addColumn<cv::Mat>("a");
        QTest::addColumn<cv::Mat>("b");
        QTest::addColumn<double>("expected"); // +inf for identical
        cv::Mat base(8, 8, CV_8UC3);
        cv::randu(base, cv::Scalar::all(30), cv::Scalar::all(200));
        cv::Mat plusOne = base + cv::Scalar::all(1);
        cv::Mat minusOne = base - cv::Scalar::all(1);
        QTest::newRow("identical") << base << base.clone() << std::numeric_limits<double>::infinity();
        QTest::newRow("+1 everywhere") << base << plusOne << 10.0 * std::log10(65025.0);
        QTest::newRow("-1 everywhere") << base << minusOne << 10.0 * std::log10(65025.0);
        // One value in four off by 51: mse = 51 * 51 / 4 = 650.25, exactly 20 dB.
        cv::Mat quarter = base.clone();
        for (int i = 0; i < int(quarter.total() * 3); i += 4)
            quarter.data[i] = uchar(quarter.data[i] + 51 <= 255 ? quarter.data[i] + 51 : quarter.data[i] - 51);
        QTest::newRow("exactly 20 dB") << base << quarter << 20.0;
        QTest::newRow("other size") << base << cv::Mat(8, 9, CV_8UC3, cv::Scalar::all(0)) << 0.0;
        QTest::newRow("other type") << base << cv::Mat(8, 8, CV_8UC1, cv::Scalar::all(0)) << 0.0;
        QTest::newRow("empty") << cv::Mat() << base << 0.0;
    }
    void psnr()
    {
        QFETCH(cv::Mat, a);
        QFETCH(cv::Mat, b);
        QFETCH(double, expected);
        const double p = GetPSNR(a, b);
        if (std::isinf(expected))
            QVERIFY(std::isinf(p) && p > 0);
        else
            QCOMPARE(p, expected);
    }
    void psnrPlusOneIs48dB()
    {
        cv::Mat a(4, 4, CV_8UC3, cv::Scalar::all(100));
        QCOMPARE(QString::number(GetPSNR(a, a + cv::Scalar::all(1)), 'f', 2), QStringLiteral("48.13"));
    }
};

QTEST_GUILESS_MAIN(TstFaceRecognize)
#include "tst_facerecognize.moc"
