#pragma once
// How code below the screens tells the operator something or asks a yes/no
// question. Start-up installs the touch message boxes; before that (and in
// headless tests) the default only logs and answers "no".

#include <QString>

class UserPrompt
{
public:
    virtual ~UserPrompt();
    // Shows a message with one confirm button and waits for it.
    virtual void warn(const QString& text);
    // Asks a question with confirm and cancel; true when confirmed.
    virtual bool choose(const QString& text);
    // Shows a message and goes on at once (from any thread): what the
    // program waits for, while it waits.
    virtual void notify(const QString& text);

    static UserPrompt* instance();
    // Installs a prompt (not owned); nullptr restores the logging default.
    static void setInstance(UserPrompt* prompt);
};
