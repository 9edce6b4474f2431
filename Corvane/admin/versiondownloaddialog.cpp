#include "versiondownloaddialog.h"

#include "adminpaths.h"
#include "appresources.h"
#include "commandrunner.h"
#include "commonWidget.h"
#include "diskstore.h"
#include "lanstr.h"
#include "miscfunc.h"
#include "v_selectbox.h"

#include <QButtonGroup>
#include <QDebug>
#include <QDomDocument>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QTimer>
#include <QTransform>
#include <QUrl>

namespace {

constexpr int kPageSize = 7;
constexpr int kTransferTimeoutMs = 3000;
constexpr int kListingWaitMs = 1000;
// The endings a package name is cut at, in the order they are tried.
const char* const kPackageSuffixes[] = {"gz", "tar", "rar"};

// A listed name as one segment of a URL path.
QString urlSegment(const QString& name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

bool isPackageHead(const QString& head)
{
    return head.startsWith(QLatin1String("V17")) || head.startsWith(QLatin1String("v17"));
}

// The size column of a package line, when the line is the package's own
// (its name, then blanks, the date and the size in bytes); -1 otherwise.
qint64 listedSizeOf(const QString& line, const QString& head)
{
    const QString rest = line.mid(head.size());
    if (!rest.startsWith(QLatin1Char(' ')))
        return -1;
    const QString last = rest.trimmed().section(QLatin1Char(' '), -1);
    bool ok = false;
    const qint64 size = last.toLongLong(&ok);
    return ok && size >= 0 && !last.startsWith(QLatin1Char('+')) ? size : -1;
}

// What the progress box says while a work runs, and what Exit says when it
// stopped it.
QPair<QString, QString> workTexts(VersionDownloadDialog::Work work)
{
    using Work = VersionDownloadDialog::Work;
    switch (work) {
    case Work::Check:
        return {lanStr(684), lanStr(686)};
    case Work::Backup:
        return {lanStr(685), lanStr(687)};
    case Work::Download:
        break;
    }
    return {VersionDownloadDialog::tr("下载中..."), VersionDownloadDialog::tr("已停止下载\n旧版本包和备份未改动")};
}

} // namespace

VersionDownloadDialog::VersionDownloadDialog(QWidget* parent)
    : QDialog(parent), m_store(new DiskStore("version-library", "version library", 1))
{
    isNetOk = true;
    curUrl = AdminPaths::current().versionListingUrl();
    getNodeInfos(curUrl);
    // A window of its own over its parent, modal as every companion dialog:
    // a child widget's exec() would leave the pages behind it usable.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    setWindowModality(Qt::ApplicationModal);
    const QPoint origin = parent ? parent->window()->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    if (gShowW >= 1025)
        setGeometry(QRect(origin + QPoint(gShowW / 2 - 640, gShowH / 2 - 480), QSize(1280, 960)));
    else
        setGeometry(QRect(origin + QPoint(gShowW / 2 - 350, gShowH / 2 - 250), QSize(700, 500)));
    exitButton = new ColorButton(tr("退出"), this, 3);
    groupTitles = folderNames;
    buildButtons();
    exitButton->setGeometry(width() - 155, 5, 150, 50);
    connect(exitButton, &QPushButton::clicked, this, &VersionDownloadDialog::acceptDialog);
    CComp_DialogFrame::setDefaultWgt(this, QString());
    qInfo() << "version library:" << folderNames.size() << "categories," << packageInfos.size() << "package lists"
            << (isNetOk ? "" : "(the server did not answer in time)");
}

VersionDownloadDialog::~VersionDownloadDialog() = default;

void VersionDownloadDialog::buildButtons()
{
    const int w = width();
    const int h = height();
    for (int i = 0; i < packageInfos.size(); ++i) {
        auto* group = new QButtonGroup(this);
        const QStringList& names = packageInfos.at(i).names;
        for (int k = 0; k < names.size(); ++k) {
            auto* button = new ColorButton(names.at(k), this, 3);
            button->hide();
            group->addButton(button, k);
        }
        connect(group, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
                &VersionDownloadDialog::onPackageClicked);
        pageCounts << (names.size() + kPageSize - 1) / kPageSize;
        curPages << 0;
        packageGroups << group;
        show(i);
    }
    lastPageGroup = new QButtonGroup(this);
    nextPageGroup = new QButtonGroup(this);
    for (int c = 0; c < folderNames.size(); ++c) {
        auto* last = new ColorButton(tr("上一页"), this, 3);
        auto* next = new ColorButton(tr("下一页"), this, 3);
        lastPageGroup->addButton(last, c);
        nextPageGroup->addButton(next, c);
        last->setStyleSheet(QStringLiteral("background:transprent;"));
        next->setStyleSheet(QStringLiteral("background:transprent;"));
        last->setGeometry(w / 12 + c * (w / 3) - 50, h - 100, 100, 50);
        next->setGeometry(w / 4 + c * (w / 3) - 50, h - 100, 100, 50);
    }
    connect(lastPageGroup, &QButtonGroup::idClicked, this, &VersionDownloadDialog::slotToLastPage);
    connect(nextPageGroup, &QButtonGroup::idClicked, this, &VersionDownloadDialog::slotToNextPage);
}

void VersionDownloadDialog::getNodeInfos(QString url)
{
    // A server that answers every path with the same page would otherwise
    // be listed for ever.
    if (m_visited.contains(url)) {
        qInfo() << "version library: listed already:" << url;
        return;
    }
    m_visited.insert(url);
    m_fetched << url;
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply* reply = manager.get(request);
    waitForReply(reply, kListingWaitMs);
    if (!reply->isFinished()) {
        isNetOk = false;
        qInfo() << "error";
        reply->abort();
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qInfo() << "version library: listing" << url << "failed:" << reply->errorString();
        return;
    }
    isNetOk = true;
    QByteArray body = reply->readAll();
    const int zero = body.indexOf('\0');
    if (zero >= 0)
        body.truncate(zero);
    QString text = QString::fromUtf8(body);
    // "<hr>" is an unclosed tag in XML.
    text.remove(QStringLiteral("<hr>"));
    curUrl = url;
    analysisdata(text);
}

bool VersionDownloadDialog::analysisdata(QString text)
{
    QDomDocument doc;
    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(text, false, &message, &line, &column)) {
        qDebug() << "Error: Parse error at line " << line << ", "
                 << "column " << column << ": " << message;
        return false;
    }
    parseTrxMembers(doc.documentElement());
    return true;
}

