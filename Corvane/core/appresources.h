#pragma once
// Global resources prepared once at start-up and read-only afterwards: the
// UI text table (lanstr.h), the UI font family, the translator of the
// language and the twenty shared pictures from "./images/".

#include <QString>

class QPixmap;
class QTranslator;

// The program's version, as the log, the settings dialog, the main window
// and "cnt_net/config.json" show it.
constexpr char kProgramVersion[] = "18.0.2.2";

extern QString gFontfamily;

extern QPixmap* gpPixmapLogo;
extern QPixmap* gpPixmapBG;
extern QPixmap* gpPixmapTitle;
extern QPixmap* gpPixmapLine;
extern QPixmap* gpPixmapEdit;
extern QPixmap* gpPixmapSlideru;
extern QPixmap* gpPixmapSliderd;
extern QPixmap* gpPixmapSlidert;
extern QPixmap* gpPixmapButton[2]; // up, down
extern QPixmap* gpPixmapOUT[2];    // output lamp for state 0, state 1
extern QPixmap* gpPixmapMove[7];   // origin, up, down, left, right, enlarge, reduce
extern QPixmap* gpPixmapWarn;

// Fills the UI text table and loads the pictures; needs the application object.
void main_init();
// Loads the twenty pictures from the folder (ends with "/"); a missing file
// gives a null picture.
void loadGlobalPictures(const QString& imageDir = QStringLiteral("./images/"));
// The picture file names in load order (for the install folder and tests).
QStringList globalPictureFiles();

// Sets gFontfamily: the first family of the font file when it registers,
// else "Source Han Sans CN".
void chooseFontFamily(const QString& fontFile = QStringLiteral("./fonts/kopubheiti.otf"));
// The translator file of a language, empty for 0, 2 and 5.
QString translatorFileForLanguage(int lan, const QString& dir = QStringLiteral("./Translator/"));
// Installs the translator of the language when its file exists (whether or
// not it loads); returns it, or nullptr when none was installed. Never removed.
QTranslator* installLanguageTranslator(int lan, const QString& dir = QStringLiteral("./Translator/"));
