#pragma once
// The settings dialog: one 1800 x 950 panel in front of the main window with
// five pages (Common, Camera, I/O, Advanced, Record) of touch controls over
// the working copy of the settings (gpWParaBak). It fills its controls from
// the working copy each time it is shown, previews camera values on the
// cameras at once, and its Confirm (accept) makes the working copy live,
// records and applies the changes. One file per topic:
//   wizardparabuild.cpp       construction of the pages and their controls
//   wizardparapages.cpp       filling, page layout, page logins, count reset
//   wizardparapaint.cpp       headings, title bar and background
//   wizardparacamera.cpp      the camera page's live preview
//   wizardparaaccept.cpp      Confirm: check, record, save and apply
//   wizardparashutdown.cpp    power off / restart
//   wizardparalanguage.cpp    language switch
//   wizardparasubdialogs.cpp  defect defaults, manufacturer dialogs, image
//                             copy settings, I/O pages, I/O names
//   wizardparagroups.cpp, wizardparamaintenance.cpp, wizardparaexport.cpp,
//   wizardpararecord.cpp      parameter groups, maintenance actions, data
//                             export and the record page, each handing on to
//                             its own component (ParamGroupActions,
//                             MaintenanceActions, DataExport, RecordViewer)
//
// GUI thread only.

#include "iowidget.h"
#include "savenotice.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CammerWidget;
class CheckBox;
class DataExport;
class ChooseCaliNumWidget;
class ColorButton;
class ComboBox;
class Edit;
class EditBox;
class FuzzyComboBox;
class MaintenanceActions;
class ModifyTimeWidget;
class ParamGroupActions;
class QComboBox;
class QJsonObject;
class QListWidget;
class QListWidgetItem;
class QPainter;
class QPushButton;
class QTableView;
class RadioButtonGroup;
class RecordViewer;
class SettingsChanges;
class SettingsHost;
class WizardPara;

class WizardParaWidget : public QWidget, public IOPageHost
{
    Q_OBJECT
public:
    enum Page { PageCommon = 0, PageCamera = 1, PageNetwork = 2, PageIO = 3, PageAdvanced = 4, PageRecord = 5 };

    // host: the main window's services (not owned; kept for the dialog's life).
    WizardParaWidget(QWidget* parent, SettingsHost* host);
    ~WizardParaWidget() override;

    // How a guarded page or action asks for a login: AccountManager::login by
    // default; tests install their own answer. nullptr restores the default.
    using LoginHandler = std::function<bool(int action, bool perAccount)>;
    static void setLoginHandler(LoginHandler handler);
    static bool askLogin(int action, bool perAccount);

    // ---- filling and page layout (wizardparapages.cpp)
    void WizardParaInit();
    void DoChangePage() override;
    void ResetReCheck1Text(const QString& text) override;
    void showDialog() override { show(); }
    // True when the live mode is the multi-output mode or index < 4: which
    // output-level combos exist, are filled and are shown.
    bool checkOutputNum(int index) const;
    void ResetEBoxTrigDelayPos(int detects);

    // ---- camera page (wizardparacamera.cpp)
    void setCamerParamRange();

    // ---- state the main window, the I/O pages and tests read
    int currentPage() const { return m_page; }
    int editedCamera() const { return m_camera; }
    bool isSimpleDisplay() const { return m_simpleDisplay != 0; }
    bool shadingOffPending() const { return m_shadingOff; }
    SettingsHost* host() const { return m_host; }
    IOWidget* ioWidget() const { return m_ioWidget; }
    ModifyTimeWidget* modifyTimeWidget() const { return m_modifyTime; }
    ChooseCaliNumWidget* chooseCaliNumWidget() const { return m_chooseCaliNum; }
    ParamGroupActions* paramGroups() const { return m_groups; }
    MaintenanceActions* maintenance() const { return m_maintenance; }
    DataExport* dataExport() const { return m_export; }
    // Null until the record page's first visit.
    RecordViewer* recordViewer() const { return m_records; }
    // The live mode when the dialog was built decides its multi-detect controls.
    bool builtForMultiDetect() const { return m_multiDetect; }

