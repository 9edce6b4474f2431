// Draws the help viewer's pages: one 1920 x 1080 picture per topic, in
// Simplified Chinese ("help/") and in English ("help-en/"), named so that
// their name order is the page order. Page 7 is the alarm handling, which the
// viewer's "Alarm" button opens.
// Usage: mkhelppages <output folder>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {
struct Page
{
    QString title;
    QStringList lines;
};

const QList<Page>& chinese()
{
    static const QList<Page> pages = {
        {QStringLiteral("主画面"),
         {QStringLiteral("每个相机一个画面：实时图像、检测区域、结果和计数。"),
          QStringLiteral("点击一个画面：该相机全屏显示，右侧弹出按钮栏。"),
          QStringLiteral("底部状态栏：输入输出指示灯、上一周期时间、时钟和账号按钮。"),
          QStringLiteral("左侧“?”按钮打开本帮助。")}},
        {QStringLiteral("按钮栏"),
         {QStringLiteral("多屏显示：回到所有相机。"), QStringLiteral("停止检测 / 开始检测。"),
          QStringLiteral("系统参数：打开设置对话框。"), QStringLiteral("重新取样：清除模板并重新学习。"),
          QStringLiteral("区域设置：画检测区域和管理模板。"), QStringLiteral("生产统计：按班次查看合格和不良数。")}},
        {QStringLiteral("区域设置"),
         {QStringLiteral("选择相机和检测，用矩形、圆形、多边形或手绘画区域。"),
          QStringLiteral("每个区域选择功能：缺陷、斑点、忽略、定位、黑斑、白斑、相似度等。"),
          QStringLiteral("“设置结束”询问是否保存，保存后记录修改并重新训练。")}},
        {QStringLiteral("模板"),
         {QStringLiteral("每次检测最多保存“模板张数”张模板图。"),
          QStringLiteral("警报时可把当前图像加为模板，之后该零件判为合格。"),
          QStringLiteral("模板浏览：上一张、下一张、删除当前模板。")}},
        {QStringLiteral("系统参数"),
         {QStringLiteral("五页：系统参数、相机参数、输入输出、高级参数、运行记录。"),
          QStringLiteral("输入输出和高级参数需要登录。"),
          QStringLiteral("“确定”比较修改：询问是否保存，保存后写运行记录并立即生效。"),
          QStringLiteral("选择“否”则放弃修改，相机恢复原来的数值。")}},
        {QStringLiteral("相机参数"),
         {QStringLiteral("曝光、增益等数值修改后相机立即预览。"),
          QStringLiteral("“相机切换”选择下一台相机，“恢复默认”使用相机的默认值。"),
          QStringLiteral("“简易显示”只保留图像参数，可滑到屏幕右侧观察图像。")}},
        {QStringLiteral("警报处理"),
         {QStringLiteral("检测不合格：警报输出和联锁输出打开，不合格区域显示为红色。"),
          QStringLiteral("确认零件后选择：不检测此模（放行）、重检（取走零件后重新判断）、"),
          QStringLiteral("加为模板（该图像以后判为合格）或打开安全门重检。"),
          QStringLiteral("警报清除后检测继续。")}},
        {QStringLiteral("生产统计"),
         {QStringLiteral("按生产日、班次、相机和检测统计每小时的合格数和不良数。"),
          QStringLiteral("可选择日期查看，并导出到U盘。")}},
    };
    return pages;
}

