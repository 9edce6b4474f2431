// Face login of AccountManager: the face dialog's flow and its results, the
// matching of descriptors against the accounts, and the face camera (taken
// from the camera manager, opened around the dialogs that show it, lost).

#include "accountfacedlg.h"
#include "accountmanager.h"
#include "camerainterface.h"
#include "commonWidget.h"
#include "facerecognize.h"

#include <QDateTime>
#include <QDebug>
#include <QLabel>

#include <cmath>
#include <utility>

namespace {
// Greatest accepted distance between two descriptors (inclusive).
const double kMatchDistance = 0.25;
// Every this many results the password login is offered.
const int kResultsPerOffer = 50;
// Generic camera parameter that carries the face camera's exposure.
const int kExposureParamId = 8;
} // namespace

QString AccountManager::faceModelMissingText()
{
    return tr("人脸识别模型缺失，\n无法使用人脸登录");
}

bool AccountManager::isFaceRecognizeReady() const
{
    return faceRecognize && faceRecognize->isModelLoaded();
}

// ---------------------------------------------------------------- login

bool AccountManager::loginByFaceRecognize(OperateAction action, bool& usePassword)
{
    if (!isFaceRecognizeReady()) {
        WarnBox box(nullptr);
        box.setText(faceModelMissingText());
        box.exec();
        usePassword = true;
        return false;
    }

    AccountFaceRecognizeDlg dlg(nullptr);
    dlg.setRegizeterMode(false);
    usePassword = false;
    dlg.isRecognize = true;
    int recognizeCount = 0;
    // A job still running from an earlier dialog judges an earlier person's
    // frame: its result must not log anyone in here. No job can start
    // between this look and the connection below.
    bool staleJob = faceRecognize->isBusy();

    connect(&dlg, &AccountFaceRecognizeDlg::sigRecognizeImage, this, &AccountManager::slotfaceRecognize);
    connect(faceRecognize, &FaceRecognize::sigFacePosition, &dlg, &AccountFaceRecognizeDlg::slotFacePosition,
            Qt::QueuedConnection);
    connect(&dlg, &AccountFaceRecognizeDlg::sigUsePassword, &dlg, [&dlg, &usePassword] {
        usePassword = true;
        dlg.reject();
    });
    connect(faceRecognize, &FaceRecognize::sigRecognizeData, &dlg,
            [this, &dlg, action, &recognizeCount, &staleJob](const QVector<double>& descriptors,
                                                              const QVector<QRect>& faces) {
                if (std::exchange(staleJob, false))
                    return;
                handleFaceLoginResult(dlg, action, recognizeCount, descriptors, faces);
            },
            Qt::QueuedConnection);

    cameraOpen();
    if (isFaceCameraWork())
        connect(faceCamera, &CameraInterface::sigCaptureCompleted, &dlg,
                &AccountFaceRecognizeDlg::slotCaptureCompleted);
    const bool accepted = dlg.exec() == QDialog::Accepted;
    cameraClose();
    return accepted;
}

void AccountManager::handleFaceLoginResult(AccountFaceRecognizeDlg& dlg, OperateAction action, int& recognizeCount,
                                           const QVector<double>& descriptors, const QVector<QRect>& faces)
{
    // A result that a message box let through after the dialog ended.
    if (!dlg.isVisible())
        return;
    ++recognizeCount;
    if (recognizeCount % kResultsPerOffer == 0) {
        ChooseBox ask(&dlg, 750, 370);
        ask.setText(tr("多次识别失败，是否使用密码登录"));
        const bool usePassword = ask.exec() == QDialog::Accepted;
        if (!dlg.isVisible())
            return;
        if (usePassword) {
            emit dlg.sigUsePassword();
            return;
        }
    }
    if (descriptors.isEmpty()) {
        dlg.statusLabel()->setText(tr("未识别到人脸"));
        return;
    }
    if (faces.size() > 1) {
        dlg.statusLabel()->setText(tr("识别到多个人脸，多余的人请退出画面"));
        return;
    }
    AccountInfo account;
    if (!verifyFaceData(descriptors, account)) {
        dlg.statusLabel()->setText(tr("未识别到对应的账户"));
        return;
    }
    dlg.statusLabel()->setText(tr("识别到账户（%1）").arg(account.name));
    if (action == SwitchAccount || account.getPermissionByObjectName(getPermissionNameByEnum(action))) {
        setCurAccountInfo(account);
        dlg.accept();
        return;
    }
    WarnBox box(&dlg);
    box.setText(tr("该账号(%1)没有此操作的权限，\n请选择其他账号").arg(account.name));
    box.exec();
}

