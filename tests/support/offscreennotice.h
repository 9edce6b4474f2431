#pragma once
// The offscreen platform cannot pass a fixed window size on, raise a window,
// shape one, grab the keyboard or give a window another parent, and says so
// each time a fixed-size window is shown, a box is brought to the top, a
// shaped window (the busy indicator) is shown, a combo box pops up or a pad
// moves to another window. The test main (testmain.h) drops those notices
// for every test; every other message goes through to the handler that was
// there before.

#include <QString>
#include <QtGlobal>

inline QtMessageHandler& offscreenPreviousHandler()
{
    static QtMessageHandler previous = nullptr;
    return previous;
}

inline void dropOffscreenSizeNotice(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // The platform window's notice of a feature the platform lacks, each
    // worded "This plugin does not support ...".
    if (text.startsWith(QLatin1String("This plugin does not support ")))
        return;
    if (offscreenPreviousHandler())
        offscreenPreviousHandler()(type, context, text);
}

// Installs the filter once in the process.
inline void dropOffscreenSizeNotices()
{
    if (!offscreenPreviousHandler())
        offscreenPreviousHandler() = qInstallMessageHandler(dropOffscreenSizeNotice);
}
