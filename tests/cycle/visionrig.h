#pragma once
// The real pieces of a mould cycle in one process: the I/O board simulator on
// a pseudo-terminal, the I/O port object and its thread, the Modbus server on
// a free loopback port, simulated cameras with frames from picture files,
// camera views with the real recogniser and the cycle engine. Used by the end
// to end test and the latency benchmark.

#include "cyclesim.h"
#include "rigdatabases.h"

#include "../camera/camtestutil.h"
#include "boardsim.h"
#include "cameramanager.h"
#include "cammerrecongnize.h"
#include "cammersingleton.h"
#include "cammerwidget.h"
#include "controlport.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "modbustcp.h"
#include "parametermanager.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlQuery>

struct VisionRigOptions
{
    // Puts the board's terminal where the program opens it and returns the
    // device for the I/O port ("" = the program's "/dev/ttyS<isCom>"); unset:
    // a link in the rig's folder.
    std::function<QString(const QString& terminal, QString* error)> bindSerial;
    // The Modbus server's port (0: a free one) and address.
    unsigned short modbusPort = 0;
    QHostAddress modbusAddress = QHostAddress::LocalHost;
    // Settings of the rig changed before the views are built (position
    // correction, say).
    std::function<void(WizardPara&)> settings;
    // ROIs on a grid that keeps any number of them inside the frame (else:
    // the test's six cells, defect and black area in turn).
    bool gridLayout = false;
    // The recogniser of each view (else: CammerRecong on the view's saved set).
    CammerWidget::RecogniserFactory recogniserFactory;
    // How the cycle judges the cameras (else: the engine's own).
    CycleJudge* judge = nullptr;
    // The good part's picture (else: makePicture without defects).
    std::function<QImage(int width, int height)> goodPicture;
    // The engine's clock, window, platform link and image hand-over (unset:
    // real timers, the rig's FakeUi, none).
    CycleTimerService* timers = nullptr;
    CycleUi* ui = nullptr;
    CyclePlatform* platform = nullptr;
    CycleImages* images = nullptr;
};

// Records kept for the test and stored in RECORD.db through the parameter manager.
class TeeRecords : public FakeRecords
{
public:
    void postRecord(const QString& text, const QString& type) override
    {
        FakeRecords::postRecord(text, type);
        CycleRecords::postRecord(text, type);
    }
    void postRecordWhen(const QString& text, const QString& type, std::shared_ptr<RecordGate> gate) override
    {
        FakeRecords::postRecordWhen(text, type, gate);
        CycleRecords::postRecordWhen(text, type, std::move(gate));
    }
};

