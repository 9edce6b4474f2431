#include "splashframe.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QVBoxLayout>

SplashFrame* g_splashframe = nullptr;

SplashFrame::SplashFrame()
    : QSplashScreen(QPixmap())
{
    setObjectName(QStringLiteral("splashframe"));
    setGeometry(0, 0, 1920, 1080);

    m_dialog = new QDialog(this);
    m_dialog->setObjectName(QStringLiteral("progressdialog"));
    m_dialog->setFixedSize(1920, 1080);
    // Shown inside the splash rather than as a window of its own.
    m_dialog->setWindowFlags(Qt::Widget);

    m_progressBar = new QProgressBar(m_dialog);
    m_progressBar->setObjectName(QStringLiteral("progressbar"));
    m_progressBar->setFixedSize(500, 50);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);

    auto* label = new QLabel(tr("程序加载中.."), m_dialog);
    label->setObjectName(QStringLiteral("loadlabel"));
    label->setFixedHeight(60);
    label->setMinimumWidth(600);
    label->setAlignment(Qt::AlignCenter);

    auto* inner = new QVBoxLayout(m_dialog);
    inner->setSpacing(10);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addStretch(1);
    inner->addWidget(m_progressBar, 0, Qt::AlignCenter);
    inner->addWidget(label, 1, Qt::AlignHCenter | Qt::AlignTop);
    inner->addStretch(0);

    // The panel fills the splash exactly, so the screen stays 1920 x 1080.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_dialog, 0, Qt::AlignCenter);

    setStyleSheet(getStyle());
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    show();
    QApplication::processEvents();
}

SplashFrame::~SplashFrame() = default;

QString SplashFrame::getStyle()
{
    return QStringLiteral(
               "QProgressBar#progressbar{font-size:30px;text-align: center;background-color: gray;"
               "border-radius: 15px; color: white;}"
               "QProgressBar::chunk:enabled#progressbar{border-radius: 4px; background: #3498DB;margin: 6px;}")
        + QStringLiteral("QDialog#progressdialog{border-image: url(./images/background.png);border-width: 1px;}")
        + QStringLiteral("QLabel{color: #FFFFFF;font-size: 26px;}");
}

void SplashFrame::flushstep(int value, QString text)
{
    if (!text.isEmpty()) {
        if (auto* label = findChild<QLabel*>(QStringLiteral("loadlabel"))) {
            label->setText(text);
            label->repaint();
        }
    }
    m_value = qMax(qBound(0, value, 100), m_value);
    if (m_progressBar) {
        m_progressBar->setValue(m_value);
        m_progressBar->repaint();
    }
    show();
    QApplication::processEvents();

    if (value >= 100 && m_dialog) {
        m_dialog->close();
        delete m_dialog; // takes the bar and the label with it
        m_dialog = nullptr;
        m_progressBar = nullptr;
    }
}