const QList<Page>& english()
{
    static const QList<Page> pages = {
        {QStringLiteral("Main screen"),
         {QStringLiteral("One view per camera: live picture, checked areas, results and counters."),
          QStringLiteral("Tap a view: that camera fills the screen and the button column comes out."),
          QStringLiteral("Bottom strip: input and output lamps, last cycle time, clock and account button."),
          QStringLiteral("The \"?\" button on the left opens this help.")}},
        {QStringLiteral("Button column"),
         {QStringLiteral("Multi-screen: back to all cameras."), QStringLiteral("Stop detection / start detection."),
          QStringLiteral("System Param: opens the settings dialog."),
          QStringLiteral("Resample: clears the templates and learns again."),
          QStringLiteral("Area Settings: draw the checked areas and manage templates."),
          QStringLiteral("Statistics: good and failed parts by shift.")}},
        {QStringLiteral("Area settings"),
         {QStringLiteral("Choose camera and detect; draw areas as rectangle, circle, polygon or by hand."),
          QStringLiteral("Each area has a function: defect, spot, ignore, position, black, white, similarity ..."),
          QStringLiteral("\"End Set\" asks whether to keep the changes; kept changes are recorded and trained.")}},
        {QStringLiteral("Templates"),
         {QStringLiteral("Each detect keeps up to \"Temp number\" template pictures."),
          QStringLiteral("On an alarm the current picture can be added as a template: that part then passes."),
          QStringLiteral("Browse the templates: previous, next, delete the current one.")}},
        {QStringLiteral("System parameters"),
         {QStringLiteral("Five pages: system, camera, input output, advanced, records."),
          QStringLiteral("Input output and advanced ask for a login."),
          QStringLiteral("\"Confirm\" asks whether to save; saved changes are recorded and take effect at once."),
          QStringLiteral("\"No\" discards them and the cameras return to their values.")}},
        {QStringLiteral("Camera parameters"),
         {QStringLiteral("Exposure, gain and the other values reach the camera at once for a preview."),
          QStringLiteral("\"Switch C\" edits the next camera; \"Restore\" takes the camera's defaults."),
          QStringLiteral("\"Simplely D\" keeps only the picture values and slides aside to show the picture.")}},
        {QStringLiteral("Alarm handling"),
         {QStringLiteral("A failed part: alarm and interlock outputs switch on, the failed areas turn red."),
          QStringLiteral("After checking the part choose: Don't Detect (the mould passes), re-check (the"),
          QStringLiteral("cameras judge again once the part is removed), add as template, or open the safety door."),
          QStringLiteral("Detection goes on once the alarm is cleared.")}},
        {QStringLiteral("Production statistics"),
         {QStringLiteral("Good and failed parts per hour, production day, shift, camera and detect."),
          QStringLiteral("Choose a day to look at it, or export days to a USB disk.")}},
    };
    return pages;
}

QImage drawPage(const Page& page, int number, int count)
{
    QImage img(1920, 1080, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, 1080);
    sky.setColorAt(0, QColor("#34495E"));
    sky.setColorAt(1, QColor("#1b2631"));
    p.fillRect(img.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    QFont title;
    title.setPixelSize(60);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor("#1ABC9C"));
    p.drawText(QRect(80, 110, 1760, 90), Qt::AlignLeft | Qt::AlignVCenter, page.title);
    p.fillRect(QRect(80, 205, 1760, 4), QColor("#3498DB"));
    QFont body;
    body.setPixelSize(38);
    p.setFont(body);
    p.setPen(Qt::white);
    int y = 270;
    for (const QString& line : page.lines) {
        p.drawText(QRect(110, y, 1720, 70), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += 85;
    }
    p.setPen(QColor("#bdc3c7"));
    p.drawText(QRect(80, 980, 1760, 60), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("%1 / %2").arg(number).arg(count));
    return img;
}

bool drawFolder(const QString& folder, const QList<Page>& pages)
{
    if (!QDir().mkpath(folder))
        return false;
    for (int k = 0; k < pages.size(); ++k) {
        const QString path = QStringLiteral("%1/page%2.png").arg(folder).arg(k + 1, 2, 10, QLatin1Char('0'));
        if (!drawPage(pages.at(k), k + 1, pages.size()).save(path)) {
            std::fprintf(stderr, "mkhelppages: cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: mkhelppages <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const bool ok = drawFolder(out + QStringLiteral("/help"), chinese())
                    && drawFolder(out + QStringLiteral("/help-en"), english());
    return ok ? 0 : 1;
}
