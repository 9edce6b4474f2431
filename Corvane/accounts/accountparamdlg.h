#pragma once
// The account parameter dialogs: login methods and automatic logout, and
// login methods with the password-protection switches, and the face camera's
// image settings with its live picture. They exchange their values with the
// account manager as one JSON object (keys as stored).

#include "commonWidget.h"

#include <QJsonObject>
#include <QVector>

#include <opencv2/core.hpp>

class CheckBox;
class EditBox;
class QLabel;
class QVBoxLayout;

// Title, controls one below the other, confirm and cancel.
class AccountParamDlg : public Dialog
{
    Q_OBJECT
public:
    ColorButton* confirmButton() const { return m_confirm; }
    ColorButton* cancelButton() const { return m_cancel; }
    CheckBox* faceBox() const { return m_face; }
    CheckBox* passwordBox() const { return m_password; }

protected:
    AccountParamDlg(const QString& title, QWidget* parent);
    void addControl(QWidget* w);
    void addButtons();
    virtual void confirm() { accept(); }

    CheckBox* m_face = nullptr;
    CheckBox* m_password = nullptr;

private:
    QVBoxLayout* m_controls = nullptr;
    QVBoxLayout* m_layout = nullptr;
    ColorButton* m_confirm = nullptr;
    ColorButton* m_cancel = nullptr;
};

class ValueParamDlg : public AccountParamDlg
{
    Q_OBJECT
public:
    explicit ValueParamDlg(QWidget* parent = nullptr);

    void init(const QJsonObject& object);
    // "isUseFace", "isUsePWD", "autoLogoutTime".
    void save(QJsonObject& object) const;
    EditBox* logoutBox() const { return m_logout; }

private:
    EditBox* m_logout = nullptr;
};

class FeatureParamDlg : public AccountParamDlg
{
    Q_OBJECT
public:
    explicit FeatureParamDlg(QWidget* parent = nullptr);

    void init(const QJsonObject& object);
    // The two login methods and the three protection switches.
    void save(QJsonObject& object) const;
    // The last refusal shown (empty when none).
    QString lastMessage() const { return m_lastMessage; }

protected:
    void confirm() override;

private:
    CheckBox* m_noCheckCur = nullptr;
    CheckBox* m_addTemp = nullptr;
    CheckBox* m_startStop = nullptr;
    QString m_lastMessage;
};

// The face camera's five image settings beside its live picture. Every
// change of a box is reported at once (valueChange) so that the camera shows
// it; only an accepted dialog's values are kept.
class CameraParamDlg : public Dialog
{
    Q_OBJECT
public:
    explicit CameraParamDlg(QWidget* parent = nullptr);

    // "exposeTime", "adjustPlus", "sharp", "contrast", "gamma"; each box
    // reports the value it takes.
    void init(const QJsonObject& object);
    void save(QJsonObject& object) const;

    // The box of a stored key; null for any other key.
    EditBox* box(const QString& key) const;
    QLabel* pictureLabel() const { return m_picture; }
    ColorButton* confirmButton() const { return m_confirm; }
    ColorButton* cancelButton() const { return m_cancel; }

signals:
    void dialogShown();
    void valueChange(const QString& name, int value);

public slots:
    // A camera frame of 1, 3 or 4 channels, shown at 640 x 480.
    void slotCaptureCompleted(const cv::Mat& frame);

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct Box
    {
        QString key;
        EditBox* box;
    };
    QVector<Box> m_boxes;
    QLabel* m_picture = nullptr;
    ColorButton* m_confirm = nullptr;
    ColorButton* m_cancel = nullptr;
};
