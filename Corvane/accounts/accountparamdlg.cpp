#include "accountparamdlg.h"

#include "edit.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <opencv2/imgproc.hpp>

namespace {
bool boolOf(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toBool(false);
}
} // namespace

// ---------------------------------------------------------------- AccountParamDlg

AccountParamDlg::AccountParamDlg(const QString& title, QWidget* parent) : Dialog(parent)
{
    auto* label = new QLabel(title, this);
    label->setStyleSheet(QStringLiteral("QLabel{font-size:35px;color:cyan;}"));
    m_controls = new QVBoxLayout;
    m_controls->setSpacing(20);
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(20);
    m_layout->setContentsMargins(50, 30, 50, 30);
    m_layout->addWidget(label);
    m_layout->addLayout(m_controls);

    m_face = new CheckBox(this, tr("启用人脸识别"));
    m_password = new CheckBox(this, tr("启用密码"));
    addControl(m_face);
    addControl(m_password);
}

void AccountParamDlg::addControl(QWidget* w)
{
    m_controls->addWidget(w);
}

void AccountParamDlg::addButtons()
{
    m_confirm = new ColorButton(tr("确定"), this, 3);
    m_cancel = new ColorButton(tr("取消"), this, 3);
    m_confirm->setFixedSize(150, 70);
    m_cancel->setFixedSize(150, 70);
    auto* row = new QHBoxLayout;
    row->addWidget(m_confirm);
    row->addWidget(m_cancel);
    m_layout->addLayout(row);
    connect(m_confirm, &QPushButton::pressed, this, [this] { confirm(); });
    connect(m_cancel, &QPushButton::pressed, this, &QDialog::reject);
}

// ---------------------------------------------------------------- ValueParamDlg

ValueParamDlg::ValueParamDlg(QWidget* parent) : AccountParamDlg(tr("参数设置"), parent)
{
    m_logout = new EditBox(10, 1000, this, tr("自动登出"), tr("秒"), 0, 1);
    m_logout->setUse0(true);
    m_logout->setSampleMode();
    // The compact title is sized for Chinese captions: longer ones widen it.
    for (QLabel* title : m_logout->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        const int needed = QFontMetrics(title->font()).horizontalAdvance(title->text()) + 4;
        if (title->text() == tr("自动登出") && needed > title->minimumWidth())
            title->setFixedWidth(needed);
    }
    addControl(m_logout);
    addButtons();
}

void ValueParamDlg::init(const QJsonObject& object)
{
    m_face->setValue(boolOf(object, "isUseFace"));
    m_password->setValue(boolOf(object, "isUsePWD"));
    m_logout->setValue(object.value(QLatin1String("autoLogoutTime")).toInt(0));
}

void ValueParamDlg::save(QJsonObject& object) const
{
    object.insert(QStringLiteral("isUseFace"), m_face->isChecked());
    object.insert(QStringLiteral("isUsePWD"), m_password->isChecked());
    object.insert(QStringLiteral("autoLogoutTime"), m_logout->value());
}

// ---------------------------------------------------------------- FeatureParamDlg

FeatureParamDlg::FeatureParamDlg(QWidget* parent) : AccountParamDlg(QStringLiteral("功能设置"), parent)
{
    m_noCheckCur = new CheckBox(this, tr("不检测此模密码保护"));
    m_addTemp = new CheckBox(this, tr("添加为模板密码保护"));
    m_startStop = new CheckBox(this, tr("停止检测密码保护"));
    addControl(m_noCheckCur);
    addControl(m_addTemp);
    addControl(m_startStop);
    addButtons();
}

void FeatureParamDlg::init(const QJsonObject& object)
{
    m_face->setValue(boolOf(object, "isUseFace"));
    m_password->setValue(boolOf(object, "isUsePWD"));
    m_noCheckCur->setValue(boolOf(object, "isPswNoCheckCur"));
    m_addTemp->setValue(boolOf(object, "isPswAddTemp"));
    m_startStop->setValue(boolOf(object, "isPswStartStop"));
}

void FeatureParamDlg::save(QJsonObject& object) const
{
    object.insert(QStringLiteral("isUseFace"), m_face->isChecked());
    object.insert(QStringLiteral("isUsePWD"), m_password->isChecked());
    object.insert(QStringLiteral("isPswNoCheckCur"), m_noCheckCur->isChecked());
    object.insert(QStringLiteral("isPswAddTemp"), m_addTemp->isChecked());
    object.insert(QStringLiteral("isPswStartStop"), m_startStop->isChecked());
}

