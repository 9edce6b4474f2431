// Pictures of the face dialog (login and registration) and of the face
// camera's settings dialog in one language, for looking at:
//
//   face_gallery --lang 0|1 --out <folder>
//
// Run it from the build folder (it holds "images/" and "Translator/"). The
// frames are the committed face pictures; the face boxes come from the real
// recogniser when its models are present.

#include "accountfacedlg.h"
#include "accountmanager.h"
#include "accountparamdlg.h"
#include "commonWidget.h"
#include "facetestutil.h"
#include "gallery.h"
#include "offscreennotice.h"
#include "publictools_widget.h"

#include <QDir>
#include <QLabel>
#include <QPainter>

namespace {
// The faces of the dialog's crop of a frame, by the real recogniser when it loads.
QVector<QRect> facesOf(FaceRecognize& face, const cv::Mat& frame)
{
    QVector<double> descriptors;
    QVector<QRect> faces;
    if (face.isModelLoaded())
        face.describe(facetest::centreHalf(frame), descriptors, faces);
    return faces;
}

// The still image as registration stores it: the crop with its face boxes.
QImage registeredPicture(const cv::Mat& frame, const QVector<QRect>& faces)
{
    const cv::Mat crop = facetest::centreHalf(frame);
    QImage picture = QImage(crop.data, crop.cols, crop.rows, int(crop.step), QImage::Format_BGR888).copy();
    QPainter p(&picture);
    p.setPen(QPen(Qt::green, 3));
    for (const QRect& r : faces)
        p.drawRect(r);
    return picture;
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The smoke run is offscreen: its log keeps only what says something.
    dropOffscreenSizeNotices();
    Gallery gallery(app, "face-gallery");
    gStrAccounNoneName = QCoreApplication::translate("QObject", "未登录");
    registerCameraMetaTypes();

    FaceRecognize face;
    if (QFile::exists(facetest::testNetwork()))
        face.init(facetest::landmarkModel(), facetest::testNetwork());

    const cv::Mat one = facetest::picture("face_one.png", cv::Size(640, 480));
    const cv::Mat two = facetest::picture("face_two.png", cv::Size(640, 480));
    const QVector<QRect> oneFace = facesOf(face, one);
    {
        AccountFaceRecognizeDlg d;
        d.isRecognize = true;
        d.slotFacePosition(oneFace);
        d.slotCaptureCompleted(one);
        d.statusLabel()->setText(AccountManager::tr("识别到账户（%1）").arg("alice"));
        gallery.shoot(&d, "face-login");
    }
    {
        AccountFaceRecognizeDlg d;
        d.isRecognize = true;
        d.slotFacePosition(facesOf(face, two));
        d.slotCaptureCompleted(two);
        d.statusLabel()->setText(AccountManager::tr("识别到多个人脸，多余的人请退出画面"));
        gallery.shoot(&d, "face-login-two");
    }
    {
        AccountFaceRecognizeDlg d;
        d.setRegizeterMode(true);
        d.setCountdownIntervalMs(600000);
        d.registerButton()->click();
        d.countdown = 2;
        d.slotCaptureCompleted(one);
        gallery.shoot(&d, "face-register-countdown");
    }
    {
        AccountFaceRecognizeDlg d;
        d.setRegizeterMode(true);
        d.slotFacePosition(oneFace);
        d.slotCaptureCompleted(one);
        d.updateRegister(registeredPicture(one, oneFace));
        gallery.shoot(&d, "face-register-done");
    }
    {
        CameraParamDlg d;
        AccountManager m;
        d.init(m.getCameraParamsToJson());
        d.slotCaptureCompleted(one);
        gallery.shoot(&d, "camera-settings");
    }
    {
        WarnBox b;
        b.setText(AccountManager::faceModelMissingText());
        gallery.shoot(&b, "face-model-missing");
    }
    {
        ChooseBox b(nullptr, 750, 370);
        b.setText(AccountManager::tr("多次识别失败，是否使用密码登录"));
        gallery.shoot(&b, "face-offer-password");
    }
    return gallery.exitCode();
}
