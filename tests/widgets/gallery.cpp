// Gallery of the touch widget kit: lays every kit component out on full-screen
// pages in one language and saves a screenshot of each page.
//
//   gallery --lang 0|1 --out <folder> [--page <name>] [--hold]
//
// Run it from a folder that holds "images/" (the build folder does); under a
// real display (e.g. xvfb-run) the screen itself is grabbed, offscreen the page
// renders itself. Pages: pads, entries, boxes, dialogs, groups, images.

#include "appresources.h"
#include "commonWidget.h"
#include "edit.h"
#include "lanstr.h"
#include "miscfunc.h"
#include "numberinput.h"
#include "offscreennotice.h"
#include "publictools_widget.h"
#include "saveimagesettingdailog.h"
#include "slider.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateEdit>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QLineEdit>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSemaphore>
#include <QSlider>
#include <QTextBrowser>
#include <QTimeEdit>
#include <QTimer>
#include <functional>

namespace {
int g_lang = 0;
QSemaphore g_waitRelease;

QString L(const char* zh, const char* en)
{
    return QString::fromUtf8(g_lang == 0 ? zh : en);
}

// The framed dialog with its content widget reachable for the gallery.
class GalleryFrame : public CComp_DialogFrame
{
public:
    explicit GalleryFrame(const QString& title) : CComp_DialogFrame(title, nullptr) {}
    QWidget* content() const { return contentWidget; }
};

// A full-screen page with the kit's background picture.
class Page : public QWidget
{
public:
    // Shown at once, so that every component placed on it gets its show
    // handling in the state the gallery sets up.
    explicit Page(const QString& title) : m_title(title)
    {
        setGeometry(0, 0, gShowW, gShowH);
        show();
    }

    QLabel* caption(const QString& text, int x, int y)
    {
        auto* l = new QLabel(text, this);
        l->setStyleSheet("QLabel{color:#9fd3ff;font-size:18px;}");
        l->move(x, y);
        l->adjustSize();
        l->show();
        return l;
    }

    // Places a widget (windows become children of the page) with a caption above it.
    template <typename W>
    W* put(W* w, const QString& text, int x, int y)
    {
        caption(text, x, y);
        if (w->parentWidget() != this)
            w->setParent(this, Qt::Widget);
        w->move(x, y + 24);
        w->show();
        return w;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(40, 44, 52));
        p.drawPixmap(rect(), kitPixmap(KitPixmap::Background));
        QFont f(kitFontFamily());
        f.setPixelSize(26);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(20, 8, width() - 40, 40), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    }

private:
    QString m_title;
};

Page* padsPage()
{
    auto* page = new Page(L("屏幕键盘", "On-screen pads"));
    const QFont editFont = kitFont(27);
    auto* edit = new Edit(9, page, 1);
    edit->setFont(editFont);
    edit->show();
    edit->setGeometry(40, 90, 200, 50);
    edit->setText("128");
    page->caption(L("触摸输入框 (样式 1)", "Touch edit (style 1)"), 40, 62);
    auto* pw = new Edit(9, page, 1);
    pw->setFont(editFont);
    pw->show();
    pw->setGeometry(300, 90, 200, 50);
    pw->setEchoMode(QLineEdit::Password);
    pw->setText("1234");
    page->caption(L("密码输入框", "Password edit"), 300, 62);
    auto* text = new Edit(6, page, 1);
    text->setFont(editFont);
    text->show();
    text->setGeometry(560, 90, 300, 50);
    text->setText("Mould_A1");
    page->caption(L("文字输入框", "Text edit"), 560, 62);

    page->put(new NumberInput(nullptr), L("数字键盘", "Numeric pad"), 40, 170);
    // The shuffled pad of a password edit.
    WidgetHost::instance()->setCurEdit(pw);
    page->put(new NumberInput(nullptr), L("数字键盘 (密码, 随机)", "Numeric pad (password, shuffled)"), 520, 170);
    WidgetHost::instance()->setCurEdit(nullptr);

    auto* lower = page->put(new NumCharInput(nullptr), L("字母键盘: 小写", "Keyboard: lower case"), 1000, 170);
    Q_UNUSED(lower)
    auto* caps = page->put(new NumCharInput(nullptr), L("字母键盘: 大写", "Keyboard: capitals"), 40, 520);
    caps->SlotCap();
    auto* punc = page->put(new NumCharInput(nullptr), L("字母键盘: 符号", "Keyboard: punctuation"), 900, 520);
    punc->SlotChgChar_Punc();
    return page;
}

