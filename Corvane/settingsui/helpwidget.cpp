#include "helpwidget.h"

#include "commonWidget.h"
#include "lanstr.h"
#include "mainglobals.h"

#include <QDebug>
#include <QDir>
#include <QPainter>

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
    loadPages(folder.isEmpty() ? folderOf(gLan) : folder);
}

QString HelpWidget::folderOf(int lan)
{
    return lan == 0 ? QStringLiteral("./help/") : QStringLiteral("./help-en/");
}

// The pictures in name order, at most kMaxPages of them; a file that is no
// picture is left out.
void HelpWidget::loadPages(const QString& folder)
{
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.png")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& f : files) {
        if (m_pages.size() >= kMaxPages)
            break;
        QPixmap page(f.filePath());
        if (page.isNull()) {
            qWarning() << "help page" << f.filePath() << "is no picture";
            continue;
        }
        m_pages << page;
    }
    qInfo() << "help pages loaded:" << m_pages.size() << "from" << folder;
}

void HelpWidget::SlotNext()
{
    if (m_pages.isEmpty())
        return;
    gHelpC = (qMax(gHelpC, -1) + 1) % m_pages.size();
    update();
}

void HelpWidget::SlotLast()
{
    if (m_pages.isEmpty())
        return;
    gHelpC = (gHelpC <= 0 || gHelpC > m_pages.size()) ? m_pages.size() - 1 : gHelpC - 1;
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
    if (gHelpC >= 0 && gHelpC < m_pages.size())
        p.drawPixmap(0, 0, m_pages.at(gHelpC));
    else
        p.fillRect(rect(), Qt::gray);
    p.fillRect(QRect(1290, 0, 630, 70), Qt::gray);
}

void HelpWidget::showEvent(QShowEvent* event)
{
    raise();
    QWidget::showEvent(event);
}
