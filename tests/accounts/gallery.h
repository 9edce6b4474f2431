#pragma once
// What the dialog galleries share: the command line (--lang, --out), the
// text table, screen size and translator of the chosen language, and saving
// what a widget draws. Run from the build folder (it holds "images/" and
// "Translator/").

#include "appresources.h"
#include "lanstr.h"
#include "miscfunc.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

class Gallery
{
public:
    Gallery(const QApplication& app, const QString& defaultOut) : m_buildDir(QDir::currentPath())
    {
        QCommandLineParser parser;
        parser.addOption(
            {"lang", "UI language (0 Chinese, 1 English, 3 Japanese, 4 Vietnamese, 6 Korean)", "lang", "0"});
        parser.addOption({"out", "folder of the pictures", "out", defaultOut});
        parser.process(app);
        m_out = QDir(parser.value("out")).absolutePath();
        QDir().mkpath(m_out);

        fillLanStrTable();
        gLan = parser.value("lang").toInt();
        gShowW = 1920;
        gShowH = 1080;
        installLanguageTranslator(gLan, m_buildDir + "/Translator/");
    }

    QString buildDir() const { return m_buildDir; }
    QString out() const { return m_out; }

    // Shows the widget, lets it lay itself out and saves what it draws.
    void shoot(QWidget* w, const QString& name)
    {
        w->show();
        QApplication::processEvents();
        QApplication::processEvents();
        save(w->grab(), name);
        w->hide();
    }
    void save(const QPixmap& picture, const QString& name)
    {
        const QString file = QDir(m_out).filePath(name + ".png");
        if (!picture.save(file)) {
            fprintf(stderr, "cannot write %s\n", qPrintable(file));
            ++m_failures;
        }
    }
    int exitCode() const { return m_failures == 0 ? 0 : 1; }

private:
    QString m_buildDir;
    QString m_out;
    int m_failures = 0;
};
