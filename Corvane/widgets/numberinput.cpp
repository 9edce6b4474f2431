#include "numberinput.h"

#include "commonWidget.h"
#include "edit.h"
#include "publictools_widget.h"

#include <QButtonGroup>
#include <QPainter>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <algorithm>

NumberInput* gpNumPad = nullptr;
NumCharInput* gpNumCharPad = nullptr;

bool padIn(const QWidget* owner, const QWidget* pad)
{
    for (const QWidget* w = pad ? pad->parentWidget() : nullptr; w; w = w->parentWidget())
        if (w == owner)
            return true;
    return false;
}

namespace {
void paintPad(QWidget* pad, QPaintEvent* e)
{
    QPainter p(pad);
    p.fillRect(e->rect(), QColor(255, 251, 240, 200));
    p.setPen(QColor("#191532"));
    p.drawRect(0, 0, pad->width() - 1, pad->height() - 1);
}
} // namespace

QVector<int> genRandomNumber()
{
    // The system generator: every pop-up gets an order nobody can predict,
    // and the C library generator's seed is left alone.
    QVector<int> digits{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::shuffle(digits.begin(), digits.end(), *QRandomGenerator::system());
    return digits;
}

// ---------------------------------------------------------------------------
// NumberInput

NumberInput::NumberInput(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    // A pad of its own takes no activation from the edit it serves.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setGeometry(0, 0, 427, 230);
    setFocusPolicy(Qt::NoFocus);
    m_group = new QButtonGroup(this);
    static const char* const captions[10] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    for (int id = 0; id < 10; ++id) {
        m_digits[id] = new ColorButton(captions[id], this, 3);
        m_digits[id]->setFocusPolicy(Qt::NoFocus);
        m_digits[id]->resize(100, 70);
        if (id < 4)
            m_digits[id]->move(5 + 106 * id, 5);
        else if (id < 8)
            m_digits[id]->move(5 + 106 * (id - 4), 81);
        else
            m_digits[id]->move(5 + 106 * (id - 8), 157);
        m_group->addButton(m_digits[id], id);
    }
    connect(m_group, &QButtonGroup::idClicked, this, &NumberInput::setContent);

    m_erase = new ColorButton(lanStr(157), this, 3);
    m_erase->setFocusPolicy(Qt::NoFocus);
    m_erase->setGeometry(217, 157, 100, 70);
    connect(m_erase, &QPushButton::clicked, this, &NumberInput::eraseContent);

    m_confirm = new ColorButton(lanStr(121), this, 3);
    m_confirm->setFocusPolicy(Qt::NoFocus);
    m_confirm->setGeometry(323, 157, 100, 70);
    connect(m_confirm, &QPushButton::clicked, this, &NumberInput::HideUpdate);
    hide();
}

NumberInput::~NumberInput()
{
    if (gpNumPad == this)
        gpNumPad = nullptr;
}

void NumberInput::setContent(int id)
{
    Edit* edit = WidgetHost::instance()->curEdit();
    if (!edit || id < 0 || id > 9)
        return;
    edit->addValue(m_digits[id]->text(), m_replace);
    m_replace = false;
}

void NumberInput::eraseContent()
{
    Edit* edit = WidgetHost::instance()->curEdit();
    if (!edit)
        return;
    edit->deleteValue(m_replace);
}

void NumberInput::eraseAll()
{
    if (Edit* edit = WidgetHost::instance()->curEdit()) {
        edit->setText(QString());
        edit->setCursorPosition(0);
    }
    m_replace = true;
}

void NumberInput::HideUpdate()
{
    if (isVisible()) {
        hide();
        if (QWidget* w = WidgetHost::instance()->mainWindow())
            w->update();
    }
    // The edit's focus-out then clears the current edit and hides both pads.
    if (Edit* edit = WidgetHost::instance()->curEdit())
        edit->clearFocus();
}

void NumberInput::showEvent(QShowEvent* e)
{
    Edit* edit = WidgetHost::instance()->curEdit();
    if (edit && edit->echoMode() == QLineEdit::Password) {
        const QVector<int> order = genRandomNumber();
        for (int id = 0; id < 10; ++id)
            m_digits[id]->setText(QString::number(order.at(id)));
    } else {
        for (int id = 0; id < 10; ++id)
            m_digits[id]->setText(QString::number((id + 1) % 10));
    }
    QWidget::showEvent(e);
}

void NumberInput::paintEvent(QPaintEvent* e)
{
    paintPad(this, e);
}

// ---------------------------------------------------------------------------
// NumCharInput

NumCharInput::NumCharInput(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setGeometry(0, 0, 785, 295);
    setFocusPolicy(Qt::NoFocus);
    m_group = new QButtonGroup(this);

    // Each literal carries one trailing blank that never becomes a key.
    struct Row
    {
        const char* chars;
        int count;
        int x0;
        int y;
    };
    static const Row rows[4] = {
        {"1234567890_ ", 11, 10, 10},
        {"qwertyuiop ", 10, 42, 80},
        {"asdfghjkl ", 9, 62, 150},
        {"zxcvbnm ", 7, 106, 220},
    };
    int id = 0;
    for (const Row& row : rows) {
        for (int c = 0; c < row.count; ++c, ++id) {
            auto* key = new ColorButton(QString(QLatin1Char(row.chars[c])), this, 3);
            key->setGeometry(row.x0 + 70 * c, row.y, 65, 65);
            m_group->addButton(key, id);
            m_keys[id] = key;
        }
    }
    connect(m_group, &QButtonGroup::idClicked, this, &NumCharInput::setContent);

    m_keys[PageKey] = new ColorButton(lanStr(441), this, 3);
    m_keys[PageKey]->setGeometry(695, 150, 80, 65);
    connect(m_keys[PageKey], &QPushButton::clicked, this, &NumCharInput::SlotChgChar_Punc);
    m_keys[CapsKey] = new ColorButton(lanStr(158), this, 3);
    m_keys[CapsKey]->setGeometry(10, 220, 80, 65);
    connect(m_keys[CapsKey], &QPushButton::clicked, this, &NumCharInput::SlotCap);
    m_keys[EraseKey] = new ColorButton(lanStr(157), this, 3);
    m_keys[EraseKey]->setGeometry(605, 220, 80, 65);
    connect(m_keys[EraseKey], &QPushButton::clicked, this, &NumCharInput::eraseContent);
    m_keys[ConfirmKey] = new ColorButton(tr("确定"), this, 3);
    m_keys[ConfirmKey]->setGeometry(695, 220, 80, 65);
    connect(m_keys[ConfirmKey], &QPushButton::clicked, this, &NumCharInput::HideUpdate);

    for (ColorButton* key : m_keys)
        key->setFocusPolicy(Qt::NoFocus);
    hide();
}

NumCharInput::~NumCharInput()
{
    if (gpNumCharPad == this)
        gpNumCharPad = nullptr;
}

void NumCharInput::setPage(const char* row1, const char* row2, const char* row3, const QString& pageCaption,
                           const QString& capsCaption)
{
    const char* const rows[3] = {row1, row2, row3};
    int id = 11;
    for (int r = 0; r < 3; ++r) {
        const QString chars = QString::fromLatin1(rows[r]);
        for (int c = 0; c < chars.size() - 1 && id < CharKeys; ++c, ++id) {
            m_keys[id]->setText(chars.mid(c, 1));
            m_keys[id]->update();
        }
    }
    m_keys[PageKey]->setText(pageCaption);
    m_keys[PageKey]->update();
    m_keys[CapsKey]->setText(capsCaption);
    m_keys[CapsKey]->update();
}

void NumCharInput::SlotChgChar_Punc()
{
    if (m_keys[PageKey]->text() == lanStr(441))
        setPage("-=[]\\;',./ ", "@#$%^?*() ", "`~!{}:\" ", lanStr(442), lanStr(158));
    else
        setPage("qwertyuiop ", "asdfghjkl ", "zxcvbnm ", lanStr(441), lanStr(158));
}

void NumCharInput::SlotCap()
{
    if (m_keys[CapsKey]->text() == lanStr(158))
        setPage("QWERTYUIOP ", "ASDFGHJKL ", "ZXCVBNM ", lanStr(441), lanStr(159));
    else
        setPage("qwertyuiop ", "asdfghjkl ", "zxcvbnm ", lanStr(441), lanStr(158));
}

void NumCharInput::setContent(int id)
{
    Edit* edit = WidgetHost::instance()->curEdit();
    if (!edit || id < 0 || id >= CharKeys)
        return;
    const QByteArray latin = m_keys[id]->text().toLatin1();
    if (latin.isEmpty())
        return;
    edit->setText(edit->text() + QLatin1Char(latin.at(0)));
    edit->setCursorPosition(edit->text().length());
}

void NumCharInput::eraseContent()
{
    Edit* edit = WidgetHost::instance()->curEdit();
    if (!edit)
        return;
    QString t = edit->text();
    t.chop(1);
    edit->setText(t);
    edit->setCursorPosition(qMax(0, t.length() - 1));
}

void NumCharInput::HideUpdate()
{
    if (!isVisible())
        return;
    hide();
    if (QWidget* p = parentWidget())
        p->update();
}

void NumCharInput::showEvent(QShowEvent* e)
{
    m_keys[PageKey]->setText(lanStr(442));
    m_keys[CapsKey]->setText(lanStr(158));
    SlotChgChar_Punc();
    QWidget::showEvent(e);
}

void NumCharInput::paintEvent(QPaintEvent* e)
{
    paintPad(this, e);
}
