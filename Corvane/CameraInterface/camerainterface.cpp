#include "camerainterface.h"

#include <QByteArray>

QString _cameraInfo::serialNumber() const
{
    return QString::fromUtf8(szSerialNumber, int(qstrnlen(szSerialNumber, sizeof(szSerialNumber))));
}

void _cameraInfo::setSerialNumber(const QString& serial)
{
    std::memset(szSerialNumber, 0, sizeof(szSerialNumber));
    QByteArray utf8 = serial.toUtf8();
    int len = qMin(utf8.size(), int(sizeof(szSerialNumber)) - 1);
    // Never cut a multi-byte character in half.
    while (len > 0 && len < utf8.size() && (uchar(utf8.at(len)) & 0xC0) == 0x80)
        --len;
    std::memcpy(szSerialNumber, utf8.constData(), size_t(len));
}

bool _cameraInfo::isFaceCamera() const
{
    const QJsonValue v = jsonProperties.value(QStringLiteral("is_face_recongnize"));
    return v.isBool() && v.toBool();
}

CameraInterface::CameraInterface(QObject* parent)
    : QObject(parent)
{
    registerCameraMetaTypes();
}

CameraInterface::~CameraInterface() = default;

bool CameraInterface::IsUseFaceRecongnize()
{
    return false;
}

void registerCameraMetaTypes()
{
    static const bool done = [] {
        qRegisterMetaType<_cameraInfo>("_cameraInfo");
        qRegisterMetaType<_cameraInfo>("cameraInfo");
        qRegisterMetaType<cv::Mat>("cv::Mat");
        qRegisterMetaType<CAMERA_TRIG_MODE>("CAMERA_TRIG_MODE");
        return true;
    }();
    Q_UNUSED(done);
}