class VisionRig
{
public:
    // Builds everything in folder dir (the working directory must be dir).
    // rois: ROIs per camera and detect (defect and black-area ROIs in turn).
    VisionRig(const QString& dir, int cameras, int width, int height, int rois, QString* error,
              const VisionRigOptions& options = VisionRigOptions())
        : m_dir(dir)
    {
        // The program's own set-up first: it loads the factory settings (and
        // their language); the rig's settings and globals follow.
        if (!makeRigDatabases(dir, error))
            return;
        cycleGlobals.reset(new CycleGlobalsScope(&para, &bak, 1));
        para.isUse0 = 1;
        para.trigInDelay[0] = 5;
        para.trigInDelay[1] = 5;
        para.isColors[0] = 0;
        for (int c = 0; c < 8; ++c)
            para.isColors[c] = 1;
        para.cannyT = 8000;
        para.defect_minWH = 1;
        para.minSpot = 1;
        para.numTemp = 2;
        if (options.settings)
            options.settings(para);
        para.CheckParamRange();
        globals.reset(new MainGlobalsScope(width, height, 2, 1));

        // pictures: a textured good part and the same with a bright defect and a black blot
        good = options.goodPicture ? options.goodPicture(width, height) : makePicture(width, height, false);
        bad = makePicture(width, height, true);
        good.save(dir + "/good.png");
        bad.save(dir + "/bad.png");

        QJsonArray cams;
        for (int c = 0; c < cameras; ++c)
            cams << QJsonObject{{"serial", QStringLiteral("E2E%1").arg(c)}, {"width", width}, {"height", height},
                                {"color", true}, {"fps", 25}, {"frames", QJsonObject{{"image", "good.png"}}}};
        socket = dir + "/simcam.sock";
        camtest::makePluginFolder(dir, {QStringLiteral("virtual")},
                                  QJsonObject{{"virtual", QJsonObject{{"kind", 0}, {"control", socket},
                                                                       {"journal", ""}, {"cameras", cams}}}});
        QFile::copy(dir + "/good.png", dir + "/Plugins/Cameras/good.png");
        QFile::copy(dir + "/bad.png", dir + "/Plugins/Cameras/bad.png");
        CameraManager::getInstance()->setApplicationFolder(dir);
        CameraManager::getInstance()->loadPlugins();

        // templates: the good part, as the camera delivers it (32-bit colour)
        const QImage tpl = good.convertToFormat(QImage::Format_RGB32);
        for (int c = 0; c < cameras; ++c)
            for (int d = 0; d < 2; ++d) {
                QDir().mkpath(QStringLiteral("%1/cammer%2%3").arg(dir).arg(c + 1).arg(d + 1));
                tpl.save(QStringLiteral("%1/cammer%2%3/template0.bmp").arg(dir).arg(c + 1).arg(d + 1), "BMP");
            }
        CammerWidget::setTemplateRoot(dir);
        if (options.recogniserFactory)
            CammerWidget::setRecogniserFactory(options.recogniserFactory);
        else
            CammerWidget::setRecogniserFactory([](CammerWidget* v) -> ViewRecogniser* {
                return new ViewRecogniserOf<CammerRecong>(v->savedParams.get(), v);
            });
        CammerWidget::setRecordSink([this](const QString& t, const QString& type) { records.postRecord(t, type); });
        CammerWidget::setScreenStateProvider([this] { return cycle ? cycle->screenState : 0; });
        CammerWidget::setLossHandler([this](CammerWidget*) {
            if (cycle)
                cycle->LostCamera();
        });
        CammerRecong::setRecordSink([this](const QString& t, const QString& type) { records.postRecord(t, type); });

        QList<CycleView*> vs;
        QVector<_cameraInfo> infos;
        for (CameraInterface* p : CameraManager::getInstance()->plugins())
            infos += p->EnumCameras();
        for (int c = 0; c < cameras && c < infos.size(); ++c) {
            auto* v = new CammerWidget(nullptr, c, infos[c]);
            if (!v->isOpen) {
                *error = QStringLiteral("camera %1 did not open").arg(c);
                delete v;
                return;
            }
            views.emplace_back(v);
            vs << v;
            // ROIs: camera 1 checks both detects, the others the cavity check only
            for (int d = (c == 0 ? 0 : 1); d < 2; ++d) {
                CammerSingleton* s = v->savedParams.get();
                for (int r = 0; r < rois; ++r) {
                    const bool black = r % 2 == 1;
                    QRect box;
                    if (options.gridLayout) {
                        box = gridCell(r, rois, width, height);
                    } else {
                        const int cell = r / 2;
                        box = QRect(width / 8 + (cell % 3) * width / 4, height / 6 + (cell / 3) * height / 3, width / 5,
                                    height / 5);
                    }
                    addRect(s, d, black ? FUNC_BLACK_AREA : FUNC_DEFECT, box.x(), box.y(), box.width(), box.height(),
                            black ? 40 : 45, black ? 0 : 40, black ? 100 : 3);
                }
                static_cast<ViewRecogniserOf<CammerRecong>*>(v->recogniser.get())->r.VarTrain(d);
            }
        }
        if (int(views.size()) < cameras) {
            *error = QStringLiteral("only %1 cameras found").arg(views.size());
            return;
        }

        QString device = dir + "/ttyS9";
        std::string err;
        if (!board.start(options.bindSerial ? std::string() : device.toStdString(), &err)) {
            *error = QString::fromStdString(err);
            return;
        }
        if (options.bindSerial) {
            device = options.bindSerial(QString::fromStdString(board.slavePath()), error);
            if (!error->isEmpty())
                return;
        }
        port.reset(new ControlPort(device));
        portGlobal.reset(new ScopedGlobal<ControlPort*>(gpControlIO, port.get()));
        port->init();
        server.reset(new ModbusServer(options.modbusPort, options.modbusAddress));
        if (!server->isRunning()) {
            *error = QStringLiteral("Modbus server did not start on port %1").arg(options.modbusPort);
            return;
        }
        io.reset(new ControlPortCycleIO(port.get()));
        regs.reset(new ModbusCycleRegisters(server.get()));
        m_services = options;
        ui.onPressRecheck = [this] {
            for (int c = 0; c < int(views.size()); ++c)
                cycle->RunAlgorithm(c, cycle->curDetect);
            cycle->CheckNG(false);
        };
        rebuildCycle(options.judge);
        port->InitIOThread();
        ok = true;
    }

