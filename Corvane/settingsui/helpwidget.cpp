#include "helpwidget.h"

#include "commonWidget.h"
#include "lanstr.h"
#include "mainglobals.h"

#include <QDebug>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

HelpWidget::HelpWidget(QWidget* parent, const QString& folder) : QWidget(parent)
{
    setGeometry(0, 0, gShowW, gShowH);
    auto makeButton = [this](int text, int x, void (HelpWidget::*slot)()) {
        auto* b = new ColorButton(lanStr(text), this, 3);
        b->setGeometry(x, 5, 150, 60);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    alarmButton = makeButton(146, 1300, &HelpWidget::SlotAlarm);
    previousButton = makeButton(339, 1455, &HelpWidget::SlotLast);
    nextButton = makeButton(340, 1610, &HelpWidget::SlotNext);
    returnButton = makeButton(58, 1765, &HelpWidget::SlotReturn);
    // Resolved here: the worker must read the folder of this moment's working
    // directory, whenever it gets to it.
    const QString pages = QDir(folder.isEmpty() ? folderOf(gLan) : folder).absolutePath();
    m_loading = QtConcurrent::run(&HelpWidget::loadPages, pages);
}

HelpWidget::~HelpWidget()
{
    m_loading.waitForFinished();
}

QString HelpWidget::folderOf(int lan)
{
    return lan == 0 ? QStringLiteral("./help/") : QStringLiteral("./help-en/");
}

// The pictures in name order, at most kMaxPages of them; a file that is no
// picture is left out. Read straight into images: through the pixmap cache
// they would push out the pictures the style sheets use, which would then be
// read again.
QVector<QImage> HelpWidget::loadPages(const QString& folder)
{
    QVector<QImage> pages;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.png")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& f : files) {
        if (pages.size() >= kMaxPages)
            break;
        QImage page = QImageReader(f.filePath()).read();
        if (page.isNull()) {
            qWarning() << "help page" << f.filePath() << "is no picture";
            continue;
        }
        pages << page;
    }
    qInfo() << "help pages loaded:" << pages.size() << "from" << folder;
    return pages;
}

const QVector<QImage>& HelpWidget::pages() const
{
    if (!m_loaded) {
        m_pages = m_loading.result();
        m_loaded = true;
    }
    return m_pages;
}

void HelpWidget::SlotNext()
{
    const int count = pageCount();
    if (count == 0)
        return;
    gHelpC = (qMax(gHelpC, -1) + 1) % count;
    update();
}

void HelpWidget::SlotLast()
{
    const int count = pageCount();
    if (count == 0)
        return;
    gHelpC = (gHelpC <= 0 || gHelpC > count) ? count - 1 : gHelpC - 1;
    update();
}

void HelpWidget::SlotAlarm()
{
    gHelpC = kAlarmPage;
    update();
}

void HelpWidget::SlotReturn()
{
    hide();
}

// A page index without a loaded picture shows a grey page.
void HelpWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (gHelpC >= 0 && gHelpC < pageCount())
        p.drawImage(0, 0, pages().at(gHelpC));
    else
        p.fillRect(rect(), Qt::gray);
    p.fillRect(QRect(1290, 0, 630, 70), Qt::gray);
}

void HelpWidget::showEvent(QShowEvent* event)
{
    raise();
    QWidget::showEvent(event);
}