    // ---- controls (children of the dialog)
    // Common page
    EditBox* delayBox[8] = {};
    EditBox* reCheckTimesBox = nullptr;
    EditBox* reCheckDelayBox = nullptr;
    EditBox* filterSizeBox = nullptr;
    EditBox* alarmAreaBox = nullptr;
    CheckBox* useProductBox = nullptr;
    CheckBox* halfAutoBox = nullptr;
    CheckBox* findShapeBox = nullptr;
    CheckBox* passwordBox = nullptr;
    ColorButton* resetCountButton = nullptr;
    ComboBox* languageCombo = nullptr;
    ColorButton* shutDownButton = nullptr;
    // Camera page
    EditBox* exposureBox = nullptr;
    EditBox* gainBox = nullptr;
    EditBox* sharpBox = nullptr;
    EditBox* contrastBox = nullptr;
    EditBox* gammaBox = nullptr;
    EditBox* saturationBox = nullptr;
    EditBox* noise3DBox = nullptr;
    EditBox* speedBox = nullptr;
    CheckBox* autoWDRBox = nullptr;
    CheckBox* noise2DBox = nullptr;
    CheckBox* vMirrorBox = nullptr;
    CheckBox* hMirrorBox = nullptr;
    CheckBox* colourBox = nullptr;
    CheckBox* grayHueBox = nullptr;
    CheckBox* externalTriggerBox = nullptr;
    CheckBox* alarmStopUpdateBox = nullptr;
    CheckBox* showAllBox = nullptr;
    // The 13 algorithm switches, in table order: "isUseTempMatch",
    // "isUseThreshold", "isUseIngore", "isUseFindShape", "isUseBlackArea",
    // "isUseWhiteArea", "isUseWhiteNumber", "isUseBlackNumber",
    // "isImageNormalize", "isUseSURF", "isUseColorSpot", "isUseAiDiff",
    // "isUseTemperature".
    CheckBox* algorithmBox[13] = {};
    ColorButton* restoreDefaultsButton = nullptr;
    ColorButton* whiteBalanceButton = nullptr;
    ColorButton* showModeButton = nullptr;
    ColorButton* switchCameraButton = nullptr;
    ColorButton* internalParamButton = nullptr;
    ColorButton* reorderButton = nullptr;
    QPushButton* slideToggle = nullptr;
    // I/O page
    EditBox* safedoorDelayBox = nullptr;
    EditBox* preCutBox = nullptr;
    EditBox* pulse0Box = nullptr;
    EditBox* pulse1Box = nullptr;
    EditBox* pulse3Box = nullptr;
    EditBox* minInTimeBox = nullptr;
    ComboBox* syncBackInCombo = nullptr;
    ComboBox* useBackInCombo = nullptr;
    ComboBox* syncBackOutCombo = nullptr;
    ComboBox* useBackOutCombo = nullptr;
    ComboBox* outputLevelCombo[9] = {};
    QList<CheckBox*> ioCheckBoxes;   // the 17 switches, left column then right
    ColorButton* ioSpecialButton = nullptr;
    ComboBox* comCombo = nullptr;
    ComboBox* modeCombo = nullptr;
    ComboBox* leftRightCombo = nullptr;
    ColorButton* customIOButton = nullptr;
    ColorButton* ioNameButton = nullptr;
    // Advanced page
    Edit* groupNameEdit = nullptr;
    FuzzyComboBox* groupList = nullptr;
    ColorButton* backupButton = nullptr;
    ColorButton* restoreGroupButton = nullptr;
    ColorButton* deleteGroupButton = nullptr;
    ColorButton* exportDataButton = nullptr;
    ColorButton* updateAppButton = nullptr;
    ColorButton* modifyTimeButton = nullptr;
    ColorButton* recordButton = nullptr;
    ColorButton* exitButton = nullptr;
    ColorButton* saveImageSettingButton = nullptr;
    ColorButton* calibrateButton = nullptr;
    ColorButton* specialFeaturesButton = nullptr;
    ColorButton* factoryResetButton = nullptr;
    ColorButton* versionButton = nullptr;
    EditBox* cannyTBox = nullptr;
    EditBox* angleBox = nullptr;
    EditBox* accuracyBox = nullptr;
    EditBox* zoomLayersBox = nullptr;
    EditBox* diffAmplBox = nullptr;
    EditBox* minSpotBox = nullptr;
    EditBox* screenOffBox = nullptr;
    EditBox* numTempBox = nullptr;
    EditBox* numPicNGBox = nullptr;
    EditBox* numPicOKBox = nullptr;
    EditBox* ignoreAreaBox = nullptr;
    CheckBox* showFactoryBox = nullptr;  // tr "可修改特殊参数"
    QList<CheckBox*> advancedCheckBoxes; // the 12 switches, left column then right
    // Record page
    RadioButtonGroup* recordKind = nullptr;
    QListWidget* recordDates = nullptr;
    QTableView* recordTable = nullptr;
    // Bottom row: Common, Camera, Network, I/O, Advanced, Confirm.
    ColorButton* pageButton[6] = {};