void VersionDownloadDialog::parseTrxMembers(const QDomElement& root)
{
    // Nested fetches move curUrl and the depth on: this page's own stay here.
    const QString pageUrl = curUrl;
    const int depth = m_depth;
    QStringList lines;
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        if (element.isNull() || element.tagName() != QLatin1String("body"))
            continue;
        const QStringList pieces = element.text().split(QLatin1Char('/'));
        for (const QString& piece : pieces)
            lines += piece.split(QStringLiteral("\r\n"));
        stu_packageInfos page;
        takePackages(lines, pageUrl, &page.names, &page.urls);
        if (!page.names.isEmpty()) {
            packageInfos.append(page);
            return;
        }
        followFolders(lines, depth, pageUrl);
    }
}

void VersionDownloadDialog::takePackages(const QStringList& lines, const QString& pageUrl, QStringList* names,
                                         QStringList* urls)
{
    if (lines.size() < 2)
        return;
    // The last entry is what follows the last line end: never a whole line.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QString& line = lines.at(i);
        for (const char* suffix : kPackageSuffixes) {
            const QString dotted = QLatin1Char('.') + QLatin1String(suffix);
            const int at = line.lastIndexOf(dotted);
            if (at < 0)
                continue;
            const QString head = line.left(at + dotted.size());
            if (!isPackageHead(head))
                continue;
            *names << head;
            *urls << pageUrl + urlSegment(head);
            const qint64 size = listedSizeOf(line, head);
            if (size >= 0)
                m_listedSizes.insert(urls->last(), size);
        }
    }
}

void VersionDownloadDialog::followFolders(const QStringList& lines, int depth, const QString& pageUrl)
{
    // A folder line is its name, then "/" and the blank-led date and size
    // columns. Only base -> category -> "V17" is followed.
    for (int j = 1; j + 1 < lines.size(); ++j) {
        if (!lines.at(j).startsWith(QLatin1Char(' ')))
            continue;
        const QString name = lines.at(j - 1);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        QString url;
        if (!name.contains(QLatin1Char('V'))) {
            if (depth != 0)
                continue;
            url = AdminPaths::current().versionListingUrl() + urlSegment(name) + QLatin1Char('/');
            if (m_visited.contains(url))
                continue;
            folderNames << name;
        } else if (name == QLatin1String("V17")) {
            if (depth != 1)
                continue;
            url = pageUrl + name + QLatin1Char('/');
        } else {
            continue;
        }
        m_depth = depth + 1;
        getNodeInfos(url);
        m_depth = depth;
    }
}

