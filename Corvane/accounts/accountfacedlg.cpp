#include "accountfacedlg.h"

#include "facerecognize.h"
#include "publictools_widget.h"

#include <QDebug>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {
const int kWidth = 680;
const int kHeight = 630;
const int kPictureW = 640;
const int kPictureH = 480;
// Above this many dB two successive frames count as still.
const double kStillPsnr = 20.0;

QLabel* pictureLabel(const QString& style, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(kPictureW, kPictureH);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(style);
    return label;
}

// Scale that fits the picture into the label, aspect kept.
double fitScale(const QSize& label, const QSize& picture)
{
    if (picture.isEmpty())
        return 1.0;
    return qMin(double(label.width()) / picture.width(), double(label.height()) / picture.height());
}

QPixmap scaledTo(const QImage& picture, double scale)
{
    const QSize size(int(std::lround(picture.width() * scale)), int(std::lround(picture.height() * scale)));
    return QPixmap::fromImage(picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}
} // namespace

cv::Mat AccountFaceRecognizeDlg::s_imageBefore;
int AccountFaceRecognizeDlg::s_appearCount = 0;

AccountFaceRecognizeDlg::AccountFaceRecognizeDlg(QWidget* parent) : Dialog(parent)
{
    setFixedSize(kWidth, kHeight);

    m_passwordBtn = new ColorButton(tr("使用密码"), this, 3);
    m_registerBtn = new ColorButton(tr("开始注册"), this, 3);
    m_registerBtn->setObjectName(QStringLiteral("registerBtn"));
    m_deleteBtn = new ColorButton(tr("删除人脸"), this, 3);
    m_deleteBtn->setObjectName(QStringLiteral("deleteBtn"));
    m_exitBtn = new ColorButton(tr("退出"), this, 3);
    m_exitBtn->setObjectName(QStringLiteral("cancelBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (ColorButton* b : {m_passwordBtn, m_registerBtn, m_deleteBtn, m_exitBtn}) {
        b->setFixedSize(150, 50);
        buttons->addWidget(b);
    }

    m_status = new QLabel(this);
    m_status->setFixedHeight(50);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setStyleSheet(QStringLiteral("QLabel{outline:0px;font-size:28px;color:white;}"));

    m_video = pictureLabel(
        QStringLiteral("QLabel{outline:0px;border: 3px solid green;;font-size:20px;color:yellow;}"), this);
    m_registered =
        pictureLabel(QStringLiteral("QLabel{outline:0px;border: 3px solid green;font-size:20px;color:yellow;}"), this);
    auto* pictures = new QHBoxLayout;
    pictures->setSpacing(20);
    pictures->addWidget(m_video);
    pictures->addWidget(m_registered);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 10, 20, 20);
    lay->addLayout(buttons);
    lay->addSpacing(20);
    lay->addWidget(m_status);
    lay->addLayout(pictures);
    lay->addStretch();

    m_countdownTimer.setSingleShot(true);
    m_countdownTimer.setInterval(1000);
    connect(&m_countdownTimer, &QTimer::timeout, this, &AccountFaceRecognizeDlg::countdownStep);
    connect(m_passwordBtn, &QPushButton::clicked, this, &AccountFaceRecognizeDlg::sigUsePassword);
    connect(m_registerBtn, &QPushButton::clicked, this, &AccountFaceRecognizeDlg::startCountdown);
    connect(m_deleteBtn, &QPushButton::clicked, this, &AccountFaceRecognizeDlg::sigDeleteFace);
    connect(m_exitBtn, &QPushButton::clicked, this, &QDialog::reject);

    setRegizeterMode(false);
}

void AccountFaceRecognizeDlg::setRegizeterMode(bool on)
{
    isRegister = on;
    m_passwordBtn->setVisible(!on);
    m_registerBtn->setVisible(on);
    m_deleteBtn->setVisible(on);
    m_registered->setVisible(on);
    // Both pictures side by side in registration mode.
    setFixedWidth(on ? 2 * kWidth : kWidth);
}

void AccountFaceRecognizeDlg::updateRegister(const QString& path)
{
    QImage picture;
    if (!path.isEmpty() && QFileInfo(path).isFile())
        picture.load(path);
    updateRegister(picture);
}

void AccountFaceRecognizeDlg::updateRegister(const QImage& picture)
{
    m_registeredPicture = picture;
    if (picture.isNull()) {
        m_registered->setPixmap(QPixmap());
        return;
    }
    m_registered->setPixmap(scaledTo(picture, fitScale(m_registered->size(), picture.size())));
}

void AccountFaceRecognizeDlg::resetStillGate()
{
    s_imageBefore.release();
    s_appearCount = 0;
}

