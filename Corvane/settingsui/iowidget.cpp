#include "iowidget.h"

#include "appresources.h"
#include "commonWidget.h"
#include "edit.h"
#include "lanstr.h"
#include "miscfunc.h"
#include "publictools_widget.h"
#include "wizardpara.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>

// zh_CN / en / zh_TW / ja / vi, one row per list position.
const char* const gCustomInputName[8 * 5] = {
    "输入 1", "Input 1", "", "入力 1", "Nhập 1", //
    "输入 3", "Input 3", "", "入力 3", "Nhập 2", //
    "输入 4", "Input 4", "", "入力 4", "Nhập 3", //
    "输入 5", "Input 5", "", "入力 5", "Nhập 4", //
    "输入 6", "Input 6", "", "入力 6", "Nhập 5", //
    "输入 7", "Input 7", "", "入力 7", "Nhập 6", //
    "输入 8", "Input 8", "", "入力 8", "Nhập 7", //
    "输入 9", "Input 9", "", "入力 9", "Nhập 8",
};
const char* const gCustomOutputName[8 * 5] = {
    "输出 1", "Output 1", "", "出力 1", "Đầu ra 1", //
    "输出 2", "Output 2", "", "出力 2", "Đầu ra 2", //
    "输出 4", "Output 4", "", "出力 4", "Đầu ra 3", //
    "输出 5", "Output 5", "", "出力 5", "Đầu ra 4", //
    "输出 6", "Output 6", "", "出力 6", "Đầu ra 5", //
    "输出 7", "Output 7", "", "出力 7", "Đầu ra 6", //
    "输出 8", "Output 8", "", "出力 8", "Đầu ra 7", //
    "输出 9", "Output 9", "", "出力 9", "Đầu ra 8",
};

IOPageHost::~IOPageHost() = default;

namespace {
const QColor kYellow(Qt::yellow);

QFont pixelFont(int px)
{
    QFont f(kitFontFamily());
    f.setPixelSize(px);
    return f;
}

// Cut modes in combo order.
const int kCutModeTexts[6] = {474, 475, 523, 672, 673, 674};
} // namespace

// ============================================================ one row

IOCheckComBO::IOCheckComBO(IOWidget* page, const QString& caption, int count) : QWidget(page), ioWidget(page)
{
    hLayout = new QHBoxLayout(this);
    hLayout->setSpacing(10);
    hLayout->setSizeConstraint(QLayout::SetFixedSize);
    if (!caption.isEmpty()) {
        labelName = new QLabel(caption, this);
        labelName->setFixedSize(150, 40);
        labelName->setAlignment(Qt::AlignVCenter);
        labelName->setStyleSheet(QStringLiteral("color: yellow;"));
        hLayout->addWidget(labelName);
    }
    comboTrigin = new ComboBox(this);
    comboTrigin->setFixedSize(150, 40);
    comboTrigin->setFont(pixelFont(28));
    comboTrigin->setItemHeight(40);
    hLayout->addWidget(comboTrigin);
    for (int i = 0; i < 8 && i < count; ++i) {
        checkOut[i] = new CheckBox(this, gOutNameText(page->outputName[i]));
        checkOut[i]->setFixedSize(155, 40);
        hLayout->addWidget(checkOut[i]);
        connect(checkOut[i], &QCheckBox::stateChanged, this, [this, i](int state) { Slotclick(i, state); });
    }
    comboCutMode = new ComboBox(this);
    comboCutMode->setFixedSize(155, 40);
    comboCutMode->setFont(pixelFont(28));
    comboCutMode->setItemHeight(40);
    for (int id : kCutModeTexts)
        comboCutMode->addItem(lanStr(id));
    hLayout->addWidget(comboCutMode);

    connect(comboTrigin, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &IOCheckComBO::SlotChangeTrigin);
    connect(comboCutMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &IOCheckComBO::SlotChangeCutMode);
}

void IOCheckComBO::fillTriginCombo(int first, int last)
{
    comboTrigin->clear();
    for (int k = qMax(first, 0); k <= last && k < 8; ++k)
        comboTrigin->addItem(gInNameText(ioWidget->inputName[k]));
}

void IOCheckComBO::SetIONum(int n, int first)
{
    const QSignalBlocker block(comboTrigin);
    const int last = qMin(n - 1, kLastOfferedTrigin);
    triginFirst = first;
    if (first <= last) {
        fillTriginCombo(first, last);
        if (triginIndex > last)
            triginIndex = last;
        comboTrigin->setCurrentIndex(triginIndex - first);
    } else {
        triginFirst = triginIndex = last;
        fillTriginCombo(last, last);
        comboTrigin->setCurrentIndex(0);
    }
    for (int i = 0; i < 8; ++i)
        if (checkOut[i])
            checkOut[i]->setVisible(i < n);
}

