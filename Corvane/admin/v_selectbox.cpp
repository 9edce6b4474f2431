#include "v_selectbox.h"

#include "appresources.h"
#include "commonWidget.h"
#include "lanstr.h"
#include "miscfunc.h"

#include <QPainter>
#include <QPen>

namespace {
bool narrowScreen()
{
    return gShowW < 1025;
}
} // namespace

v_SelectBox::v_SelectBox(int x, int y, QWidget* parent, int type)
    : QDialog(parent), m_x(x), m_y(y), boxType(type)
{
    setWindowFlags(Qt::CustomizeWindowHint);
    if (boxType == 1) {
        okButton = new ColorButton(lanStr(121), this, 3);
        connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    } else if (boxType == 2) {
        okButton = new ColorButton(lanStr(122), this, 3);
        cancelButton = new ColorButton(lanStr(123), this, 3);
        connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    }
    place();
}

void v_SelectBox::setText(const QString& text)
{
    m_text = text;
    // Screen readers and the tests' box answerer read the title.
    setWindowTitle(text);
    update();
}

void v_SelectBox::place()
{
    if (narrowScreen())
        setGeometry(m_x, m_y, 420, 180);
    else
        setGeometry(m_x, m_y, 750, 370);
    placeButtons();
}

void v_SelectBox::placeButtons()
{
    const int w = width();
    const int h = height();
    if (boxType == 1) {
        if (narrowScreen())
            okButton->setGeometry(140, 105, 140, 60);
        else
            okButton->setGeometry((w - 220) / 2, h - 150, 220, 100);
    } else if (boxType == 2) {
        if (narrowScreen()) {
            okButton->setGeometry(30, 105, 140, 60);
            cancelButton->setGeometry(240, 105, 140, 60);
        } else {
            okButton->setGeometry(100, h - 150, 220, 100);
            cancelButton->setGeometry(w - 320, h - 150, 220, 100);
        }
    }
}

void v_SelectBox::showEvent(QShowEvent* e)
{
    place();
    QDialog::showEvent(e);
}

void v_SelectBox::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
}

// Inside the frame, above the buttons; the whole box for the progress.
QRect v_SelectBox::textRect() const
{
    return messageArea(size(), okButton ? okButton->geometry().top() : height());
}

FittedMessage v_SelectBox::shownMessage() const
{
    return fitMessage(kitFont(narrowScreen() ? 20 : 40), m_text, textRect().size());
}

void v_SelectBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width();
    const int h = height();
    if (gpPixmapBG)
        p.drawPixmap(QRect(0, 0, w, h), *gpPixmapBG);
    const FittedMessage m = shownMessage();
    p.setFont(m.font);
    p.setPen(QColor(255, 0, 0));
    p.drawText(textRect(), Qt::AlignCenter, m.lines.join(QLatin1Char('\n')));
    p.setPen(QPen(Qt::white, 5));
    p.drawRect(0, 0, w - 1, h - 1);
}