Page* entriesPage()
{
    auto* page = new Page(L("数值框与输入控件", "Value boxes and entries"));
    auto* box = new EditBox(0, 255, page, L("曝光时间", "Exposure"), "ms", 0, 1);
    box->setFixedWidth(1000);
    box->setValue(120);
    page->put(box, L("数值框", "Value box"), 40, 60);

    auto* scaled = new EditBox(0, 1000, page, L("增益", "Gain"), "dB", 2, 10);
    scaled->setFixedWidth(1000);
    scaled->setValue(125);
    page->put(scaled, L("数值框 (比例 10)", "Value box (scale 10)"), 40, 150);

    auto* sample = new EditBox(0, 100, page, L("延时", "Delay"), QString(), 0, 1);
    sample->setSampleMode();
    sample->setFixedWidth(460);
    sample->setValue(35);
    page->put(sample, L("紧凑数值框", "Compact value box"), 1100, 60);

    auto* shown = new EditBox(0, 100, page, L("亮度", "Brightness"), "%", 0, 1);
    shown->setSampleShow();
    shown->setFixedWidth(460);
    shown->setValue(80);
    shown->setLabelColor(Qt::cyan);
    page->put(shown, L("仅显示", "Display only"), 1100, 150);

    auto* on = new CheckBox(page, L("启用报警输出", "Alarm output on"));
    on->setValue(1);
    page->put(on, L("复选框", "Check box"), 40, 240);
    auto* off = new CheckBox(page, L("保存原图", "Save original image"));
    page->put(off, QString(), 420, 240);
    auto* dis = new CheckBox(page, L("禁用", "Disabled"));
    dis->setEnabled(false);
    page->put(dis, QString(), 800, 240);

    auto* ip = new EditIP(L("IP地址", "IP address"), 0, page);
    ip->setAddress("192.168.1.100");
    ip->setFixedWidth(700);
    page->put(ip, L("地址输入", "Address entry"), 40, 320);

    auto* dt = new EditDateTime(L("日期时间", "Date/time"), page);
    dt->dateEdit()->setDate(QDate(2026, 12, 14));
    dt->timeEdit()->setTime(QTime(9, 30, 0));
    page->put(dt, L("日期时间输入", "Date and time entry"), 40, 430);

    auto* temp = new EditTempBox(0, 300, 0, 0, page, L("温度", "Temp."), QString::fromUtf8("°C"), 0, 1);
    temp->setValue(65);
    temp->setValueRange(40, 90);
    auto* tempBg = new QWidget(page);
    tempBg->setStyleSheet("background-color:#d8dde6;");
    tempBg->setGeometry(40, 574, 680, 74);
    tempBg->show();
    page->put(temp, L("温度范围", "Temperature band"), 40, 550);
    temp->raise();

    auto* af = new EditAutoFocusBox(L("自动对焦", "Auto focus"), page);
    af->edit()->setValue(150);
    page->put(af, L("对焦框", "Focus box"), 800, 550);

    auto* pic = new Label(page, kitPixmap(KitPixmap::Edit));
    pic->setFixedSize(160, 60);
    page->put(pic, L("图片标签", "Picture label"), 40, 680);

    auto* cs = new C_Slider(page);
    cs->setFixedSize(500, 40);
    cs->setRange(0, 100);
    cs->setValue(60);
    page->put(cs, L("跳转滑条", "Jump slider"), 300, 680);

    auto* styled = new Edit(4, page, 1);
    styled->setFixedSize(200, 50);
    styled->setText(L("样式输入框", "Styled edit"));
    page->put(styled, L("输入框样式", "Edit style"), 900, 680);

    // The style-sheet builder's other setters, one widget per colour.
    C_Type_COM qss;
    int x = 40;
    const QStringList colours{L("深色", "Dark"), L("绿色", "Green"), L("蓝色", "Blue"), L("红色", "Red")};
    for (int c = 0; c < 4; ++c) {
        auto* b = new QPushButton(colours.at(c), page);
        b->setFixedSize(120, 44);
        qss.setBtnQss(b, c);
        page->put(b, c == 0 ? L("按钮样式", "Button style") : QString(), x, 780);
        x += 140;
    }
    auto* bar = new QProgressBar(page);
    bar->setRange(0, 100);
    bar->setValue(70);
    bar->setFixedWidth(300);
    qss.setBarQss(bar, "#DCE4EC", "#3498DB");
    page->put(bar, L("进度条样式", "Progress bar style"), 640, 780);
    x = 1000;
    for (int c = 0; c < 4; ++c) {
        auto* sl = new QSlider(Qt::Horizontal, page);
        sl->setRange(0, 100);
        sl->setValue(30 + 15 * c);
        sl->setFixedSize(200, 40);
        qss.setSliderQss(sl, c);
        page->put(sl, c == 0 ? L("滑条样式", "Slider style") : QString(), x, 780);
        x += 220;
    }
    return page;
}

