#pragma once

#include "platform/instancecommand.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks of this start. Commands go to the running
// instance (or run in this one once its engine is up when none runs);
// --help, --version and mistakes are answered in the terminal, without a window.
namespace commandline {

struct Request
{
    enum class Kind { Run, Help, Version, Error };
    Kind kind = Kind::Run;
    std::optional<platform::InstanceCommand> command;
    // For Help and Version the text to print, for Error the message.
    QString text;
};

// `arguments` includes the program's name first, as argv does. The texts are
// in the language of the translator installed at the time.
Request parse(const QStringList &arguments);

} // namespace commandline
