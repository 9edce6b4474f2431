#include "commonWidget.h"

#include "commandrunner.h"
#include "edit.h"
#include "lanstr.h"
#include "numberinput.h"
#include "publictools_widget.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QStringListModel>
#include <QThread>
#include <QVBoxLayout>

WarnBox* gpWarnBox = nullptr;
ChooseBox* gpChooseBox = nullptr;

// ---------------------------------------------------------------------------
// ColorButton

ColorButton::ColorButton(const QString& text, QWidget* parent, int style) : QPushButton(text, parent), m_style(style)
{
    int size = 25;
    if (style == 2)
        size = 22;
    else if (style == 3)
        size = gLan == 0 ? 27 : 22;
    else if (style == 4)
        size = gLan == 0 ? 33 : 28;
    setStyleSheet(QString("QPushButton{outline:0px;border:none;font-size:%1px;color:white;background-color:#322f2f;"
                          "border-radius: 8px;}"
                          "QPushButton:checked{color:#ffffff;background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                          "stop:0 #ed9d11, stop:1 #ff9900);}"
                          "QPushButton:pressed{color:#ffffff;background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                          "stop:0 #ed9d11, stop:1 #ff9900);}"
                          "QPushButton:disabled {  background-color: gray;   color: white; }")
                      .arg(size));
    setAttribute(Qt::WA_StyledBackground);
}

void ColorButton::SetRepeat()
{
    setAutoRepeat(true);
    setAutoRepeatDelay(300);
    setAutoRepeatInterval(50);
}

namespace {
// Room the caption keeps from the button's rounded edges.
constexpr int kCaptionMargin = 4;
} // namespace

FittedText ColorButton::shownCaption() const
{
    const QSize box(width() - 2 * kCaptionMargin, height() - kCaptionMargin);
    return fitText(font(), text(), box, 12);
}

void ColorButton::paintEvent(QPaintEvent* e)
{
    const FittedText caption = shownCaption();
    if (caption.text == text() && caption.font == font()) {
        QPushButton::paintEvent(e);
        return;
    }
    // The style sheet's font would win over the painter's: the button is
    // drawn without its caption, the fitted caption over it.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    painter.setFont(caption.font);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, caption.text);
}

// ---------------------------------------------------------------------------
// FitLabel

FittedMessage FitLabel::shownText() const
{
    return fitMessage(font(), text(), contentsRect().size());
}

void FitLabel::paintEvent(QPaintEvent* e)
{
    const FittedMessage shown = shownText();
    if (shown.font == font() && shown.lines.join(QLatin1Char('\n')) == text()) {
        QLabel::paintEvent(e);
        return;
    }
    // The style sheet's font would win over a font given to the label: the
    // frame is drawn as the label draws it, the fitted text over it.
    QPainter painter(this);
    drawFrame(&painter);
    painter.setFont(shown.font);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(contentsRect(), int(alignment()), shown.lines.join(QLatin1Char('\n')));
}

// ---------------------------------------------------------------------------
// Dialog

Dialog::Dialog(QWidget* parent) : QDialog(parent)
{
    setStyleSheet("QDialog{border: 5px solid white;background-image: url(./images/background.png);"
                  "background-repeat: no-repeat;background-position: center;}");
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

Dialog::~Dialog()
{
    // A dialog deleted while shown never runs its hide handler here: keep the
    // pads alive should a touch edit have placed one inside it.
    if (padIn(this, gpNumPad))
        gpNumPad->setParent(nullptr);
    if (padIn(this, gpNumCharPad))
        gpNumCharPad->setParent(nullptr);
}

void Dialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (QWidget* p = parentWidget())
        move((p->width() - width()) / 2, (p->height() - height()) / 2);
}

void Dialog::hideEvent(QHideEvent* e)
{
    WidgetHost* host = WidgetHost::instance();
    if (Edit* edit = host->curEdit()) {
        edit->clearFocus();
        host->setCurEdit(nullptr);
    }
    if (gpNumPad)
        gpNumPad->setParent(nullptr);
    // The keyboard is detached too when it sits in this dialog, so that it
    // outlives the dialog.
    if (padIn(this, gpNumCharPad))
        gpNumCharPad->setParent(nullptr);
    QDialog::hideEvent(e);
}

// ---------------------------------------------------------------------------
// WarnBox

