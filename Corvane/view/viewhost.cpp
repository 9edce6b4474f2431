#include "viewhost.h"

#include "commonWidget.h"
#include "mainglobals.h"
#include "userprompt.h"

#include <QDebug>

int gDrawHint = 0;
QString gTempTime;

CammerViewHost::~CammerViewHost() = default;

int CammerViewHost::editDetect() const
{
    return m_editDetect >= 0 ? m_editDetect : gCurrentDetect;
}

bool CammerViewHost::delayTimerActive(int k) const
{
    return k >= 0 && k < 8 && m_delayActive[k];
}

float CammerViewHost::remainingDelay(int k) const
{
    return k >= 0 && k < 8 ? m_remainingDelay[k] : 0.0f;
}

int CammerViewHost::recheckLeft(int slot) const
{
    return slot >= 0 && slot < 8 ? m_recheckLeft[slot] : 0;
}

int CammerViewHost::imageState(int camera, int detect) const
{
    if (camera < 0 || camera >= 8 || detect < 0 || detect >= 8)
        return 0;
    return m_imageState[camera][detect];
}

void CammerViewHost::setImageState(int camera, int detect, int state)
{
    if (camera >= 0 && camera < 8 && detect >= 0 && detect < 8)
        m_imageState[camera][detect] = state;
}

QVector<QRgb> CammerViewHost::greyTable() const
{
    QVector<QRgb> t(256);
    for (int i = 0; i < 256; ++i)
        t[i] = qRgb(i, i, i);
    return t;
}

void CammerViewHost::panZoom(int x, int y)
{
    m_lastPan = QPoint(x, y);
}

void CammerViewHost::endDrawing(int shape, bool freeHand)
{
    Q_UNUSED(freeHand)
    m_lastEndShape = shape;
}

void CammerViewHost::warn(const QString& text, bool modal)
{
    if (gpWarnBox) {
        gpWarnBox->setText(text);
        if (modal)
            gpWarnBox->exec();
        else
            gpWarnBox->show();
        return;
    }
    if (modal)
        UserPrompt::instance()->warn(text);
}

bool CammerViewHost::storeFile(const ViewFileWrite& file)
{
    QString error;
    if (file.write && file.write(&error))
        return true;
    qWarning().noquote() << file.name << "not saved:" << file.path << error;
    warn(file.refusal, false);
    return false;
}

bool CammerViewHost::ask(const QString& text)
{
    if (gpChooseBox) {
        gpChooseBox->setText(text);
        return gpChooseBox->exec() == QDialog::Accepted;
    }
    return UserPrompt::instance()->choose(text);
}
