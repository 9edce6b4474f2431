#include "lanstrfile.h"

#include <QFile>

namespace {

// Reads one quoted cell starting at line[pos] (which must be '"').
bool readCell(const QString& line, int* pos, QString* cell, QString* reason)
{
    if (*pos >= line.size() || line.at(*pos) != QLatin1Char('"')) {
        *reason = QStringLiteral("expected '\"' at column %1").arg(*pos + 1);
        return false;
    }
    QString out;
    int i = *pos + 1;
    while (i < line.size()) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"')) {
            *cell = out;
            *pos = i + 1;
            return true;
        }
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= line.size()) {
                break;
            }
            const QChar e = line.at(i + 1);
            if (e == QLatin1Char('n')) {
                out.append(QLatin1Char('\n'));
            } else if (e == QLatin1Char('r')) {
                out.append(QLatin1Char('\r'));
            } else if (e == QLatin1Char('"')) {
                out.append(QLatin1Char('"'));
            } else if (e == QLatin1Char('\\')) {
                out.append(QLatin1Char('\\'));
            } else {
                *reason = QStringLiteral("unknown escape '\\%1' at column %2").arg(e).arg(i + 1);
                return false;
            }
            i += 2;
            continue;
        }
        out.append(c);
        ++i;
    }
    *reason = QStringLiteral("unterminated text starting at column %1").arg(*pos + 1);
    return false;
}

bool parseRow(const QString& line, int maxId, LanStrFileRow* row, QString* reason)
{
    const int colon = line.indexOf(QLatin1Char(':'));
    if (colon <= 0) {
        *reason = QStringLiteral("expected '<id>: '");
        return false;
    }
    const QString idText = line.left(colon);
    bool ok = false;
    const int id = idText.toInt(&ok);
    if (!ok || idText.startsWith(QLatin1Char('+')) || idText.startsWith(QLatin1Char('-'))
        || idText.contains(QLatin1Char(' '))) {
        *reason = QStringLiteral("bad id '%1'").arg(idText);
        return false;
    }
    if (id > maxId) {
        *reason = QStringLiteral("id %1 is above %2").arg(id).arg(maxId);
        return false;
    }
    if (line.midRef(colon, 2) != QLatin1String(": ")) {
        *reason = QStringLiteral("expected ': ' after the id");
        return false;
    }
    row->id = id;
    int pos = colon + 2;
    for (int k = 0; k < 7; ++k) {
        if (k > 0) {
            if (line.midRef(pos, 3) != QLatin1String(" / ")) {
                *reason = QStringLiteral("expected ' / ' before text %1 at column %2").arg(k + 1).arg(pos + 1);
                return false;
            }
            pos += 3;
        }
        if (!readCell(line, &pos, &row->cells[k], reason)) {
            return false;
        }
    }
    if (pos != line.size()) {
        *reason = QStringLiteral("unexpected text after the seventh text at column %1").arg(pos + 1);
        return false;
    }
    return true;
}

} // namespace

bool parseLanStrText(const QString& text, int maxId, QVector<LanStrFileRow>* rows, QString* error)
{
    rows->clear();
    const QStringList lines = text.split(QLatin1Char('\n'));
    int lastId = -1;
    for (int n = 0; n < lines.size(); ++n) {
        const QString& line = lines.at(n);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        LanStrFileRow row;
        QString reason;
        if (!parseRow(line, maxId, &row, &reason)) {
            *error = QStringLiteral("line %1: %2").arg(n + 1).arg(reason);
            return false;
        }
        if (row.id <= lastId) {
            *error = QStringLiteral("line %1: id %2 does not ascend (previous %3)").arg(n + 1).arg(row.id).arg(lastId);
            return false;
        }
        lastId = row.id;
        rows->append(row);
    }
    return true;
}

bool parseLanStrFile(const QString& path, int maxId, QVector<LanStrFileRow>* rows, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    return parseLanStrText(QString::fromUtf8(f.readAll()), maxId, rows, error);
}

QString quoteLanStrCell(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out.append(QLatin1Char('"'));
    for (const QChar c : text) {
        if (c == QLatin1Char('\\')) {
            out.append(QLatin1String("\\\\"));
        } else if (c == QLatin1Char('"')) {
            out.append(QLatin1String("\\\""));
        } else if (c == QLatin1Char('\n')) {
            out.append(QLatin1String("\\n"));
        } else if (c == QLatin1Char('\r')) {
            out.append(QLatin1String("\\r"));
        } else {
            out.append(c);
        }
    }
    out.append(QLatin1Char('"'));
    return out;
}