void FeatureParamDlg::confirm()
{
    if (m_face->isChecked() || m_password->isChecked()) {
        accept();
        return;
    }
    m_lastMessage = tr("参数设置错误，需要人脸\n识别与密码至少选择一种");
    WarnBox box(nullptr);
    box.setText(m_lastMessage);
    box.exec();
}

// ---------------------------------------------------------------- CameraParamDlg

CameraParamDlg::CameraParamDlg(QWidget* parent) : Dialog(parent)
{
    auto* title = new QLabel(QStringLiteral("相机设置"), this);
    title->setStyleSheet(QStringLiteral("QLabel{font-size:35px;color:cyan;}"));

    struct Def
    {
        const char* key;
        QString caption;
        int min, max;
    };
    const Def defs[] = {
        {"exposeTime", tr("亮度"), 1, 1000}, {"adjustPlus", tr("增益"), 0, 64}, {"sharp", tr("清晰度"), 0, 100},
        {"contrast", tr("真实度"), 0, 200},  {"gamma", tr("Gamma"), 0, 250},
    };
    auto* boxes = new QVBoxLayout;
    boxes->setSpacing(20);
    for (const Def& d : defs) {
        auto* b = new EditBox(d.min, d.max, this, d.caption, QString(), 0, 1);
        b->setSampleMode();
        // The compact title is sized for Chinese captions: longer ones widen it.
        for (QLabel* title : b->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
            const int needed = QFontMetrics(title->font()).horizontalAdvance(title->text()) + 4;
            if (title->text() == d.caption && needed > title->minimumWidth())
                title->setFixedWidth(needed);
        }
        const QString key = QLatin1String(d.key);
        connect(b, &EditBox::valueChanged, this, [this, key](int v) { emit valueChange(key, v); });
        boxes->addWidget(b);
        m_boxes.append({key, b});
    }
    boxes->addStretch();

    m_picture = new QLabel(this);
    m_picture->setFixedSize(640, 480);
    m_picture->setAlignment(Qt::AlignCenter);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(20);
    middle->addLayout(boxes);
    middle->addWidget(m_picture);

    m_confirm = new ColorButton(tr("确定"), this, 3);
    m_cancel = new ColorButton(tr("取消"), this, 3);
    m_confirm->setFixedSize(150, 70);
    m_cancel->setFixedSize(150, 70);
    connect(m_confirm, &QPushButton::pressed, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::pressed, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_confirm);
    buttons->addWidget(m_cancel);

    auto* lay = new QVBoxLayout(this);
    lay->setSpacing(20);
    lay->setContentsMargins(50, 30, 50, 30);
    lay->addWidget(title, 0, Qt::AlignHCenter);
    lay->addLayout(middle);
    lay->addLayout(buttons);
}

EditBox* CameraParamDlg::box(const QString& key) const
{
    for (const Box& b : m_boxes)
        if (b.key == key)
            return b.box;
    return nullptr;
}

void CameraParamDlg::init(const QJsonObject& object)
{
    for (const Box& b : qAsConst(m_boxes))
        b.box->setValue(object.value(b.key).toInt(0));
}

void CameraParamDlg::save(QJsonObject& object) const
{
    for (const Box& b : m_boxes)
        object.insert(b.key, b.box->value());
}

void CameraParamDlg::showEvent(QShowEvent* e)
{
    Dialog::showEvent(e);
    emit dialogShown();
}

void CameraParamDlg::slotCaptureCompleted(const cv::Mat& frame)
{
    if (frame.empty() || frame.depth() != CV_8U)
        return;
    cv::Mat bgr;
    if (frame.channels() == 1)
        cv::cvtColor(frame, bgr, cv::COLOR_GRAY2BGR);
    else if (frame.channels() == 3)
        bgr = frame;
    else if (frame.channels() == 4)
        cv::cvtColor(frame, bgr, cv::COLOR_BGRA2BGR);
    else
        return;
    // The conversion copies the pixels before the frame goes.
    const QImage picture = QImage(bgr.data, bgr.cols, bgr.rows, int(bgr.step), QImage::Format_BGR888)
                               .convertToFormat(QImage::Format_RGB32);
    m_picture->setPixmap(
        QPixmap::fromImage(picture.scaled(m_picture->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)));
}
