#include "appresources.h"

#include "lanstr.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QPixmap>
#include <QStringList>
#include <QTranslator>

QString gFontfamily;

QPixmap* gpPixmapLogo = nullptr;
QPixmap* gpPixmapBG = nullptr;
QPixmap* gpPixmapTitle = nullptr;
QPixmap* gpPixmapLine = nullptr;
QPixmap* gpPixmapEdit = nullptr;
QPixmap* gpPixmapSlideru = nullptr;
QPixmap* gpPixmapSliderd = nullptr;
QPixmap* gpPixmapSlidert = nullptr;
QPixmap* gpPixmapButton[2] = {nullptr, nullptr};
QPixmap* gpPixmapOUT[2] = {nullptr, nullptr};
QPixmap* gpPixmapMove[7] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
QPixmap* gpPixmapWarn = nullptr;

QStringList globalPictureFiles()
{
    return {QStringLiteral("logo.bmp"),      QStringLiteral("background.png"), QStringLiteral("title.png"),
            QStringLiteral("line.png"),      QStringLiteral("edit.png"),       QStringLiteral("slideru.png"),
            QStringLiteral("sliderd.png"),   QStringLiteral("slidert.png"),    QStringLiteral("buttonu.png"),
            QStringLiteral("buttond.png"),   QStringLiteral("OUT1.png"),       QStringLiteral("OUT0.png"),
            QStringLiteral("Origin.png"),    QStringLiteral("MoveUp.png"),     QStringLiteral("MoveDown.png"),
            QStringLiteral("MoveLeft.png"),  QStringLiteral("MoveRight.png"),  QStringLiteral("EnlargeScale.png"),
            QStringLiteral("ReductionScale.png"), QStringLiteral("warn.png")};
}

void loadGlobalPictures(const QString& imageDir)
{
    QPixmap** targets[] = {&gpPixmapLogo,    &gpPixmapBG,      &gpPixmapTitle,   &gpPixmapLine,
                         &gpPixmapEdit,    &gpPixmapSlideru, &gpPixmapSliderd, &gpPixmapSlidert,
                         &gpPixmapButton[0], &gpPixmapButton[1], &gpPixmapOUT[0], &gpPixmapOUT[1],
                         &gpPixmapMove[0], &gpPixmapMove[1], &gpPixmapMove[2], &gpPixmapMove[3],
                         &gpPixmapMove[4], &gpPixmapMove[5], &gpPixmapMove[6], &gpPixmapWarn};
    const QStringList files = globalPictureFiles();
    for (int i = 0; i < files.size(); ++i) {
        // Loaded once per process and kept for its whole life.
        if (!*targets[i])
            *targets[i] = new QPixmap;
        **targets[i] = QPixmap(imageDir + files.at(i)); // format from the file; missing -> null
    }
}

void main_init()
{
    fillLanStrTable();
    loadGlobalPictures();
}

void chooseFontFamily(const QString& fontFile)
{
    gFontfamily = QStringLiteral("Source Han Sans CN");
    const int id = QFontDatabase::addApplicationFont(fontFile);
    if (id != -1) {
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            gFontfamily = families.first();
    }
}

QString translatorFileForLanguage(int lan, const QString& dir)
{
    switch (lan) {
    case 1: return dir + QStringLiteral("trans_en_US.qm");
    case 3: return dir + QStringLiteral("trans_ja_JP.qm");
    case 4: return dir + QStringLiteral("trans_vi_VN.qm");
    case 6: return dir + QStringLiteral("trans_ko_KR.qm");
    default: return QString(); // 0, 2, 5: the Chinese source texts stand
    }
}

QTranslator* installLanguageTranslator(int lan, const QString& dir)
{
    const QString file = translatorFileForLanguage(lan, dir);
    if (file.isEmpty() || !QFile::exists(file))
        return nullptr;
    auto* translator = new QTranslator;
    translator->load(file); // installed even when loading fails: it then translates nothing
    QCoreApplication::installTranslator(translator);
    return translator;
}