    // ---- Confirm on its way (wizardparaaccept.cpp)
    // The accept, then `then` once the dialog has closed: at once when
    // nothing was saved (stored true), else when the save has landed
    // (stored) or was refused. Nothing while an earlier save is on its way.
    void acceptThen(std::function<void(bool stored)> then);
    // A save of the accept or of a new language is on its way; the dialog
    // says so.
    bool isSaving() const;
    // The dialog's notice of its saves (null before the first).
    SaveNotice* saveNotice() const { return m_saveNotice; }

public slots:
    // ---- page buttons and page logic
    void SlotToCommon();
    void SlotToCamera();
    void SlotToIO();
    void SlotToAdvance();
    void SlotChangeSysFun(int index);
    void ResetTotal();

    // ---- camera page live preview
    void SetExposeTime(int value);
    void SetAdjust(int value);
    void SetSharp(int value);
    void SetContrast(int value);
    void SetGamma(int value);
    void SetSaturation(int value);
    void Set3DNoise(int value);
    void set2DNoise();
    void SetHMirror();
    void SetVMirror();
    void SetColor();
    void SetAutoWDR(int state);
    void SlotOnceWB();
    void SlotRestoreDefaultSettings();
    void SlotChangeCamera();
    void SlotTuneCamera();
    void SlotChangeShowMode();
    void moveShow();

    // ---- Confirm
    void accept();

    int GetoutSet();

    // ---- maintenance actions
    void SlotShutDown();
    void SlotChangeLan(int index);
    void SlotUpdateApp();
    void SlotRestoreFactorySet();
    void SlotCalibration();
    void SlotExit();
    void SlotModifyTime();
    void SlotToNetwork();
    void SlotToVerion();
    void SlotShowIOWidget();
    void SlotShowCustomIONameWidget();

    // ---- sub-dialogs on the working copy
    void SlotInternalParam();
    void SlotSaveImageSetting();
    void SlotSpecialFeatures();
    void SlotIOSpecialFeatures();

    // ---- parameter groups and data export
    void ParaGroupUpdateList();
    void SlotParaGroupBackup();
    void SlotParaGroupRestore();
    void SlotParaGroupDelete();
    void SlotParaGroupChange(int index);
    void SlotExportData();

    // ---- record page
    void SlotToRecord();
    void slotSwitchRecord(int kind);
    void UpdateRecord(QListWidgetItem* item);

signals:
    void sigExportDataStart();
    void sigExportDataFinish();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // A control and the working-copy field behind it; filling and accept walk
    // these tables, so a control cannot be filled and then forgotten.
    using FieldRef = int& (*)(WizardPara&);
    struct BoxField
    {
        EditBox* box;
        FieldRef field;
    };
    struct CheckField
    {
        CheckBox* box;
        FieldRef field;
    };
    struct ComboField
    {
        QComboBox* combo;
        FieldRef field;
    };

    void paintTitleBar(QPainter& p);

    // ---- construction (wizardparabuild.cpp)
    void buildCommonPage();
    void buildCameraPage();
    void buildIOPage();
    void buildAdvancedPage();
    void buildRecordPage();
    void buildBottomRow();
    EditBox* valueBox(int min, int max, const QString& title, int x, int y, bool compact, bool seconds = false);
    CheckBox* checkBox(const QString& text, int x, int y, int w, int h);
    ComboBox* combo(int x, int y, int w, int h);
    ColorButton* button(const QString& text, int x, int y, int w, int h);
    void bind(EditBox* box, FieldRef field) { m_boxFields.push_back({box, field}); }
    void bind(CheckBox* box, FieldRef field) { m_checkFields.push_back({box, field}); }
    void bind(QComboBox* combo, FieldRef field) { m_comboFields.push_back({combo, field}); }
    // Captions that do not fit their control (longer languages) get a smaller font.
    void fitCaptions();
    // The place of the I/O page's switch k (0..16: the left list, then the right).
    static QRect ioSwitchPlace(int k);
    // The least caption size of the switches laid out for it (1920 x 1080).
    static constexpr int kReadableCaption = 18;

    // ---- filling (wizardparapages.cpp)
    void showEditedCameraFirst();
    void fillCameraValues(const WizardPara& p);
    // The edited camera's values into the camera boxes; each value box that
    // changes previews (value boxes always do, switches only on a touch).
    void setCameraBoxes(const WizardPara& p);
    void fillBoundControls(WizardPara& p);
    void fillGroupControls();
    void showPageControls();
    bool factoryEditable() const;
    int liveMode() const;
    int shownDetects() const;

