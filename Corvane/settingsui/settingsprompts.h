#pragma once
// The shared boxes as the settings dialog's actions use them: a question in
// gpChooseBox, a message in gpWarnBox (modal, or shown without waiting), and
// the wait for a USB disk. GUI thread only. Before the shared boxes exist
// (tests of a single action) the application's UserPrompt answers.

#include <QString>
#include <QStringList>

#include <functional>

namespace SettingsPrompts {

// True when the operator confirms.
bool ask(const QString& text);
// Waits for the operator's confirm.
void tell(const QString& text);
// Shows the message and returns at once.
void notice(const QString& text);

// The mount paths of the USB disks; while there is none, asks language text
// 320 whether to look again. Empty when the operator gave up.
QStringList waitForUsbDisk(const std::function<QStringList()>& mountPaths);

} // namespace SettingsPrompts