void VersionDownloadDialog::waitForReply(QNetworkReply* reply, int timeoutMs)
{
    // A nested loop: the screen stays live while the server answers.
    QEventLoop loop;
    QTimer wait;
    wait.setSingleShot(true);
    connect(&wait, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    wait.start(timeoutMs);
    loop.exec();
}

QString VersionDownloadDialog::urlOf(const QString& name) const
{
    for (const stu_packageInfos& list : packageInfos) {
        const int at = list.names.indexOf(name);
        if (at >= 0)
            return list.urls.value(at);
    }
    return QString();
}

void VersionDownloadDialog::show(int group)
{
    QButtonGroup* g = packageGroups.value(group);
    if (!g)
        return;
    const int w = width();
    const int first = curPages.at(group) * kPageSize;
    for (int k = 0; k < kPageSize; ++k) {
        QAbstractButton* button = g->button(first + k);
        if (!button)
            break;
        button->setGeometry(w / 6 + group * (w / 3) - 100, 180 + 80 * k, 200, 50);
        button->setVisible(true);
    }
}

void VersionDownloadDialog::vhide(int group)
{
    QButtonGroup* g = packageGroups.value(group);
    if (!g)
        return;
    const int first = curPages.at(group) * kPageSize;
    for (int k = 0; k < kPageSize; ++k) {
        if (QAbstractButton* button = g->button(first + k))
            button->setVisible(false);
    }
}

void VersionDownloadDialog::slotToLastPage(int column)
{
    if (column < 0 || column >= packageGroups.size())
        return;
    vhide(column);
    if (curPages[column] > 0)
        --curPages[column];
    show(column);
}

void VersionDownloadDialog::slotToNextPage(int column)
{
    if (column < 0 || column >= packageGroups.size())
        return;
    vhide(column);
    if (curPages[column] + 1 < pageCounts.at(column))
        ++curPages[column];
    show(column);
}

void VersionDownloadDialog::setEnable(bool enable)
{
    for (QButtonGroup* group : qAsConst(packageGroups)) {
        const QList<QAbstractButton*> buttons = group->buttons();
        for (QAbstractButton* button : buttons)
            button->setEnabled(enable);
    }
}

void VersionDownloadDialog::acceptDialog()
{
    if (m_busy && !m_exiting) {
        // The step that is running cleans up after itself once it has stopped.
        m_exiting = true;
        m_stop = true;
        qInfo() << "version library: Exit while a download is in hand: stopping it";
        if (m_backupCommand)
            m_backupCommand->kill();
        if (m_openBox)
            m_openBox->reject();
    }
    // Closed at once, even while a step still stops: the screen behind it
    // takes the next tap.
    accept();
}

bool VersionDownloadDialog::runBox(v_SelectBox* box)
{
    m_openBox = box;
    const bool yes = box->exec() == QDialog::Accepted;
    m_openBox = nullptr;
    return yes && !m_exiting;
}

void VersionDownloadDialog::tellAfterExit(const QString& text)
{
    qInfo().noquote() << "version library: closed by Exit during a download:" << QString(text).replace('\n', ' ');
    if (!gpWarnBox)
        return;
    gpWarnBox->setText(text);
    gpWarnBox->show();
}

void VersionDownloadDialog::onPackageClicked(QAbstractButton* button)
{
    m_busy = true;
    m_stop = false;
    setEnable(false);
    const int x = width() / 2 - 375;
    const int y = height() / 2 - 185;
    v_SelectBox question(x, y, this, 2);
    question.setText(tr("是否开始下载该版本?"));
    if (runBox(&question)) {
        v_SelectBox progress(x, y, this, 0);
        m_progress = &progress;
        showWork(Work::Download);
        progress.show();
        const bool ok = downloadPackage(button->text());
        m_progress = nullptr;
        progress.close();
        const QString text = ok ? tr("下载成功\n重启后自动更新") : m_failure;
        if (m_exiting) {
            tellAfterExit(text);
        } else {
            v_SelectBox result(x, y, this, 1);
            result.setText(text);
            runBox(&result);
        }
    }
    setEnable(true);
    m_busy = false;
    m_exiting = false; // the stop is over: the library opened again works as new
}

QString VersionDownloadDialog::workText(Work work)
{
    return workTexts(work).first;
}

QString VersionDownloadDialog::stoppedText(Work work)
{
    return workTexts(work).second;
}

void VersionDownloadDialog::showWork(Work work)
{
    if (m_progress)
        m_progress->setText(workText(work));
}

void VersionDownloadDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width();
    const int h = height();
    if (gpPixmapBG)
        p.drawPixmap(QRect(0, 0, w, h), *gpPixmapBG);
    if (gpPixmapTitle)
        p.drawPixmap(QRect(0, 0, w, 60), *gpPixmapTitle);
    QFont font(gFontfamily);
    font.setPixelSize(32);
    p.setFont(font);
    p.setPen(QColor(0, 255, 255));
    p.drawText(QRect(0, 0, w, 60), Qt::AlignCenter, tr("版本库"));
    if (gpPixmapLine && !gpPixmapLine->isNull()) {
        const QPixmap line = gpPixmapLine->transformed(QTransform().rotate(90), Qt::SmoothTransformation);
        for (int c = 1; c < folderNames.size(); ++c)
            p.drawPixmap(QRect(c * (w / 3), 170, 10, h - 260), line);
    }
    p.setPen(QColor(255, 255, 0));
    for (int c = 0; c < groupTitles.size(); ++c)
        p.drawText(QRect(w / 6 + c * (w / 3) - 100, 100, 200, 50), Qt::AlignCenter, groupTitles.at(c));
}