    // ---- camera page (wizardparacamera.cpp)
    CammerWidget* editedView() const;
    void setCameraCaptions();
    // Stores value for the edited camera, then lets its view send it (setter).
    void preview(int* field, int value, void (CammerWidget::*setter)());
    // Stores value into the edited camera's entry of a per-camera field of
    // the working copy; false with no camera.
    bool storeCameraValue(int* field, int value);

    // ---- Confirm (wizardparaaccept.cpp)
    // Every control into its field of p (the edited camera's values included).
    void readControls(WizardPara& p) const;
    // The edited camera's boxes and switches into its entries of p.
    void readCameraControls(WizardPara& p) const;
    // The controls as filled: what accept compares the edits with.
    void noteShownValues();
    // The edited camera's values as its boxes show them, into that record.
    void noteShownCamera();
    // A setting that the algorithm choices force; the question's note on it
    // when it changes the live value, else empty.
    QString forceDetails(WizardPara& p);
    bool refused();
    void restoreLiveOnCameras(const SettingsChanges& changes);
    void saveChanges(const SettingsChanges& changes);
    // The controls rest and the notice says that a write of that kind is on
    // its way; endSaving gives the controls back and tells the result.
    void showSaving(SaveNotice::Kind kind);
    void endSaving(SaveNotice::Kind kind, bool stored);
    void saveLanded(bool stored);
    void saveEnded();
    // The dialog in front again on the page an action started from, after
    // the accept closed it.
    void stayOnPage(int page);
    // ---- language (wizardparalanguage.cpp)
    void storeLanguage(int language, int page);
    // ---- power off / restart (wizardparashutdown.cpp)
    void shutDownSaved();
    void languageLanded(int language, bool stored);
    void applyIOMode();
    void applyChanges(const SettingsChanges& changes);
    void retrainRecognisers(const SettingsChanges& changes);
    void applyNotices(const SettingsChanges& changes);
    void closeDialog(const SettingsChanges& changes);

    void selectGroupByText(const QString& text);
    // The helpers the action buttons hand on to (wizardparagroups.cpp,
    // wizardparamaintenance.cpp, wizardparaexport.cpp).
    void buildGroupActions();
    void buildMaintenanceActions();
    void buildDataExport();
    // The accept of an action that saves first, back on the page it came from.
    void acceptAndStay(std::function<void(bool stored)> then = {});
    // A manufacturer dialog on the working copy's JSON form, behind the
    // specialFeatures login; OK takes its values back.
    template <class Dialog> void editOnWorkingCopy();
    // Takes a sub-dialog's edited JSON form back into the working copy.
    void takeSubDialogValues(const QJsonObject& values);

    SettingsHost* m_host;
    // The accept's save on its way: its result once landed (-1 before), and
    // the closing steps once applying has ended.
    struct PendingSave
    {
        int landed = -1;
        std::function<void(bool stored)> then;
    };
    std::unique_ptr<PendingSave> m_save;
    SaveNotice* m_saveNotice = nullptr;
    bool m_languageSaving = false;
    // The controls resting while a save is on its way.
    QList<QPointer<QWidget>> m_resting;
    int m_page = PageCommon;
    int m_camera = 0;
    int m_simpleDisplay = 0;
    bool m_shadingOff = false;
    // The working copy as the controls showed it when filled (null before the
    // first filling).
    std::unique_ptr<WizardPara> m_shown;
    bool m_multiDetect = false;
    IOWidget* m_ioWidget = nullptr;
    ModifyTimeWidget* m_modifyTime = nullptr;
    ChooseCaliNumWidget* m_chooseCaliNum = nullptr;
    ParamGroupActions* m_groups = nullptr;
    MaintenanceActions* m_maintenance = nullptr;
    DataExport* m_export = nullptr;
    RecordViewer* m_records = nullptr;
    std::vector<BoxField> m_boxFields;
    std::vector<CheckField> m_checkFields;
    std::vector<ComboField> m_comboFields;
    // Controls that every page change hides, and those each page shows.
    QList<QWidget*> m_allControls;
    QList<QWidget*> m_commonControls;
    QList<QWidget*> m_cameraControls;
    QList<QWidget*> m_ioControls;
    QList<QWidget*> m_advancedControls;
    QList<QWidget*> m_recordControls;
    // Camera controls that only "可修改特殊参数" makes editable.
    QList<QWidget*> m_cameraFactoryControls;
    // Camera controls that simple display hides.
    QList<QWidget*> m_cameraFullOnly;
    // Camera controls of one camera's values and actions: without a camera
    // the page shows none of them.
    QList<QWidget*> m_perCameraControls;
};