Page* boxesPage()
{
    auto* page = new Page(L("消息框、按钮与下拉框", "Message boxes, buttons and combo boxes"));
    auto* warn = new WarnBox(nullptr);
    warn->setText(L("相机连接断开！\n请检查网线", "Camera link lost!\nPlease check the cable"));
    page->put(warn, L("消息框", "Message box"), 40, 60);

    auto* choose = new ChooseBox(nullptr, 750, 370);
    choose->setText(L("确定要删除全部模板吗？", "Delete all templates?"));
    page->put(choose, L("选择框", "Question box"), 840, 60);

    int x = 40;
    for (int style : {2, 3, 4, 0}) {
        auto* b = new ColorButton(L("按钮", "Button") + QString(" %1").arg(style), page, style);
        b->setFixedSize(170, 60);
        page->put(b, QString("ColorButton %1").arg(style), x, 470);
        x += 190;
    }
    auto* checked = new ColorButton(L("已选中", "Checked"), page, 3);
    checked->setCheckable(true);
    checked->setChecked(true);
    checked->setFixedSize(170, 60);
    page->put(checked, L("选中", "Checked"), x, 470);
    x += 190;
    auto* disabled = new ColorButton(L("不可用", "Disabled"), page, 3);
    disabled->setEnabled(false);
    disabled->setFixedSize(170, 60);
    page->put(disabled, L("禁用", "Disabled"), x, 470);

    auto* combo = new ComboBox(page);
    combo->addItems({L("普通模式", "Normal mode"), L("左右模式", "Left/right mode"), L("多输出模式", "Multi-output")});
    combo->setItemHeight(40);
    combo->setFixedSize(300, 50);
    page->put(combo, L("下拉框", "Combo box"), 40, 580);

    auto* fuzzy = new FuzzyComboBox(page);
    fuzzy->setStringList({"Mould-A01", "Mould-B07", "Cap-12"});
    fuzzy->setFilterFixedString("mould");
    fuzzy->setFixedSize(300, 50);
    page->put(fuzzy, L("可筛选下拉框 (筛选 mould)", "Filterable combo (filter: mould)"), 400, 580);

    auto* msg = new MessageBox(nullptr);
    msg->setText(L("保存参数？", "Save the settings?"));
    msg->resize(500, 300);
    page->put(msg, "MessageBox", 40, 680);

    auto* wd = new WarnDialog(nullptr);
    wd->setText(L("导出完成", "Export finished"));
    wd->resize(500, 300);
    page->put(wd, "WarnDialog", 600, 680);
    return page;
}