void AccountFaceRecognizeDlg::slotCaptureCompleted(const cv::Mat& frame)
{
    // The central half of the width, where the operator stands.
    const QRect crop(frame.cols / 4, 0, frame.cols / 2, frame.rows);
    cv::Mat current;
    if (frame.empty() || crop.isEmpty()
        || !convertCrop(frame(cv::Rect(crop.x(), crop.y(), crop.width(), crop.height())), current))
        return;
    m_cropRect = crop;
    m_current = current;
    stillGate(current);
    // Each frame is a buffer of its own, never changed afterwards.
    s_imageBefore = current;
    showPreview();
}

bool AccountFaceRecognizeDlg::convertCrop(const cv::Mat& crop, cv::Mat& bgr)
{
    // Cameras give grey, BGR or BGRA frames; anything else is skipped.
    if (crop.depth() == CV_8U) {
        switch (crop.channels()) {
        case 1: cv::cvtColor(crop, bgr, cv::COLOR_GRAY2BGR); return true;
        case 3: crop.copyTo(bgr); return true;
        case 4: cv::cvtColor(crop, bgr, cv::COLOR_BGRA2BGR); return true;
        default: break;
        }
    }
    if (!m_unusableFrameLogged) {
        m_unusableFrameLogged = true;
        qWarning().noquote() << "face dialog skips camera frames of type" << crop.type() << "("
                             << crop.channels() << "channels, depth" << crop.depth() << ")";
    }
    return false;
}

void AccountFaceRecognizeDlg::stillGate(const cv::Mat& current)
{
    if (!isRecognize || s_imageBefore.empty())
        return;
    // A camera back at another size, or another picture: start counting anew.
    if (s_imageBefore.size() != current.size() || s_imageBefore.type() != current.type()) {
        s_appearCount = 0;
        return;
    }
    if (GetPSNR(current, s_imageBefore) > kStillPsnr) {
        if (++s_appearCount > 1) {
            s_appearCount = 0;
            emit sigRecognizeImage(current.clone());
        }
    } else {
        s_appearCount = 0;
    }
}

void AccountFaceRecognizeDlg::showPreview()
{
    const cv::Mat& f = s_imageBefore;
    QImage picture =
        QImage(f.data, f.cols, f.rows, int(f.step), QImage::Format_BGR888).convertToFormat(QImage::Format_RGB32);
    const double scale = fitScale(m_video->size(), picture.size());
    if (!faceRects.isEmpty() || countdown > 0) {
        QPainter p(&picture);
        p.setPen(QPen(Qt::green, 3, Qt::SolidLine));
        for (const QRect& r : qAsConst(faceRects))
            p.drawRect(r);
        if (countdown > 0) {
            QFont font(kitFontFamily());
            font.setWeight(QFont::Normal);
            font.setPixelSize(qMax(1, int(400 / scale)));
            p.setFont(font);
            const QFontMetrics fm(font);
            const QString text = QString::number(countdown);
            const int x = (picture.width() - fm.horizontalAdvance(text)) / 2;
            const int y = picture.height() / 2 + fm.xHeight() / 2;
            p.drawText(x, y, text);
        }
    }
    m_video->setPixmap(scaledTo(picture, scale));
}

void AccountFaceRecognizeDlg::paintEvent(QPaintEvent* e)
{
    Dialog::paintEvent(e);
    QPainter p(this);
    p.setPen(Qt::green);
    p.setFont(kitFont(30));
    const QString title = tr("人脸识别");
    // A longer translation moves left rather than under the buttons.
    int x = 220;
    const int advance = p.fontMetrics().horizontalAdvance(title);
    for (ColorButton* b : {m_passwordBtn, m_registerBtn, m_deleteBtn, m_exitBtn}) {
        if (b->isVisible() && x + advance > b->x() - 10)
            x = qMax(10, b->x() - 10 - advance);
    }
    p.drawText(x, 50, title);
}

void AccountFaceRecognizeDlg::startCountdown()
{
    countdown = 3;
    m_registerBtn->setText(tr("注册中"));
    m_countdownTimer.start();
}

void AccountFaceRecognizeDlg::countdownStep()
{
    --countdown;
    if (countdown >= 0)
        m_countdownTimer.start();
    else
        isRecognize = true;
}

// The positions come from any job, also one still running from an earlier
// dialog: they only draw. What ends a registration capture is decided where
// the earlier jobs' results are told apart.
void AccountFaceRecognizeDlg::slotFacePosition(const QVector<QRect>& faces)
{
    faceRects = faces;
}

void AccountFaceRecognizeDlg::endRegisterCapture()
{
    isRecognize = false;
    m_registerBtn->setText(tr("开始注册"));
}