WarnBox::WarnBox(QWidget* parent) : Dialog(parent)
{
    setFixedSize(750, 370);
    m_confirm = new ColorButton(lanStr(121), this, 3);
    m_confirm->setFixedSize(220, 100);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    auto* lay = new QVBoxLayout(this);
    lay->setMargin(0);
    lay->addStretch(20);
    lay->addWidget(m_confirm, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    lay->addStretch(3);

    QSize area = parent ? parent->size() : QSize();
    if (!parent) {
        if (QScreen* s = QGuiApplication::primaryScreen())
            area = s->geometry().size();
    }
    move((area.width() - 750) / 2, (area.height() - 370) / 2);
}

void WarnBox::setText(const QString& text)
{
    m_text = text;
    update();
}

// Inside the frame, above the confirm button.
QRect WarnBox::textRect() const
{
    if (layout())
        layout()->activate();
    return messageArea(size(), m_confirm->geometry().top());
}

FittedMessage WarnBox::shownMessage() const
{
    return fitMessage(kitFont(40), m_text, textRect().size());
}

void WarnBox::paintEvent(QPaintEvent* e)
{
    Q_UNUSED(e)
    QPainter p(this);
    p.setPen(Qt::red);
    const FittedMessage m = shownMessage();
    p.setFont(m.font);
    p.drawText(textRect(), Qt::AlignHCenter | Qt::AlignVCenter, m.lines.join(QLatin1Char('\n')));
}

void WarnBox::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A message wakes a dark screen.
    WidgetHost* host = WidgetHost::instance();
    if (host->displayOff()) {
        host->switchDisplayOn();
        const int seconds = host->backlightSeconds();
        if (seconds > 0)
            host->restartBacklightTimer(seconds * 1000);
    }
}

void WarnBox::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
}

// ---------------------------------------------------------------------------
// ChooseBox

ChooseBox::ChooseBox(QWidget* parent, int w, int h) : QDialog(parent), m_w(w), m_h(h)
{
    const QSize screen = WidgetHost::instance()->screenSize();
    setGeometry(screen.width() / 2 - w / 2, screen.height() / 2 - h / 2, w, h);
    setFixedSize(w, h);
    m_yes = new ColorButton(lanStr(122), this, 3);
    m_yes->setGeometry(w / 2 - 270, h / 2 + 50, 220, 100);
    connect(m_yes, &QPushButton::clicked, this, &QDialog::accept);
    m_no = new ColorButton(lanStr(123), this, 3);
    m_no->setGeometry(w / 2 + 50, h / 2 + 50, 220, 100);
    connect(m_no, &QPushButton::clicked, this, &QDialog::reject);
    hide();
    raise();
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::CustomizeWindowHint | Qt::WindowFullscreenButtonHint);
}

void ChooseBox::setText(const QString& text)
{
    m_text = text;
    update();
}

// Inside the frame, above the two buttons.
QRect ChooseBox::textRect() const
{
    return messageArea(QSize(m_w, m_h), m_yes->geometry().top());
}

FittedMessage ChooseBox::shownMessage() const
{
    return fitMessage(kitFont(40), m_text, textRect().size());
}

void ChooseBox::paintEvent(QPaintEvent* e)
{
    Q_UNUSED(e)
    QPainter p(this);
    p.drawPixmap(rect(), kitPixmap(KitPixmap::Background));
    p.setPen(Qt::red);
    const FittedMessage m = shownMessage();
    p.setFont(m.font);
    p.drawText(textRect(), Qt::AlignHCenter | Qt::AlignVCenter, m.lines.join(QLatin1Char('\n')));
    p.setPen(QPen(Qt::white, 5));
    p.drawRect(0, 0, width() - 1, height() - 1);
}

// ---------------------------------------------------------------------------
// ComboBox / FuzzyComboBox

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent)
{
    installEventFilter(this);
    setFocusPolicy(Qt::NoFocus);
    m_view = new QListView(this);
    setView(m_view);
}

bool ComboBox::eventFilter(QObject* obj, QEvent* e)
{
    if (obj == this && e->type() == QEvent::MouseButtonPress)
        emit clicked();
    return QComboBox::eventFilter(obj, e);
}