    // A new cycle engine on the rig's pieces, judging with judge (null: the
    // engine's own).
    void rebuildCycle(CycleJudge* judge)
    {
        cycle.reset();
        CycleServices s;
        s.io = io.get();
        s.regs = regs.get();
        s.ui = m_services.ui ? m_services.ui : &ui;
        s.timers = m_services.timers;
        s.platform = m_services.platform;
        s.images = m_services.images;
        s.records = &records;
        s.judge = judge;
        cycle.reset(new MouldCycle(s));
        QList<CycleView*> vs;
        for (auto& v : views)
            vs << v.get();
        cycle->setViews(vs);
        cycle->setCountFile(m_dir + "/cnt_net/workspace/count.ini");
        connectCycle(cycle.get(), port.get(), server.get());
        cycle->start();
    }

    // Cell r of a grid of n cells over the frame, less a margin.
    static QRect gridCell(int r, int n, int width, int height)
    {
        int cols = 1;
        while (cols * cols < n)
            ++cols;
        const int rows = (n + cols - 1) / cols;
        const int cw = width / cols, ch = height / rows;
        const int x = (r % cols) * cw, y = (r / cols) * ch;
        return QRect(x + cw / 10, y + ch / 10, qMax(8, cw * 8 / 10), qMax(8, ch * 8 / 10));
    }
    ~VisionRig()
    {
        cycle.reset();
        port.reset();
        server.reset();
        board.stop();
        views.clear();
        CammerWidget::setRecogniserFactory(nullptr);
        CammerWidget::setLossHandler(nullptr);
        CammerWidget::setScreenStateProvider(nullptr);
        CammerWidget::setRecordSink(nullptr);
        CammerRecong::setRecordSink(nullptr);
        portGlobal.reset();
    }

    static void addRect(CammerSingleton* s, int d, int type, int x, int y, int w, int h, int a, int b, int c)
    {
        const int r = s->roiCount[d]++;
        s->shapeKind[d][r] = ROI_KIND_RECT;
        s->funcType[d][r] = type;
        s->SetRoiInfo(d, r, QJsonArray{x, y, w - 1, h - 1});
        s->paramA[d][r] = a;
        s->paramB[d][r] = b;
        s->paramC[d][r] = c;
    }

    static QImage makePicture(int w, int h, bool defects)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(QColor(120, 120, 120));
        QPainter p(&img);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 12; ++i) { // a few soft features
            p.setBrush(QColor(100 + 5 * i, 110, 130));
            p.drawRect((i * 97) % (w - 40), (i * 53) % (h - 30), 30, 20);
        }
        if (defects) {
            // a bright defect and a black blot in every ROI cell
            for (int cell = 0; cell < 6; ++cell) {
                const int x = w / 8 + (cell % 3) * w / 4, y = h / 6 + (cell / 3) * h / 3;
                p.setBrush(Qt::white);
                p.drawEllipse(QPoint(x + w / 10, y + h / 10), 6, 6);
                p.setBrush(Qt::black);
                p.drawRect(x + 4, y + 4, 16, 16);
            }
        }
        return img;
    }

    // the outputs as the machine sees them (idle level = off)
    int logicalOut() const
    {
        int idle = 0;
        for (int i = 0; i < 8; ++i)
            idle |= (para.trigOut[i] ? 1 : 0) << i;
        return (board.outputs() ^ idle) & 0xFF;
    }
    bool setFrames(int camera, bool defects)
    {
        return camtest::control(socket, QStringLiteral("frame E2E%1 {\"image\":\"%2\"}")
                                            .arg(camera)
                                            .arg(defects ? "bad.png" : "good.png"))
            .startsWith("ok");
    }

    QString m_dir;
    // The engine services the rig was given (clock, window, platform, images).
    VisionRigOptions m_services;
    bool ok = false;
    WizardPara para;
    WizardPara bak;
    std::unique_ptr<CycleGlobalsScope> cycleGlobals;
    std::unique_ptr<ScopedGlobal<ControlPort*>> portGlobal;
    std::unique_ptr<MainGlobalsScope> globals;
    QImage good, bad;
    QString socket;
    boardsim::Board board;
    std::unique_ptr<ControlPort> port;
    std::unique_ptr<ModbusServer> server;
    std::unique_ptr<ControlPortCycleIO> io;
    std::unique_ptr<ModbusCycleRegisters> regs;
    FakeUi ui;
    TeeRecords records;
    std::vector<std::unique_ptr<CammerWidget>> views;
    std::unique_ptr<MouldCycle> cycle;
};