Page* dialogsPage()
{
    auto* page = new Page(L("对话框基类与忙碌指示", "Dialog bases and busy indicator"));

    // The dialog base centres itself over its parent: a parent of its own size.
    auto* holder = new QWidget(page);
    holder->resize(400, 240);
    auto* dlg = new Dialog(holder);
    dlg->setParent(holder, Qt::Widget);
    dlg->resize(400, 240);
    auto* inner = new QLabel(L("对话框基类", "Dialog base"), dlg);
    inner->setStyleSheet("color:yellow;font-size:28px;");
    inner->move(20, 20);
    page->put(holder, "Dialog", 40, 60);
    dlg->show();

    auto* frame = new GalleryFrame(L("网络设置", "Network settings"));
    CComp_DialogFrame::setDefaultWgt(frame);
    // A few widgets in the content, so the default sheet's rules show.
    {
        auto* grid = new QGridLayout(frame->content());
        grid->addWidget(new QLabel(L("IP地址", "IP address")), 0, 0);
        auto* line = new QLineEdit("192.168.1.10");
        line->setFixedWidth(220);
        grid->addWidget(line, 0, 1);
        auto* dhcp = new QCheckBox(L("自动获取", "DHCP"));
        dhcp->setChecked(true);
        grid->addWidget(dhcp, 1, 0);
        grid->addWidget(new QCheckBox(L("无线网络", "Wireless")), 1, 1);
        grid->addWidget(new QPushButton(L("测试", "Ping")), 2, 0);
        grid->setColumnStretch(2, 1);
    }
    frame->setMinimumSize(0, 0);
    frame->resize(760, 300);
    auto* extra = new QPushButton(L("刷新", "Refresh"));
    extra->setFixedSize(140, 50);
    frame->addTitleWgt(extra);
    page->put(frame, "CComp_DialogFrame", 480, 60);

    auto* wait = new CComp_DiaWait([] { g_waitRelease.acquire(); }, nullptr);
    page->put(wait, L("忙碌指示", "Busy indicator"), 1300, 60);

    auto* ts = new TextShowWidget(nullptr);
    ts->m_browser->setText("PING 192.168.1.1 56(84) bytes of data.\n64 bytes from 192.168.1.1: icmp_seq=1 ttl=64 "
                           "time=0.412 ms");
    page->put(ts, L("文本窗口", "Text pane"), 1300, 160);

    auto* simp = new CComp_SimpMsgBox(L("确认恢复出厂设置？", "Restore the factory settings?"), nullptr);
    page->put(simp, "CComp_SimpMsgBox", 40, 400);

    auto* more = new CComp_MoreDialog(L("选择网卡", "Choose a card"), nullptr);
    more->addBtn("eth0");
    more->addBtn("wlan0");
    page->put(more, "CComp_MoreDialog", 480, 400);

    auto* prog = new CComp_ProgressDialog(nullptr);
    prog->setValue(40);
    prog->resize(400, 150);
    page->put(prog, "CComp_ProgressDialog", 1000, 480);

    int x = 1000;
    for (int s : {0, 1, 2}) {
        auto* st = new CComp_LabStatus(page);
        st->setStatus(s);
        page->put(st, QString("status %1").arg(s), x, 680);
        x += 120;
    }

    auto* ec = new CComp_EditComboBox(page);
    ec->addItems({"192.168.1.10", "10.0.0.2"});
    ec->setFixedSize(300, 44);
    page->put(ec, "CComp_EditComboBox", 40, 780);

    auto* mul = new MulCheckbox(page);
    mul->addChkItem("camera1", true);
    mul->addChkItem("camera2", false);
    mul->setFixedSize(260, 44);
    page->put(mul, "MulCheckbox", 400, 780);

    auto* ipe = new IPAddressEdite(page);
    ipe->setAddress("172.16.0.8");
    ipe->setFixedSize(420, 50);
    ipe->setStyleSheet("QLineEdit{font-size:26px;}");
    page->put(ipe, "IPAddressEdite", 720, 780);
    return page;
}

Page* groupsPage()
{
    auto* page = new Page(L("分组输入与滑条", "Grouped inputs and sliders"));
    QJsonObject cat;
    cat.insert("textName", L("相机设置", "Camera settings"));
    cat.insert("objectName", "camera");
    QJsonArray childs;
    const QStringList names = g_lang == 0 ? QStringList{"曝光", "增益", "白平衡", "触发", "伽马", "对比度", "锐度"}
                                          : QStringList{"Exposure", "Gain", "White bal.", "Trigger", "Gamma",
                                                        "Contrast", "Sharpness"};
    for (int i = 0; i < names.size(); ++i)
        childs.append(QJsonObject{{"textName", names.at(i)}, {"objectName", QString("c%1").arg(i)}, {"value", i % 3 == 0}});
    cat.insert("childs", childs);
    page->put(new CheckBoxGroup(cat, page), L("复选框组", "Check box group"), 0, 60);

    auto* radio = new RadioButtonGroup(L("记录:", "Records:"), {L("操作日志", "Op. log"), L("IO日志", "I/O log")}, page);
    radio->setStyleSheet("QLabel,QRadioButton{color:yellow;font-size:24px;}");
    radio->setValue(0);
    radio->resize(600, 50);
    page->put(radio, L("单选组", "Radio group"), 40, 260);

    auto* exp = new ExportDataSelectDlg({L("报警图片", "Alarm images"), L("原图", "Original images"),
                                         L("操作日志", "Operation log"), L("统计数据", "Statistics"),
                                         L("模板", "Templates")},
                                        L("全部", "Everything"), nullptr);
    exp->items().at(0)->setChecked(true);
    exp->items().at(3)->setChecked(true);
    page->put(exp, L("导出选择", "Export selection"), 800, 260);

    auto* fs = new FloatSlider(page);
    fs->setScale(100);
    fs->slider()->setRange(100, 500);
    fs->setFixedSize(1000, 35);
    fs->setValue(2.5f);
    page->put(fs, L("缩放滑条", "Zoom slider"), 40, 560);
    auto* folded = new FloatSlider(page);
    folded->setFixedSize(300, 35);
    page->put(folded, L("缩放滑条 (折叠)", "Zoom slider (folded)"), 1100, 560);
    folded->foldButton()->click();

    auto* s1 = new Slider(0, 255, 1, 128, page, L("亮度", "Bright"));
    s1->setFixedSize(1000, 60);
    page->put(s1, L("整数滑条", "Integer slider"), 40, 650);
    auto* s2 = new Slider(0, 100, 1, 0, page, L("阈值", "Thresh"));
    s2->setFixedSize(1000, 60);
    page->put(s2, L("整数滑条 (最小值)", "Integer slider (minimum)"), 40, 750);
    auto* s3 = new Slider(5, 5, 1, 5, page, L("相同", "Equal"));
    s3->setFixedSize(700, 60);
    page->put(s3, L("最小值等于最大值", "Minimum equals maximum"), 1100, 750);
    return page;
}

