#pragma once
// The settings dialog inside the real main window (WindowRig: install folder,
// PARAM.db, RECORD.db, board simulator, recorded outside commands) on three
// simulated cameras with a journal of every camera call, their own value
// ranges and defaults, the third an infrared camera. Logins the dialog asks
// for are recorded and answered from a list; boxes are answered by text.

#include "../camera/camtestutil.h"
#include "../mainwindow/windowrig.h"
#include "../view/viewrig.h"

#include "boxanswerer.h"
#include "cammerwidget.h"
#include "commonWidget.h"
#include "edit.h"
#include "mouldcycle.h"
#include "wizardparawidget.h"

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace settingstest {

// Camera k: serial, value ranges and defaults of its own; the third an
// infrared camera.
inline QJsonObject cameraConfig(int k, QSize size = QSize(320, 240), bool colour = true)
{
    const int r = k + 1;
    QJsonObject cam{{"serial", QStringLiteral("SIMV000%1").arg(r)},
                    {"width", size.width()},
                    {"height", size.height()},
                    {"color", colour},
                    {"fps", 10},
                    {"ranges", QJsonObject{{"exposeTime", QJsonArray{1, 100 * r}},
                                           {"gain", QJsonArray{0, 10 * r}},
                                           {"sharp", QJsonArray{0, 20 * r}},
                                           {"contrast", QJsonArray{0, 30 * r}},
                                           {"gamma", QJsonArray{0, 40 * r}},
                                           {"saturation", QJsonArray{0, 50 * r}}}},
                    {"defaults", QJsonObject{{"exposeTime", 11 * r},
                                             {"adjustPlus", 2 * r},
                                             {"sharp", 3 * r},
                                             {"contrast", 4 * r},
                                             {"gamma", 5 * r},
                                             {"saturation", 6 * r},
                                             {"ThreeDNoise", r},
                                             {"TwoDNoise", 1},
                                             {"isHMirror", 1},
                                             {"isVMirror", 1}}},
                    {"frames", QJsonObject{{"generator", QJsonObject{{"seed", r}}}}}};
    if (k == 2)
        cam.insert("kind", 3); // infrared
    return cam;
}

// Live settings every case starts from: both detects, one detection
// algorithm, shading off, password switch off.
inline void baseSettings(WizardPara& p)
{
    p.sysFun = p.sysFunSaved = 0;
    p.isUse0 = 1;
    p.isHalfAuto = 0;
    p.isUseTempMatch = 1;
    p.isUseThreshold = p.isUseBlackArea = p.isUseWhiteArea = p.isUseWhiteNumber = p.isUseBlackNumber = 0;
    p.isUseSURF = p.isUseColorSpot = p.isUseAiDiff = p.isUseTemperature = p.isUseIngore = 0;
    p.isShowAll = 0;
    p.isAutoWDR = 0;
    p.isPswUsed = 0;
    p.isShowFactory = 1;
    // Inside every camera's ranges, so that filling the boxes clamps nothing.
    for (int c = 0; c < 3; ++c) {
        p.exposeTime[c] = 20 + c;
        p.gain[c] = 3;
        p.sharp[c] = 4;
        p.contrast[c] = 5;
        p.gamma[c] = 6;
        p.saturation[c] = 10;
        p.threeDNoise[c] = 0;
        p.isHMirror[c] = p.isVMirror[c] = p.twoDNoise[c] = 0;
    }
    p.CheckParamRange();
}

// rois defect ROIs (100 x 80 image pixels, five to a row) and templates
// template pictures (the camera's newest frame) for the first detects of
// every camera.
inline void teachDefects(RiDoWizard* w, int detects, int templates, int rois)
{
    for (int c = 0; c < numCamera; ++c) {
        CammerWidget& v = *w->cameraViews[c];
        CammerSingleton& s = *v.savedSet;
        for (int d = 0; d < detects; ++d) {
            s.roiCount[d] = 0;
            for (int r = 0; r < rois; ++r) {
                const QRect image(20 + (r % 5) * 120, 40 + (r / 5) * 200, 100, 80);
                const QRect screen(qRound(image.x() * v.imageSW), qRound(image.y() * v.imageSH),
                                   qRound(image.width() * v.imageSW), qRound(image.height() * v.imageSH));
                const int roi = addRectRoi(v, s, d, screen, FUNC_DEFECT);
                s.paramA[d][roi] = 40;
                s.paramB[d][roi] = 100;
                s.paramC[d][roi] = 3;
            }
            const int slotCount = std::min<int>(v.templateImages[d].size(), v.templateUsed[d].size());
            for (int slot = 0; slot < templates && slot < slotCount; ++slot) {
                std::vector<unsigned char>& t = v.templateSlot(d, slot);
                std::copy(v.grabFrame.begin(), v.grabFrame.end(), t.begin());
                v.templateUsed[d][size_t(slot)] = 1;
            }
            v.templateCount[d] = templates;
        }
    }
}

class SettingsRig
{
public:
    // Lays out the folder, loads the settings, installs the camera
    // configuration (cameras of the given frame size) and the login answer.
    bool prepare(QString* error, int cameras = 3, QSize size = QSize(320, 240), bool colour = true)
    {
        if (!m_configDir.isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        QJsonArray list;
        for (int k = 0; k < cameras; ++k)
            list << cameraConfig(k, size, colour);
        const QJsonObject config{{"virtual", QJsonObject{{"kind", 0},
                                                         {"control", QString()},
                                                         {"journal", QStringLiteral("simcam.journal")},
                                                         {"cameras", list}}},
                                 {"real", QJsonObject{{"cameras", QJsonArray()}}},
                                 {"analog", QJsonObject{{"cameras", QJsonArray()}}}};
        QFile f(m_configDir.filePath(QStringLiteral("simcameras.json")));
        if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(config).toJson()) < 0) {
            *error = QStringLiteral("camera configuration not written");
            return false;
        }
        f.close();
        qputenv("CORVANE_SIMCAM_CONFIG", f.fileName().toUtf8());
        WizardParaWidget::setLoginHandler([this](int action, bool perAccount) {
            logins << QStringLiteral("%1/%2").arg(action, 0, 16).arg(perAccount ? 1 : 0);
            return loginAnswers.isEmpty() ? loginDefault : loginAnswers.takeFirst();
        });
        return w.prepare(error);
    }
    ~SettingsRig() { WizardParaWidget::setLoginHandler(nullptr); }

    // The window is shown, as on the device: its dialogs are visible only then.
    RiDoWizard* build()
    {
        window = w.build();
        if (window)
            window->show();
        return window;
    }
    void destroy()
    {
        w.destroy();
        window = nullptr;
    }
    WizardParaWidget* dialog() const { return window ? window->settingsWidget() : nullptr; }

    // The window built again on the settings every case starts from, changed
    // by edit and stored, so that the dialog's saves start from them.
    bool rebuild(const std::function<void(WizardPara&)>& edit = nullptr)
    {
        settle();
        destroy();
        baseSettings(*gpWPara);
        if (edit)
            edit(*gpWPara);
        gpWPara->CheckParamRange();
        return gpWPara->SaveDatatoDB() && build() && dialog();
    }
    // The writes handed to the settings store so far have landed and been
    // told (the boxes they open answered meanwhile).
    static bool settle() { return ParameterManager::getInstance()->settingsStore().settle(30000); }

    // Between cases: the dialog closed, no login asked for, logins granted.
    void reset()
    {
        settle();
        if (dialog() && dialog()->isVisible())
            dialog()->hide();
        logins.clear();
        loginAnswers.clear();
        loginDefault = true;
    }

    // The settings database open, as after a start: a case that shuts down
    // closes it, and on the device nothing follows its command but the
    // restart. Cases that run after such a case start with this.
    bool openSettings()
    {
        QSqlDatabase& settings = ParameterManager::getInstance()->paramDB();
        return settings.isOpen() || settings.open();
    }

    // The dialog as the settings button opens it (no login with the password
    // switch off) over all cameras in the grid: the live settings in the
    // working copy, camera 1 edited.
    bool open()
    {
        window->shownView = numCamera;
        window->ChangeCammer();
        window->SlotSystemPara();
        if (!dialog()->isVisible())
            qWarning() << "settings dialog not opened: editors closed" << window->editorsClosed() << "screen state"
                       << window->cycle()->screenState;
        return dialog()->isVisible();
    }

    QString journalPath() const { return m_configDir.filePath(QStringLiteral("simcam.journal")); }
    // Journal lines of the setters ("<serial> <operation> <arguments>") from mark on.
    QStringList setterCalls(int mark = 0) const
    {
        QStringList out;
        const QList<camtest::JournalLine> lines = camtest::readJournal(journalPath());
        for (int i = mark; i < lines.size(); ++i) {
            const camtest::JournalLine& l = lines.at(i);
            if (l.operation.startsWith(QLatin1String("Set")) || l.operation == QLatin1String("OnceWhiteBalance"))
                out << QStringLiteral("%1 %2 %3").arg(l.serial, l.operation, l.args).trimmed();
        }
        return out;
    }
    int journalMark() const { return camtest::readJournal(journalPath()).size(); }

    // A value of the stored settings, read by the sqlite3 tool.
    QString stored(const QString& jsonPath) const
    {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), w.inst.filePath(QStringLiteral("PARAM.db")),
                      QStringLiteral("select json_extract(value, '%1') from sysparam where name = 'paramsjson'")
                          .arg(jsonPath)});
        sqlite.waitForFinished(10000);
        return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
    }

    WindowRig w;
    RiDoWizard* window = nullptr;
    QStringList logins;       // "<action in hex>/<per account>"
    QList<bool> loginAnswers; // taken one per login
    bool loginDefault = true;

private:
    QTemporaryDir m_configDir;
};

} // namespace settingstest
