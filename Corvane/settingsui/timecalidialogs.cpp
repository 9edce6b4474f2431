#include "timecalidialogs.h"

#include "appresources.h"
#include "edit.h"
#include "lanstr.h"

#include <QPainter>

ModifyTimeWidget::ModifyTimeWidget(QWidget* parent) : ChooseBox(parent, 750, 370)
{
    dateTime = new EditDateTime(QString(), this);
    dateTime->setGeometry(0, 50, 280, 60);
    yesButton()->setText(lanStr(121));
    noButton()->setText(lanStr(124));
}

void ModifyTimeWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (gpPixmapBG)
        p.drawPixmap(rect(), *gpPixmapBG);
}

ChooseCaliNumWidget::ChooseCaliNumWidget(QWidget* parent) : ChooseBox(parent, 750, 370)
{
    combo = new ComboBox(this);
    QFont f(gFontfamily);
    f.setPixelSize(33);
    combo->setFont(f);
    combo->move((width() - 200) / 2, height() / 4 + 30);
    combo->setFixedSize(200, 50);
    combo->setItemHeight(50);
    combo->addItems({QStringLiteral(" 4 "), QStringLiteral(" 9 "), QStringLiteral(" 25 ")});
}

void ChooseCaliNumWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (gpPixmapBG)
        p.drawPixmap(rect(), *gpPixmapBG);
    QFont f(gFontfamily);
    f.setPixelSize(40);
    p.setFont(f);
    p.setPen(Qt::red);
    p.drawText(QRect(QPoint(50, 50), QPoint(width() + 49, 99)), Qt::AlignCenter, text());
    p.setPen(QPen(Qt::white, 5));
    p.drawRect(QRect(QPoint(0, 0), QPoint(width() - 2, height() - 2)));
}