Page* imagesPage()
{
    auto* page = new Page(L("存图设置", "Image storage settings"));
    // The dialog centres itself over its parent: a parent of its own size each.
    const auto place = [page](const QJsonObject& values, const QString& caption, int x, int y) {
        auto* holder = new QWidget(page);
        holder->resize(600, 300);
        auto* dlg = new SaveImageSettingDailog(holder);
        dlg->setParent(holder, Qt::Widget);
        dlg->init(values);
        page->put(holder, caption, x, y);
        dlg->show();
    };
    place(QJsonObject{{"days", 31}, {"useDiskSaveImage", 1}, {"lostUpanAlarm", 0}},
          L("USB存图设置 (启用)", "USB copy settings (on)"), 40, 80);
    place(QJsonObject{{"days", 7}, {"useDiskSaveImage", 0}, {"lostUpanAlarm", 1}},
          L("USB存图设置 (关闭, 警告)", "USB copy settings (off, warning)"), 700, 80);
    return page;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The smoke run is offscreen: its log keeps only what says something.
    dropOffscreenSizeNotices();
    QCommandLineParser parser;
    parser.addOption({"lang", "language column (0 Simplified Chinese, 1 English)", "n", "0"});
    parser.addOption({"out", "folder for the PNG files", "dir", "."});
    parser.addOption({"page", "only this page", "name"});
    parser.addOption({"hold", "stay up after the screenshots"});
    parser.process(app);

    g_lang = parser.value("lang").toInt();
    gLan = g_lang;
    main_init();
    chooseFontFamily();
    installLanguageTranslator(gLan);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    gShowW = screen.width();
    gShowH = screen.height();

    const QString out = parser.value("out");
    QDir().mkpath(out);
    const QList<QPair<QString, Page* (*)()>> pages = {
        {"pads", padsPage}, {"entries", entriesPage}, {"boxes", boxesPage}, {"dialogs", dialogsPage},
        {"groups", groupsPage}, {"images", imagesPage}};
    const bool realScreen = QGuiApplication::platformName() != QLatin1String("offscreen");

    int index = 0;
    std::function<void()> next = [&] {
        while (index < pages.size() && parser.isSet("page") && pages.at(index).first != parser.value("page"))
            ++index;
        if (index >= pages.size()) {
            g_waitRelease.release(16);
            if (!parser.isSet("hold"))
                app.quit();
            return;
        }
        const auto entry = pages.at(index++);
        Page* page = entry.second();
        page->show();
        page->raise();
        page->activateWindow();
        QTimer::singleShot(realScreen ? 600 : 50, page, [&, page, entry] {
            const QString file = QString("%1/gallery-%2-%3.png").arg(out, entry.first, g_lang == 0 ? "zh" : "en");
            const QPixmap shot = realScreen ? QGuiApplication::primaryScreen()->grabWindow(0) : page->grab();
            shot.save(file);
            qInfo().noquote() << "saved" << file;
            if (entry.first == QLatin1String("dialogs"))
                g_waitRelease.release(16); // lets the busy indicator's job end
            if (!parser.isSet("hold")) {
                page->hide();
                page->deleteLater();
            }
            next();
        });
    };
    QTimer::singleShot(0, next);
    return app.exec();
}