void ComboBox::setItemHeight(int h)
{
    setStyleSheet(QString("QComboBox QAbstractItemView::item{height:%1px;}").arg(h) +
                  "QComboBox::tab-bar{border-width:0px;}");
}

void ComboBox::setItemWidth(int w)
{
    m_view->setFixedWidth(w);
}

FuzzyComboBox::FuzzyComboBox(QWidget* parent) : ComboBox(parent)
{
    m_model = new QStringListModel(this);
    m_filter = new QSortFilterProxyModel(this);
    m_filter->setSourceModel(m_model);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    setModel(m_filter);
}

void FuzzyComboBox::setStringList(QStringList items)
{
    m_model->setStringList(items);
}

void FuzzyComboBox::setFilterFixedString(const QString& text)
{
    m_filter->setFilterFixedString(text);
}

void FuzzyComboBox::checkFilterResult(int index)
{
    if (m_filter->rowCount() == 0) {
        m_filter->setFilterFixedString(QString());
        setCurrentIndex(index);
    }
}

// ---------------------------------------------------------------------------
// MessageBox / WarnDialog

MessageBox::MessageBox(QWidget* parent) : QDialog(parent)
{
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_reject = new QPushButton(tr("否"), this);
    m_reject->setFixedSize(180, 60);
    connect(m_reject, &QPushButton::clicked, this, &QDialog::reject);
    m_accept = new QPushButton(tr("是"), this);
    m_accept->setFixedSize(180, 60);
    connect(m_accept, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(m_reject);
    row->addWidget(m_accept);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(15, 15, 15, 25);
    lay->addWidget(m_label);
    lay->addLayout(row);
    setMinimumSize(500, 300);
    setStyleSheet("QDialog{     border: 5px solid white;     background-image: url(./images/background.png);     "
                  "background-repeat: no-repeat;     background-position: center;}"
                  "QLabel{     color: red;     font-size: 35px;}"
                  // White text needs the kit's dark button face: the platform's own
                  // face is near white.
                  "QPushButton{     color: white;     font-size: 28px;     border: none;     border-radius: 8px;"
                  "     background-color: #322f2f;}"
                  "QPushButton:pressed{     background-color: #ff9900;}");
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
}

void MessageBox::setText(QString text)
{
    m_label->setText(text);
}

WarnDialog::WarnDialog(QWidget* parent) : MessageBox(parent)
{
    m_accept->setText(tr("确定"));
    m_reject->hide();
}

// ---------------------------------------------------------------------------
// CheckBoxGroup

CheckBoxGroup::CheckBoxGroup(QJsonObject category, QWidget* parent) : QWidget(parent)
{
    m_master = new CheckBox(this, category.value("textName").toString());
    m_master->setObjectName(category.value("objectName").toString());
    auto* hl = new QHBoxLayout(this);
    hl->addWidget(m_master, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(20);
    QHBoxLayout* row = nullptr;
    const QJsonArray childs = category.value("childs").toArray();
    for (int i = 0; i < childs.size(); ++i) {
        if (i % 4 == 0) {
            row = new QHBoxLayout;
            row->setSpacing(5);
            column->addLayout(row);
        }
        const QJsonObject c = childs.at(i).toObject();
        auto* box = new CheckBox(this, c.value("textName").toString());
        box->setObjectName(c.value("objectName").toString());
        box->setFixedWidth(250);
        box->setValue(c.value("value").toBool());
        connect(box, &QCheckBox::stateChanged, this, &CheckBoxGroup::updateMasterCheckBox);
        row->addWidget(box);
        m_children.append(box);
    }
    if (row)
        row->addStretch();
    column->addStretch();
    hl->addLayout(column);
    hl->addStretch();
    hl->setSpacing(200);
    hl->setContentsMargins(70, 5, 5, 5);
    hl->setSizeConstraint(QLayout::SetFixedSize);

    // Building the group never changes a child: the master follows first.
    updateMasterCheckBox();
    connect(m_master, &QCheckBox::stateChanged, this, &CheckBoxGroup::toggleAllCheckBoxes);
}

CheckBoxGroup::~CheckBoxGroup() = default;

void CheckBoxGroup::updateMasterCheckBox()
{
    bool any = false;
    for (CheckBox* c : qAsConst(m_children))
        any = any || c->isChecked();
    const bool blocked = m_master->blockSignals(true);
    m_master->setChecked(any);
    m_master->blockSignals(blocked);
}

void CheckBoxGroup::toggleAllCheckBoxes(int state)
{
    const bool blocked = m_master->blockSignals(true);
    for (CheckBox* c : qAsConst(m_children))
        c->setChecked(state == Qt::Checked);
    m_master->blockSignals(blocked);
}

void CheckBoxGroup::save(QJsonObject& category)
{
    QJsonArray childs;
    for (CheckBox* c : qAsConst(m_children)) {
        QJsonObject o;
        o.insert("textName", c->text());
        o.insert("objectName", c->objectName());
        o.insert("value", c->isChecked());
        childs.append(o);
    }
    category.insert("childs", childs);
    category.insert("textName", m_master->text());
    category.insert("objectName", m_master->objectName());
    category.insert("value", m_master->isChecked());
}

void CheckBoxGroup::init(QJsonObject values)
{
    if (!values.contains(m_master->objectName()))
        return;
    const QJsonObject o = values.value(m_master->objectName()).toObject();
    for (CheckBox* c : qAsConst(m_children)) {
        if (o.contains(c->objectName()))
            c->setChecked(o.value(c->objectName()).toBool());
    }
}

// ---------------------------------------------------------------------------
// RadioButtonGroup

RadioButtonGroup::RadioButtonGroup(QString caption, QStringList items, QWidget* parent) : QWidget(parent)
{
    m_group = new QButtonGroup(this);
    auto* lay = new QHBoxLayout(this);
    auto* label = new QLabel(caption, this);
    label->setObjectName("label");
    lay->addWidget(label);
    for (const QString& item : items) {
        auto* b = new QRadioButton(item, this);
        // At least 150 px, more where the caption needs it: a longer caption
        // pushes the next button on instead of running under it.
        b->setMinimumWidth(150);
        m_group->addButton(b, m_group->buttons().size());
        lay->addWidget(b);
    }
    lay->addStretch();
    connect(m_group, &QButtonGroup::idClicked, this, &RadioButtonGroup::idClicked);
}

void RadioButtonGroup::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    for (QAbstractButton* b : m_group->buttons())
        b->setFixedHeight(height());
    if (auto* label = findChild<QLabel*>("label"))
        label->setFixedHeight(height());
}

void RadioButtonGroup::setValue(int id)
{
    // Ids without a button are ignored.
    if (QAbstractButton* b = m_group->button(id))
        b->click();
}

int RadioButtonGroup::getValue() const
{
    return m_group->checkedId();
}

// ---------------------------------------------------------------------------
// ExportDataSelectDlg

ExportDataSelectDlg::ExportDataSelectDlg(QStringList items, QString masterText, QWidget* parent) : QDialog(parent)
{
    m_master = new CheckBox(this, masterText);
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(30, 10, 0, 0);
    QHBoxLayout* row = nullptr;
    for (int i = 0; i < items.size(); ++i) {
        if (i % 4 == 0) {
            row = new QHBoxLayout;
            rows->addLayout(row);
        }
        auto* box = new CheckBox(this, items.at(i));
        connect(box, &QCheckBox::toggled, this, &ExportDataSelectDlg::updateMainCheckState);
        row->addWidget(box);
        m_items.append(box);
    }
    connect(m_master, &QCheckBox::clicked, this, [this](bool checked) {
        for (CheckBox* box : qAsConst(m_items)) {
            const bool blocked = box->blockSignals(true);
            box->setChecked(checked);
            box->blockSignals(blocked);
        }
        updateMainCheckState();
    });

    m_export = new ColorButton(tr("导出"), this, 3);
    m_quit = new ColorButton(tr("退出"), this, 3);
    connect(m_quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_export, &QPushButton::clicked, this, [this] {
        if (m_master->checkState() != Qt::Unchecked) {
            accept();
            return;
        }
        WarnBox box(this);
        box.setText(tr("未选择要导出的文件，请重新选择"));
        box.exec();
    });
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    buttons->addWidget(m_export);
    buttons->addWidget(m_quit);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(m_master);
    lay->addLayout(rows);
    lay->addSpacing(20);
    lay->addLayout(buttons);
    setStyleSheet("QDialog {   border-image: url(./images/background.png)}"
                  "QCheckBox {   font-size: 24px;   color: yellow;   height: 50px;}"
                  "QPushButton {   font-size: 24px;   color: white;   height: 50px;}");
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
}

void ExportDataSelectDlg::updateMainCheckState()
{
    int checked = 0;
    int unchecked = 0;
    for (CheckBox* box : qAsConst(m_items)) {
        if (box->checkState() == Qt::Checked)
            ++checked;
        else if (box->checkState() == Qt::Unchecked)
            ++unchecked;
    }
    const bool blocked = m_master->blockSignals(true);
    if (checked == m_items.size())
        m_master->setCheckState(Qt::Checked);
    else if (unchecked == m_items.size())
        m_master->setCheckState(Qt::Unchecked);
    else
        m_master->setCheckState(Qt::PartiallyChecked);
    m_master->blockSignals(blocked);
}

QStringList ExportDataSelectDlg::getResult() const
{
    switch (m_master->checkState()) {
    case Qt::Checked:
        return {m_master->text()};
    case Qt::PartiallyChecked: {
        QStringList r;
        for (CheckBox* box : m_items) {
            if (box->isChecked())
                r.append(box->text());
        }
        return r;
    }
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------
// Folder listings

QString getStrDirInfo(const QString& dir)
{
    const CommandResult r = CommandRunner::instance()->run("ls", {"-R"}, 60000, dir);
    QByteArray out = r.output;
    const int nul = out.indexOf('\0');
    if (nul >= 0)
        out.truncate(nul);
    const QStringList blocks = QString::fromLocal8Bit(out).split("\n\n", Qt::KeepEmptyParts);
    QJsonObject obj;
    for (const QString& block : blocks) {
        const QStringList parts = block.split(':');
        if (parts.size() == 2)
            obj.insert(parts.at(0), parts.at(1));
    }
    if (obj.isEmpty())
        return QString();
    return QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Indented));
}

QString getProDirInfo(const QString& dir)
{
    // The folder is passed as an argument, never through a shell; the lines
    // that "ls -F" marks with a trailing "/" are the sub-folders.
    const CommandResult r = CommandRunner::instance()->run("ls", {"-F", "--", dir}, 60000);
    QString result;
    const QStringList lines = QString::fromLocal8Bit(r.output).split('\n', Qt::SkipEmptyParts);
    for (QString line : lines) {
        if (!line.endsWith('/'))
            continue;
        line.remove('/');
        result += line + ';';
    }
    return result;
}

// ---------------------------------------------------------------------------
// WidgetUserPrompt

namespace {
bool onGuiThread()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}
} // namespace