void IOCheckComBO::updateTriginCombo(int first)
{
    {
        const QSignalBlocker block(comboTrigin);
        const int last = qMin(ioWidget->detectNum - 1, kLastOfferedTrigin);
        first = qMin(first, last);
        fillTriginCombo(first, last);
        triginFirst = first;
        if (triginIndex < first) {
            triginIndex = first;
            comboTrigin->setCurrentIndex(0);
        } else {
            comboTrigin->setCurrentIndex(triginIndex - first);
        }
    }
    emit changeTrigin(rowIndex, triginIndex);
}

void IOCheckComBO::SlotChangeTrigin(int index)
{
    triginIndex = triginFirst + index;
    emit changeTrigin(rowIndex, triginIndex);
}

void IOCheckComBO::SlotChangeCutMode(int mode)
{
    ioWidget->cutOutputMode[rowIndex] = mode;
}

void IOCheckComBO::Slotclick(int column, int state)
{
    ioWidget->curOutDetectNo[column] = state ? rowIndex : -1;
    emit clickeCheckBox(rowIndex, column, state);
}

void IOCheckComBO::setBoxLook(int column, bool enabled)
{
    CheckBox* box = checkOut[column];
    box->setEnabled(enabled);
    box->setCheckable(enabled);
    QPalette pal = box->palette();
    pal.setColor(QPalette::WindowText, enabled ? kYellow : QColor(Qt::gray));
    box->setPalette(pal);
}

void IOCheckComBO::setCheckdisable(int column, bool enable)
{
    if (column < 0 || column >= 8 || !checkOut[column])
        return;
    if (enable) {
        setBoxLook(column, true);
    } else {
        checkOut[column]->setChecked(false);
        setBoxLook(column, false);
    }
    update();
}

void IOCheckComBO::setCheckdisables(bool enable)
{
    for (int c = 0; c < 8; ++c)
        setCheckdisable(c, enable);
}

bool IOCheckComBO::getCheckComboStatus(int column) const
{
    return column >= 0 && column < 8 && checkOut[column] && checkOut[column]->isChecked();
}

void IOCheckComBO::setCheckComboStatus(int column, bool checked)
{
    if (column >= 0 && column < 8 && checkOut[column])
        checkOut[column]->setChecked(checked);
}

void IOCheckComBO::resetName()
{
    const int n = ioWidget->detectNum;
    for (int i = 0; i < n && i < 8; ++i) {
        if (i < comboTrigin->count() && triginFirst + i < 8)
            comboTrigin->setItemText(i, gInNameText(ioWidget->inputName[triginFirst + i]));
        const int position = i < n - 1 ? i + 1 : 0;
        if (checkOut[i])
            checkOut[i]->setText(gOutNameText(ioWidget->outputName[position]));
    }
}

// ============================================================ the page

IOWidget::IOWidget(QWidget* parent, IOPageHost* host) : QWidget(parent), paraWidget(host)
{
    setFixedSize(1800, 950);
    const WizardPara& p = liveSettings();
    for (int i = 0; i < 8; ++i) {
        inputName[i] = p.InputName[i];
        outputName[i] = p.OutputName[i];
    }

    comboDetectNum = new ComboBox(this);
    comboDetectNum->setGeometry(40, 70, 150, 40);
    comboDetectNum->setFont(pixelFont(32));
    comboDetectNum->setItemHeight(40);
    for (int id = 501; id <= 507; ++id)
        comboDetectNum->addItem(lanStr(id));
    comboDetectNum->setCurrentIndex(6);
    checkOrder = new CheckBox(this, lanStr(675));
    checkOrder->setGeometry(280, 70, 450, 40);
    for (int i = 0; i < 8; ++i) {
        rows[i] = new IOCheckComBO(this, QString(), 8);
        rows[i]->rowIndex = i;
        rows[i]->move(30, 140 + 70 * i);
        connect(rows[i], &IOCheckComBO::clickeCheckBox, this, &IOWidget::SlotClickCheckBox);
        connect(rows[i], &IOCheckComBO::changeTrigin, this, &IOWidget::SlotChangeTrigin);
    }
    btnOK = new ColorButton(lanStr(121), this, 3);
    btnOK->setGeometry(1550, 855, 200, 75);
    btnReset = new ColorButton(lanStr(497), this, 3);
    btnReset->setGeometry(1320, 855, 200, 75);
    connect(comboDetectNum, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &IOWidget::SlotChangeDetectNum);
    connect(btnOK, &QPushButton::clicked, this, &IOWidget::accept);
    connect(btnReset, &QPushButton::clicked, this, &IOWidget::reset);
    initIOWidget();
}

