#pragma once
// The offscreen platform cannot pass a fixed window size on, raise a window
// or shape one, and says so each time a fixed-size window is shown, a box is
// brought to the top or a shaped window (the busy indicator) is shown. The
// test main (testmain.h) drops those notices for every test; every other
// message goes through to the handler that was there before.

#include <QString>
#include <QtGlobal>

inline QtMessageHandler& offscreenPreviousHandler()
{
    static QtMessageHandler previous = nullptr;
    return previous;
}

inline void dropOffscreenSizeNotice(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text == QLatin1String("This plugin does not support propagateSizeHints()")
        || text == QLatin1String("This plugin does not support raise()")
        || text == QLatin1String("This plugin does not support setting window masks"))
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
