#pragma once
// The face dialog: the face camera's picture with the face boxes, in login
// mode (still images go to recognition at once) or in registration mode (a
// 3-2-1 countdown first, and the account's registered picture beside the
// live one). It holds no account logic: its owner connects the recogniser
// and writes the status line.

#include "commonWidget.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QVector>

#include <opencv2/core.hpp>

class QLabel;

class AccountFaceRecognizeDlg : public Dialog
{
    Q_OBJECT
public:
    explicit AccountFaceRecognizeDlg(QWidget* parent = nullptr);

    // Registration mode shows the registration buttons and the registered
    // picture and doubles the width; login mode shows the password button.
    void setRegizeterMode(bool on);
    // The picture file when it exists, else an empty picture.
    void updateRegister(const QString& path);
    void updateRegister(const QImage& picture);

    QLabel* statusLabel() const { return m_status; }
    QLabel* videoLabel() const { return m_video; }
    QLabel* registeredLabel() const { return m_registered; }
    ColorButton* passwordButton() const { return m_passwordBtn; }
    ColorButton* registerButton() const { return m_registerBtn; }
    ColorButton* deleteButton() const { return m_deleteBtn; }
    ColorButton* exitButton() const { return m_exitBtn; }
    // The last frame's centre crop as 3-channel BGR; empty before the first.
    const cv::Mat& currentFrame() const { return m_current; }
    QRect cropRect() const { return m_cropRect; }
    const QImage& registeredPicture() const { return m_registeredPicture; }

    // Milliseconds per countdown step (tests shorten it).
    void setCountdownIntervalMs(int ms) { m_countdownTimer.setInterval(ms); }
    // Forgets the previous frame shared by every face dialog (tests).
    static void resetStillGate();

    // Still images go to recognition while set; the owner sets it for login.
    bool isRecognize = false;
    bool isRegister = false;
    // Registration countdown in seconds; -1 when none runs.
    int countdown = -1;
    // The last face boxes from the recogniser, in frame-crop coordinates.
    QVector<QRect> faceRects;

public slots:
    // One camera frame, of any channel count: crop, convert, still gate, preview.
    void slotCaptureCompleted(const cv::Mat& frame);
    // The faces of the latest result, drawn on the preview.
    void slotFacePosition(const QVector<QRect>& faces);
    // A registration capture ends with the first result of its own that holds
    // faces; the register button offers the next one.
    void endRegisterCapture();

signals:
    void sigRecognizeImage(const cv::Mat& image);
    void sigUsePassword();
    void sigDeleteFace();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool convertCrop(const cv::Mat& crop, cv::Mat& bgr);
    void stillGate(const cv::Mat& current);
    void showPreview();
    void startCountdown();
    void countdownStep();

    // Shared by every face dialog, as the camera keeps running between them:
    // the previous converted frame and the number of still comparisons in a row.
    static cv::Mat s_imageBefore;
    static int s_appearCount;

    ColorButton* m_passwordBtn = nullptr;
    ColorButton* m_registerBtn = nullptr;
    ColorButton* m_deleteBtn = nullptr;
    ColorButton* m_exitBtn = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_video = nullptr;
    QLabel* m_registered = nullptr;
    QTimer m_countdownTimer;
    cv::Mat m_current;
    QImage m_registeredPicture;
    QRect m_cropRect;
    bool m_unusableFrameLogged = false;
};