void WidgetUserPrompt::warn(const QString& text)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        UserPrompt::warn(text);
        return;
    }
    if (!onGuiThread()) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [this, text] { warn(text); },
                                  Qt::BlockingQueuedConnection);
        return;
    }
    // A shared box already on screen (a message raised while another waits)
    // cannot run a second time: a local box shows this one.
    if (gpWarnBox && !gpWarnBox->isVisible()) {
        gpWarnBox->setText(text);
        gpWarnBox->exec();
        return;
    }
    WarnBox box(nullptr);
    box.setText(text);
    box.exec();
}

bool WidgetUserPrompt::choose(const QString& text)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return UserPrompt::choose(text);
    if (!onGuiThread()) {
        bool answer = false;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [this, text, &answer] { answer = choose(text); },
                                  Qt::BlockingQueuedConnection);
        return answer;
    }
    if (gpChooseBox && !gpChooseBox->isVisible()) {
        gpChooseBox->setText(text);
        return gpChooseBox->exec() == QDialog::Accepted;
    }
    ChooseBox box(nullptr, 750, 370);
    box.setText(text);
    return box.exec() == QDialog::Accepted;
}

void WidgetUserPrompt::notify(const QString& text)
{
    UserPrompt::notify(text);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (!onGuiThread()) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [this, text] { notify(text); }, Qt::QueuedConnection);
        return;
    }
    // A shared box on screen with another message holds it: a box of this
    // message's own shows it, gone once tapped.
    WarnBox* box = gpWarnBox;
    if (!box || (box->isVisible() && box->text() != text)) {
        box = new WarnBox(nullptr);
        box->setAttribute(Qt::WA_DeleteOnClose);
    }
    box->setText(text);
    box->show();
    box->raise();
}