void IOWidget::initIOWidget()
{
    const WizardPara& p = liveSettings();
    detectNum = qBound(2, p.detectNum, 8);
    for (int i = 0; i < 8; ++i) {
        curOutDetectNo[i] = p.CurOutDetectNo[i];
        cutOutputMode[i] = p.CutOutputMode[i];
        rows[i]->comboCutMode->setCurrentIndex(qBound(0, p.CutOutputMode[i], 5));
        // A stored position outside the input list is taken as the first input.
        const int trigin = p.CurDetectTrigin[i];
        rows[i]->triginIndex = trigin >= 0 && trigin < 8 ? trigin : 0;
    }
    {
        const QSignalBlocker block(comboDetectNum);
        comboDetectNum->setCurrentIndex(detectNum - 2);
    }
    checkOrder->setChecked(p.isOrderdetect == 0);
    SlotChangeDetectNum(detectNum - 2);
    hide();
}

void IOWidget::SlotChangeDetectNum(int index)
{
    detectNum = index + 2;
    int first = 0;
    for (int r = 0; r < 8; ++r) {
        if (r < detectNum) {
            rows[r]->show();
            rows[r]->SetIONum(detectNum, first);
            first = rows[r]->triginIndex;
        } else {
            rows[r]->hide();
        }
    }
    ResetOutput();
    ResetIOName();
}

// Rows above lose the columns from `column` on, rows below those up to it.
void IOWidget::applyRule(int row, int column, bool enable)
{
    const int n = detectNum;
    for (int j = 0; j < row && j < n; ++j)
        for (int c = column; c < n; ++c)
            rows[j]->setCheckdisable(c, enable);
    for (int j = row + 1; j < n; ++j)
        for (int c = 0; c <= column && c < n; ++c)
            rows[j]->setCheckdisable(c, enable);
}

// A box outside the square of the current detect count constrains nothing:
// the rule works over the shown rows and columns only.
void IOWidget::SlotClickCheckBox(int Detect, int NO, int state)
{
    const int n = detectNum;
    if (Detect < 0 || Detect >= n || NO < 0 || NO >= n)
        return;
    applyRule(Detect, NO, state == 0);
    if (state != 0)
        return;
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k)
            if (rows[j]->getCheckComboStatus(k))
                applyRule(j, k, false);
}

void IOWidget::SlotChangeTrigin(int Detect, int index)
{
    if (Detect >= 0 && Detect < 7)
        rows[Detect + 1]->updateTriginCombo(index);
}

void IOWidget::ResetOutput()
{
    const int n = detectNum;
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            CheckBox* box = rows[r]->checkOut[c];
            const bool inside = r < n && c < n;
            const QSignalBlocker block(inside ? box : nullptr);
            rows[r]->setCheckdisable(c, true);
            box->setChecked(false);
        }
    }
    for (int j = 0; j < 8; ++j) {
        const int r = curOutDetectNo[j];
        if (r >= 0 && r < 8)
            rows[r]->setCheckComboStatus(j, true);
    }
}

void IOWidget::ResetIOName()
{
    for (IOCheckComBO* r : rows)
        r->resetName();
}

void IOWidget::reset()
{
    for (IOCheckComBO* r : rows)
        for (int c = 0; c < 8; ++c) {
            r->setCheckdisable(c, true);
            r->checkOut[c]->setChecked(false);
        }
}

bool IOWidget::CheckStatus(int Detect, int NO) const
{
    if (Detect > 0)
        for (int c = NO; c < 8; ++c)
            if (rows[Detect - 1]->getCheckComboStatus(c))
                return false;
    if (Detect < 7)
        for (int c = 0; c <= NO && c < 8; ++c)
            if (rows[Detect + 1]->getCheckComboStatus(c))
                return false;
    return true;
}

void IOWidget::ChangeCheckStatus(int Detect, int NO, int state)
{
    const bool enable = state == 0;
    if (Detect > 0)
        for (int c = NO; c < detectNum; ++c)
            rows[Detect - 1]->setCheckdisable(c, enable);
    if (Detect < 7)
        for (int c = 0; c <= NO; ++c)
            rows[Detect + 1]->setCheckdisable(c, enable);
}

