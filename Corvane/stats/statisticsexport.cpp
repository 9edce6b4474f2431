#include "statisticsexport.h"

#include "dayfiles.h"
#include "diskfiles.h"
#include "resstatisticsparam.h"
#include "statisticsclock.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QDebug>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

// ============================================================ finding the disk

namespace {
QMutex g_findAUMutex;
FindAUFunction g_findAU;

QString defaultFindAU()
{
    qInfo() << "findAU";
    return QStringLiteral("/mnt");
}

const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
} // namespace

QString statisticsFindAU()
{
    FindAUFunction f;
    {
        QMutexLocker lock(&g_findAUMutex);
        f = g_findAU;
    }
    return f ? f() : defaultFindAU();
}

void setStatisticsFindAU(FindAUFunction f)
{
    QMutexLocker lock(&g_findAUMutex);
    g_findAU = std::move(f);
}

// ============================================================ the date dialog

DateSeletDialog::DateSeletDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    auto* lay = new QVBoxLayout(this);

    auto* choices = new QHBoxLayout;
    auto* timeLabel = new QLabel(tr("时间："), this);
    timeLabel->setFixedSize(150, 50);
    timeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    choices->addWidget(timeLabel);
    m_group = new QButtonGroup(this);
    const QStringList texts = {tr("自定义"), tr("1天"), tr("7天"), tr("1个月"), tr("6个月"), tr("1年")};
    for (int id = 0; id < texts.size(); ++id) {
        auto* b = new QRadioButton(texts.at(id), this);
        b->setFixedSize(150, 50);
        m_group->addButton(b, id);
        choices->addWidget(b);
    }
    lay->addLayout(choices);

    auto makeEdit = [this](const QString& caption, QDateEdit*& edit) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(caption, this);
        label->setFixedSize(150, 50);
        row->addWidget(label);
        edit = new QDateEdit(statisticsNow().date(), this);
        edit->setFixedSize(330, 50);
        edit->setDisplayFormat(kDayFormat);
        edit->setFont(QFont(QStringLiteral("wenquanyi"), -1));
        QFont f = edit->font();
        f.setPixelSize(30);
        edit->setFont(f);
        edit->setAlignment(Qt::AlignCenter);
        edit->setStyleSheet(
            QStringLiteral("QDateEdit::up-button{subcontrol-origin:border;subcontrol-position:right;image: "
                           "url(./images/right.png);width: %1px;height: %1px;}QDateEdit::down-button "
                           "{subcontrol-origin:border;subcontrol-position:left;image: url(./images/left.png);"
                           "width: %1px;height: %1px;}")
                .arg(50));
        row->addWidget(edit);
        row->addStretch();
        return row;
    };
    lay->addLayout(makeEdit(tr("开始时间"), m_start));
    lay->addLayout(makeEdit(tr("结束时间"), m_end));

    auto* buttons = new QHBoxLayout;
    m_ok = new QPushButton(tr("确定"), this);
    m_cancel = new QPushButton(tr("取消"), this);
    m_ok->setFixedSize(150, 50);
    m_cancel->setFixedSize(150, 50);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    lay->addLayout(buttons);

    connect(m_ok, &QPushButton::pressed, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::pressed, this, &QDialog::reject);
    connect(m_group, &QButtonGroup::idClicked, this, &DateSeletDialog::choose);
    connect(m_start, &QDateEdit::dateChanged, this, &DateSeletDialog::dateEdited);
    connect(m_end, &QDateEdit::dateChanged, this, &DateSeletDialog::dateEdited);

    fitCaptions();
    m_group->button(1)->click();
    setFixedSize(sizeHint());
}

// 33 pixels, or smaller where a caption of another language would not fit
// its 150-pixel control (a radio button keeps room for its mark).
void DateSeletDialog::fitCaptions()
{
    int size = 33;
    auto fits = [&size](QWidget* w, const QString& text, int room) {
        QFont f = w->font();
        f.setPixelSize(size);
        return QFontMetrics(f).horizontalAdvance(text) <= room;
    };
    const QList<QWidget*> controls = findChildren<QWidget*>();
    for (; size > 16; --size) {
        bool all = true;
        for (QWidget* w : controls) {
            if (auto* r = qobject_cast<QRadioButton*>(w))
                all = all && fits(r, r->text(), w->width() - 30);
            else if (auto* b = qobject_cast<QPushButton*>(w))
                all = all && fits(b, b->text(), w->width() - 10);
            else if (auto* l = qobject_cast<QLabel*>(w))
                all = all && fits(l, l->text(), w->width());
        }
        if (all)
            break;
    }
    setStyleSheet(QStringLiteral("QRadioButton, QPushButton, QLabel {font-size:%1px;}").arg(size));
}

QRadioButton* DateSeletDialog::choiceButton(int id) const
{
    return qobject_cast<QRadioButton*>(m_group->button(id));
}

QPair<QString, QString> DateSeletDialog::getDays() const
{
    return {m_start->date().toString(kDayFormat), m_end->date().toString(kDayFormat)};
}

QDate DateSeletDialog::startFor(int choice, const QDate& today)
{
    switch (choice) {
    case 1:
        return today;
    case 2:
        return today.addDays(-7).addDays(1);
    case 3:
        return today.addMonths(-1).addDays(1);
    case 4:
        return today.addMonths(-6).addDays(1);
    case 5:
        return today.addYears(-1).addDays(1);
    default:
        return QDate();
    }
}

void DateSeletDialog::choose(int id)
{
    m_choice = id;
    updateDate();
}

void DateSeletDialog::updateDate()
{
    if (m_choice == 0)
        return;
    const QDate today = statisticsNow().date();
    const QSignalBlocker blockStart(m_start);
    const QSignalBlocker blockEnd(m_end);
    m_end->setDate(today);
    m_start->setDate(startFor(m_choice, today));
}

