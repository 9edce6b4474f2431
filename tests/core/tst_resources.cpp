#include "appresources.h"
#include "lanstr.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

class TstResources : public QObject
{
    Q_OBJECT
    static QList<QPixmap*> allPictures()
    {
        QList<QPixmap*> all{gpPixmapLogo,    gpPixmapBG,      gpPixmapTitle,   gpPixmapLine,
                            gpPixmapEdit,    gpPixmapSlideru, gpPixmapSliderd, gpPixmapSlidert};
        all << gpPixmapButton[0] << gpPixmapButton[1] << gpPixmapOUT[0] << gpPixmapOUT[1];
        for (QPixmap* p : gpPixmapMove)
            all << p;
        all << gpPixmapWarn;
        return all;
    }

private slots:
    void missingFontFallsBack()
    {
        QTemporaryDir dir;
        chooseFontFamily(dir.filePath(QStringLiteral("fonts/kopubheiti.otf")));
        QCOMPARE(gFontfamily, QStringLiteral("Source Han Sans CN"));
    }

    void fontFileGivesItsFamily()
    {
        const QString system = QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc");
        if (!QFile::exists(system))
            QSKIP("fonts-wqy-zenhei is not installed");
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("fonts"));
        const QString file = dir.filePath(QStringLiteral("fonts/kopubheiti.otf"));
        QVERIFY(QFile::copy(system, file));
        chooseFontFamily(file);
        QVERIFY2(gFontfamily.contains(QStringLiteral("WenQuanYi")), qPrintable(gFontfamily));
    }

    void translatorPerLanguage_data()
    {
        QTest::addColumn<int>("lan");
        QTest::addColumn<QString>("file");
        QTest::newRow("Simplified Chinese") << 0 << "";
        QTest::newRow("English") << 1 << "trans_en_US.qm";
        QTest::newRow("Traditional Chinese") << 2 << "";
        QTest::newRow("Japanese") << 3 << "trans_ja_JP.qm";
        QTest::newRow("Vietnamese") << 4 << "trans_vi_VN.qm";
        QTest::newRow("Russian") << 5 << "";
        QTest::newRow("Korean") << 6 << "trans_ko_KR.qm";
    }
    void translatorPerLanguage()
    {
        QFETCH(int, lan);
        QFETCH(QString, file);
        // Every language file exists; only the chosen one may be installed.
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/Translator/");
        QDir().mkpath(folder);
        for (const char* n : {"trans_en_US.qm", "trans_ja_JP.qm", "trans_vi_VN.qm", "trans_ko_KR.qm"}) {
            QFile f(folder + QLatin1String(n));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a translation file"); // installed even though it does not load
        }
        QCOMPARE(translatorFileForLanguage(lan, folder), file.isEmpty() ? QString() : folder + file);
        QTranslator* t = installLanguageTranslator(lan, folder);
        QCOMPARE(t != nullptr, !file.isEmpty());
        if (t) {
            QVERIFY(t->isEmpty());
            QVERIFY(QCoreApplication::removeTranslator(t)); // it was installed
            delete t;
        }
    }

    void missingTranslatorInstallsNone()
    {
        QTemporaryDir dir;
        QCOMPARE(installLanguageTranslator(1, dir.path() + QStringLiteral("/")), nullptr);
    }

    void realTranslatorFileLoads()
    {
        const QString qm = qEnvironmentVariable("CORVANE_BUILD_DIR") + QStringLiteral("/Translator/");
        if (!QFile::exists(qm + QStringLiteral("trans_en_US.qm")))
            QSKIP("translator files not built");
        QTranslator* t = installLanguageTranslator(1, qm);
        QVERIFY(t);
        // Installed is not loaded: a broken file is installed too, and translates nothing.
        QVERIFY(!t->isEmpty());
        QCOMPARE(QCoreApplication::translate("WarnDialog", "确定"), QStringLiteral("Confirm"));
        QVERIFY(QCoreApplication::removeTranslator(t));
        delete t;
    }

    void missingPicturesAreNull()
    {
        QTemporaryDir dir;
        loadGlobalPictures(dir.path() + QStringLiteral("/"));
        const QList<QPixmap*> all = allPictures();
        QCOMPARE(all.size(), 20);
        for (QPixmap* p : all) {
            QVERIFY(p);
            QVERIFY(p->isNull());
        }
    }

    void mainInitFillsTableAndLoadsPictures()
    {
        const QString build = qEnvironmentVariable("CORVANE_BUILD_DIR");
        QVERIFY(QFile::exists(build + QStringLiteral("/images/background.png")));
        const QString old = QDir::currentPath();
        QVERIFY(QDir::setCurrent(build));
        main_init();
        QDir::setCurrent(old);
        for (QPixmap* p : allPictures())
            QVERIFY(!p->isNull());
        QCOMPARE(gpPixmapBG->size(), QSize(1920, 1080));
        QCOMPARE(gaLanStr[317 * LANSTR_COLS + 1], QStringLiteral("English"));
        QVERIFY(!gaLanStr[652 * LANSTR_COLS + 0].isEmpty());
        QVERIFY(gaLanStr[LANSTR_FILLED_ROWS * LANSTR_COLS + 0].isEmpty());
    }
};

QTEST_MAIN(TstResources)
#include "tst_resources.moc"