void AccountManager::slotfaceRecognize(const cv::Mat& image)
{
    if (faceRecognize)
        faceRecognize->face_recognize(image);
}

// ---------------------------------------------------------------- matching

bool AccountManager::verifyFaceData(const QVector<double>& descriptor, AccountInfo& account)
{
    if (descriptor.isEmpty())
        return false;
    account = AccountInfo();
    if (descriptor.size() != FaceRecognize::kDescriptorSize) {
        qWarning() << "face matching: a descriptor of" << descriptor.size() << "values is not compared";
        return false;
    }
    double best = 999;
    for (const AccountInfo& a : qAsConst(accountInfos)) {
        // An account whose deletion is on its way is gone for the login already.
        if (a.faceData.isEmpty() || isDeletionAsked(a.name))
            continue;
        if (a.faceData.size() != descriptor.size()) {
            // Older files or hand edits: such data never matches.
            if (!m_badFaceDataLogged.contains(a.name)) {
                m_badFaceDataLogged.insert(a.name);
                qWarning().noquote() << "face matching: the face data of account" << a.name << "holds"
                                     << a.faceData.size() << "values, not" << descriptor.size() << "; it never matches";
            }
            continue;
        }
        double sum = 0;
        for (int i = 0; i < descriptor.size(); ++i) {
            const double d = descriptor.at(i) - a.faceData.at(i);
            sum += d * d;
        }
        const double distance = std::sqrt(sum);
        // Of two equally close accounts the later one wins.
        if (distance <= kMatchDistance && distance <= best) {
            best = distance;
            account = a;
        }
    }
    if (account.accounttype == NoAccount)
        return false;
    // A failed write only costs the shown login time; the store has logged it.
    modifyAccountInfoLoginTime(account.name,
                               QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    return true;
}

// ---------------------------------------------------------------- the face camera

void AccountManager::slotFindCamera(CameraInterface* camera)
{
    // The manager offers a null camera when creating it failed.
    if (!camera) {
        qInfo() << "face camera offer without a camera ignored";
        return;
    }
    if (faceCamera) {
        if (camera != faceCamera)
            qInfo() << "a second face camera offer ignored; the first camera is kept";
        return;
    }
    faceCamera = camera;
    connect(faceCamera, &CameraInterface::sigCameraLost, this, &AccountManager::slotCameraLoss);
    qInfo() << "face camera found";
}

void AccountManager::cameraOpen()
{
    if (!faceCamera)
        return;
    if (!faceCamera->Open()) {
        qInfo() << "face camera open fail";
        return;
    }
    faceCamera->StartGrab();
    cameraInitSetting();
    qInfo() << "face camera open success";
}

void AccountManager::cameraInitSetting()
{
    if (!faceCamera)
        return;
    faceCamera->SetColorMode(true);
    faceCamera->SetParam(QVariant(exposeTime), kExposureParamId);
    faceCamera->SetExposeTime(exposeTime);
    faceCamera->SetGain(adjustPlus);
    faceCamera->SetGamma(gamma);
    faceCamera->SetContrast(contrast);
    faceCamera->SetSharp(sharp);
}

void AccountManager::cameraClose()
{
    if (!faceCamera)
        return;
    if (faceCamera->IsOpen()) {
        faceCamera->StopGrab();
        faceCamera->Close();
        qInfo() << "face camera close success";
    } else {
        qInfo() << "The camera is not turned on and does not need to be turned off";
    }
}

bool AccountManager::isFaceCameraWork()
{
    return faceCamera && faceCamera->IsOpen();
}

void AccountManager::setFaceCameraValue(const QString& key, int value)
{
    if (!faceCamera)
        return;
    if (key == QLatin1String("exposeTime")) {
        faceCamera->SetParam(QVariant(value), kExposureParamId);
        faceCamera->SetExposeTime(value);
    } else if (key == QLatin1String("adjustPlus")) {
        faceCamera->SetGain(value);
    } else if (key == QLatin1String("sharp")) {
        faceCamera->SetSharp(value);
    } else if (key == QLatin1String("contrast")) {
        faceCamera->SetContrast(value);
    } else if (key == QLatin1String("gamma")) {
        faceCamera->SetGamma(value);
    }
}

void AccountManager::slotCameraLoss()
{
    qInfo() << "face camera disconnect";
    if (faceCamera)
        faceCamera->OnCameraLost();
}

void AccountManager::slotCameraRestart()
{
    if (!faceCamera)
        return;
    faceCamera->Reconnect();
    faceCamera->StopGrab();
    qInfo() << "face camera reconnect success";
    WarnBox box(nullptr);
    box.setText(tr("人脸相机通讯失败，现已重新连接"));
    box.exec();
}