void DateSeletDialog::dateEdited()
{
    if (m_choice != 0)
        m_group->button(0)->click();
}

// ============================================================ the worker

const QString ExportResultWorker::kProgram =
    QStringLiteral("./cnt_net/export_result_statistics/export_result_statistics");

ExportResultWorker::ExportResultWorker(QObject* parent) : QObject(parent) {}

void ExportResultWorker::setExportRoot(const QString& root)
{
    QMutexLocker lock(&m_mutex);
    m_root = root;
}

QString ExportResultWorker::exportRoot() const
{
    QMutexLocker lock(&m_mutex);
    return m_root;
}

void ExportResultWorker::setMountTable(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    m_mountTable = path;
}

void ExportResultWorker::setTimeouts(int perFileMs, int baseMs)
{
    QMutexLocker lock(&m_mutex);
    m_perFileMs = perFileMs;
    m_baseMs = baseMs;
}

QStringList ExportResultWorker::dayFilesOf(const QDate& start, const QDate& end) const
{
    QStringList files;
    const QStringList names = QDir(ResStatisticsParam::kArchiveFolder)
                                  .entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QDate d = QDate::fromString(name.section(QLatin1Char('.'), 0, 0), kDayFormat);
        if (d.isValid() && d >= start && d <= end)
            files << ResStatisticsParam::kArchiveFolder + QLatin1Char('/') + name;
    }
    const QDate today = statisticsNow().date();
    if (today >= start && today <= end)
        files << QStringLiteral("./") + ResStatisticsParam::kRunningFile;
    return files;
}

void ExportResultWorker::work(QPair<QString, QString> dates)
{
    qInfo() << "start export Statistics result work";
    const QString folderName = statisticsNow().toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss"));
    const QDate start = QDate::fromString(dates.first, kDayFormat);
    const QDate end = QDate::fromString(dates.second, kDayFormat);
    const QStringList files = dayFilesOf(start, end);
    total = files.size();
    done = 0;
    emit exportProgress(total, 0);

    int perFile, base;
    QString mounts;
    {
        QMutexLocker lock(&m_mutex);
        perFile = m_perFileMs;
        base = m_baseMs;
        mounts = m_mountTable;
    }
    bool ok = exportToHistogram(kProgram, {files.join(QLatin1Char(','))}, perFile * total + base);
    if (ok && done < total) {
        qWarning() << "statistics export: the program finished" << done << "of" << total << "day files";
        ok = false;
    }
    const QString root = exportRoot();
    if (ok && !DayFiles::isMountPoint(root, mounts)) {
        qWarning().noquote() << "statistics export:" << root << "is not a mounted disk; nothing written";
        ok = false;
    }
    if (ok) {
        const QString target = root + QLatin1Char('/') + folderName;
        // Made here, never followed: a link of that name on the disk could
        // lead the results anywhere.
        const DiskFiles::PathState state = DiskFiles::makeFolders(root, {folderName});
        if (state == DiskFiles::PathState::Symlink) {
            qWarning().noquote() << "statistics export: a symbolic link stands at" << target << "; nothing written";
            ok = false;
        } else if (state != DiskFiles::PathState::Ok) {
            qWarning().noquote() << "statistics export: cannot make the export folder" << target;
            ok = false;
        } else {
            ok = moveResults(target);
        }
        const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::syncfs(fd);
            ::close(fd);
        }
        qInfo() << "sync finish";
        if (!DayFiles::isMountPoint(root, mounts)) {
            qWarning().noquote() << "statistics export: the disk at" << root << "went away during the export";
            ok = false;
        }
    }
    emit finish(ok);
}

bool ExportResultWorker::moveResults(const QString& target)
{
    bool ok = true;
    const QFileInfoList folders = QDir(ResStatisticsParam::kArchiveFolder)
                                      .entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& f : folders) {
        QString error;
        if (!DayFiles::moveTree(f.filePath(), target + QLatin1Char('/') + f.fileName(), &error)) {
            qWarning().noquote() << "statistics export: cannot move" << f.fileName() << ":" << error;
            ok = false;
        }
    }
    return ok;
}

bool ExportResultWorker::exportToHistogram(const QString& program, const QStringList& args, int timeoutMs)
{
    qInfo() << "start export to histogram";
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    auto readLines = [this, &p](bool all) {
        while (p.canReadLine() || (all && p.bytesAvailable() > 0)) {
            const QString line = QString::fromLocal8Bit(p.canReadLine() ? p.readLine() : p.readAll()).trimmed();
            if (line.startsWith(QLatin1String("Done"))) {
                ++done;
                emit exportProgress(total, done);
            }
            qDebug().noquote() << "export:" << line;
        }
    };
    connect(&p, &QProcess::readyReadStandardOutput, this, [&] { readLines(false); });
    connect(&p, &QProcess::readyReadStandardError, this,
            [&p] { qDebug().noquote() << "export stderr:" << QString::fromLocal8Bit(p.readAllStandardError()); });
    p.start(QIODevice::ReadWrite);
    if (!p.waitForStarted(10000)) {
        qWarning().noquote() << "statistics export: cannot start" << program << p.errorString();
        return false;
    }
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        qWarning().noquote() << "statistics export: the program did not end within" << timeoutMs << "ms; killed";
        p.kill();
        p.waitForFinished(5000);
        return false;
    }
    readLines(true);
    if (p.exitStatus() == QProcess::CrashExit) {
        qWarning() << "Process crashed!";
        return false;
    }
    qInfo() << "Process finished with exit code:" << p.exitCode();
    return p.exitCode() == 0;
}