void IOWidget::accept()
{
    const int n = detectNum;
    if (curOutDetectNo[n - 1] == -1) {
        if (gpWarnBox) {
            gpWarnBox->setText(lanStr(512));
            gpWarnBox->exec();
        }
        return;
    }
    if (gpWParaBak) {
        WizardPara& b = *gpWParaBak;
        b.detectNum = n;
        for (int i = 0; i < 8; ++i) {
            b.CurDetectTrigin[i] = rows[i]->triginIndex;
            b.CurOutDetectNo[i] = curOutDetectNo[i];
            b.CutOutputMode[i] = cutOutputMode[i];
        }
        b.isOrderdetect = checkOrder->isChecked() ? 0 : 1;
    }
    hide();
    if (paraWidget && gpWPara && gpWParaBak && gpWPara->sysFun == 3 && gpWParaBak->sysFun == 3)
        paraWidget->ResetReCheck1Text(lanStr(511).arg(lanStr(476 + n)));
    if (paraWidget)
        paraWidget->DoChangePage();
}

void IOWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (gpPixmapBG)
        p.drawPixmap(rect(), *gpPixmapBG);
    p.setPen(QColor(0, 255, 255));
    p.setFont(pixelFont(35));
    p.drawText(QRect((width() - 300) / 2, 20, 300, 50), Qt::AlignCenter, lanStr(499));
}

// ============================================================ the name dialog

CustomIONameWidget::CustomIONameWidget(QWidget* parent, IOPageHost* host, IOWidget* page)
    : QWidget(parent), paraWidget(host), ioWidget(page)
{
    setWindowFlags(Qt::CustomizeWindowHint);
    const int column = ioNameColumn(gLan);
    gridLayout = new QGridLayout(this);
    gridLayout->setSpacing(10);
    auto label = [this](const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setFixedSize(180, 60);
        l->setFont(pixelFont(30));
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("color: yellow;"));
        return l;
    };
    auto combo = [this](int rows, QString (*name)(int)) {
        auto* c = new ComboBox(this);
        c->setFixedSize(180, 60);
        c->setFont(pixelFont(30));
        for (int r = 0; r < rows; ++r)
            c->addItem(name(r));
        return c;
    };
    for (int i = 0; i < 8; ++i) {
        labelIn[i] = label(gCustomInputName[i * 5 + column]);
        comboIn[i] = combo(GINNAME_ROWS, gInNameText);
        labelOut[i] = label(gCustomOutputName[i * 5 + column]);
        comboOut[i] = combo(GOUTNAME_ROWS, gOutNameText);
        gridLayout->addWidget(labelIn[i], 0, i);
        gridLayout->addWidget(comboIn[i], 1, i);
        gridLayout->addWidget(labelOut[i], 2, i);
        gridLayout->addWidget(comboOut[i], 3, i);
    }
    btnOK = new ColorButton(lanStr(121), this, 3);
    btnOK->setFixedSize(180, 70);
    gridLayout->addWidget(btnOK, 4, 7);
    connect(btnOK, &QPushButton::clicked, this, &CustomIONameWidget::accept);
    setFixedSize(gridLayout->sizeHint());
    show();
}

void CustomIONameWidget::init()
{
    if (!ioWidget)
        return;
    for (int i = 0; i < 8; ++i) {
        comboIn[i]->setCurrentIndex(ioWidget->inputName[i]);
        comboOut[i]->setCurrentIndex(ioWidget->outputName[i]);
    }
}

void CustomIONameWidget::accept()
{
    for (int i = 0; i < 8; ++i) {
        const int in = comboIn[i]->currentIndex();
        const int out = comboOut[i]->currentIndex();
        if (ioWidget) {
            ioWidget->inputName[i] = in;
            ioWidget->outputName[i] = out;
        }
        if (gpWParaBak) {
            gpWParaBak->InputName[i] = in;
            gpWParaBak->OutputName[i] = out;
        }
    }
    hide();
    if (ioWidget)
        ioWidget->ResetIOName();
    if (paraWidget)
        paraWidget->showDialog();
}

void CustomIONameWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (gpPixmapBG)
        p.drawPixmap(rect(), *gpPixmapBG);
}

void CustomIONameWidget::showEvent(QShowEvent* event)
{
    if (QWidget* w = parentWidget())
        move((w->width() - width()) / 2, (w->height() - height()) / 2);
    QWidget::showEvent(event);
}
