/*
 * Answers command-line arguments that ask for the catalogue. They are read from left to right:
 * each leading setting changes a CommandContext, the next argument picks a row of the command
 * table, and the rest become its operands, whose count is checked before the row's function runs.
 * Recognition, dispatch and the help text all read the same two tables, so they cannot disagree
 * about which options exist. What the row's function returns is the exit code.
 */
#include "catalogue/CatalogueCommands.h"

#include "catalogue/CatalogueSource.h"
#include "catalogue/ImageCataloguing.h"
#include "catalogue/ServerAddress.h"
#include "catalogue/ServerOutbox.h"
#include "catalogue/SharedCatalogue.h"

#include <QFileInfo>
#include <QTextStream>

#include <memory>

namespace {

const QString noSerial = QStringLiteral("no serial");
// The quoted T is taken literally; the result has neither fractions of a second nor a zone, as in
// 1994-03-01T12:30:00.
const QString dateFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss");

// What a command is handed: its operands, where to write, and what the options before it chose.
struct CommandContext {
    QStringList operands;
    // Both streams belong to the caller; the context lives no longer than one
    // answerCatalogueCommand call.
    QTextStream& out;
    QTextStream& err;
    QString cataloguePath;
    // --server: the shared catalogue instead of the local one, at this address (empty: the settings' one).
    std::optional<QString> server;
};

// One row of the command table. run is called once the operand count is known to be within the
// bounds, so it may count on minOperands operands being there.
struct CatalogueCommand {
    QString option;
    QString operandsText; // as --help names them
    QString help;         // one line
    int minOperands;
    int maxOperands; // -1: any number
    int (*run)(CommandContext& context);
};

// An option that may come before a command and sets something for it (a catalogue to use instead, say).
struct CommandSetting {
    QString option;
    QString valueText;
    QString help;
    // value is empty when an optional value was left out. This is a plain function pointer, so a
    // lambda in the table can capture nothing.
    void (*apply)(CommandContext& context, const QString& value);
    bool valueOptional = false; // may stand alone, right before the command or another option
};

// Opens the catalogue for a command, or says why there is none to read.
std::unique_ptr<Catalogue> openForCommand(CommandContext& context)
{
    // Opening makes a missing file, so without this test a command that reads would leave an empty
    // catalogue behind and report that nothing was found.
    if (!QFileInfo::exists(context.cataloguePath)) {
        context.err << "lablix: there is no catalogue yet (" << context.cataloguePath << ")\n";
        return nullptr;
    }
    // A command reads and ends: it leaves checking the whole file to the program.
    auto catalogue = std::make_unique<Catalogue>(context.cataloguePath, Catalogue::Check::Header);
    const CatalogueOpening& opening = catalogue->opening();
    switch (opening.state) {
    case CatalogueOpening::State::Opened:
        return catalogue;
    // The new catalogue is empty, and searching it would look like an ordinary search without a
    // match; the command stops here instead and names the file kept aside.
    case CatalogueOpening::State::Restarted:
        context.err << "lablix: the catalogue " << context.cataloguePath << " was damaged (" << opening.problem
                    << "); it was kept as " << opening.keptAside << " and a new one started\n";
        return nullptr;
    case CatalogueOpening::State::Unavailable:
        break;
    }
    context.err << "lablix: the catalogue " << context.cataloguePath << " cannot be read: " << opening.problem << '\n';
    return nullptr;
}

// The shared catalogue for a command given --server, or says why it cannot be used.
std::unique_ptr<CatalogueSource> openSharedForCommand(CommandContext& context)
{
    // Needs context.server to be set, which the caller has tested. An empty value means --server
    // stood alone, so the address comes from the settings.
    const QString connection = context.server->isEmpty() ? userCatalogueServerSetting() : *context.server;
    if (connection.isEmpty()) {
        context.err << "lablix: no shared catalogue is set (Settings/CatalogueServer); give one: --server "
                       "postgresql://user@host/database\n";
        return nullptr;
    }
    const ServerAddressReading reading = readServerAddress(connection);
    if (!reading.address) {
        context.err << "lablix: " << reading.problem << '\n';
        return nullptr;
    }
    auto shared = std::make_unique<SharedCatalogue>(*reading.address);
    if (!shared->isOpen()) {
        context.err << "lablix: " << shared->lastError() << '\n';
        return nullptr;
    }
    return shared;
}

// The catalogue a command reads: the local one, or the shared one with --server.
std::unique_ptr<CatalogueSource> openSourceForCommand(CommandContext& context)
{
    if (context.server)
        return openSharedForCommand(context);
    std::unique_ptr<Catalogue> local = openForCommand(context);
    // The source takes over ownership of the catalogue. A null is passed on, its reason already
    // written to err.
    return local ? std::make_unique<LocalCatalogueSource>(std::move(local)) : nullptr;
}

int runFind(CommandContext& context)
{
    const std::unique_ptr<CatalogueSource> catalogue = openSourceForCommand(context);
    if (!catalogue)
        return 2;
    qint64 found = 0;
    // Joining with blanks makes --find "a b" and --find a b the same query. Rows are printed as
    // they are read, so a failure part of the way leaves the earlier ones printed; the exit code 2
    // is what tells such a list from a whole one.
    const bool read = catalogue->searchAll(context.operands.join(u' '), [&](const FoundFile& file) {
        context.out << foundLine(file) << '\n';
        ++found;
        return true;
    });
    // Flushed before a message may go to err, so that on a shared terminal the rows come out ahead
    // of it.
    context.out.flush();
    if (!read) {
        context.err << "lablix: the catalogue could not be searched: " << catalogue->lastError() << '\n';
        return 2;
    }
    return found > 0 ? 0 : 1;
}

int runExport(CommandContext& context)
{
    const std::unique_ptr<CatalogueSource> catalogue = openSourceForCommand(context);
    if (!catalogue)
        return 2;
    // The table's minimum of one operand guarantees a first one.
    const QString& path = context.operands.constFirst();
    // An empty answer means the file was written; any other text is the reason it was not.
    if (const QString why = exportCsvFile(*catalogue, path); !why.isEmpty()) {
        context.err << "lablix: cannot write " << path << ": " << why << '\n';
        return 1;
    }
    return 0;
}

int runCatalogueImage(CommandContext& context)
{
    // With --server the images are recorded as always, into this computer's catalogue, which queues each
    // record for the shared one in the same transaction; what waits is then sent before the command ends.
    std::optional<ServerAddress> address;
    // The address is settled before any image is read, so a missing or malformed one ends the
    // command with nothing recorded.
    if (context.server) {
        const QString connection = context.server->isEmpty() ? userCatalogueServerSetting() : *context.server;
        if (connection.isEmpty()) {
            context.err << "lablix: no shared catalogue is set (Settings/CatalogueServer); give one: --server "
                           "postgresql://user@host/database\n";
            return 2;
        }
        const ServerAddressReading reading = readServerAddress(connection);
        if (!reading.address) {
            context.err << "lablix: " << reading.problem << '\n';
            return 2;
        }
        address = reading.address;
    }
    const int code = catalogueImagesCommand(context.operands, context.cataloguePath, context.out, context.err);
    if (!address)
        return code;
    // Comes after the recording, which fills the queue in the same catalogue file. It runs
    // whatever code the recording gave, so images that were recorded go out even when others
    // failed. A sending problem replaces that code with 2; otherwise the code is kept.
    const OutboxPass pass = ServerOutbox(context.cataloguePath, *address).sendWaiting();
    if (!pass.problem.isEmpty()) {
        context.err << "lablix: " << pass.problem << "; " << pass.waiting
                    << " records wait in this computer's catalogue and go when the program can send them\n";
        return 2;
    }
    context.out << pass.sent << " records sent to the shared catalogue\n";
    return code;
}

const QList<CatalogueCommand>& commands()
{
    // Built at the first call and never changed afterwards, so the pointers commandNamed gives
    // into it stay valid until the program ends.
    static const QList<CatalogueCommand> list{
        {QStringLiteral("--find"), QStringLiteral("WORDS..."),
         QStringLiteral("list the catalogued files that match every word, one line each"), 1, -1, runFind},
        {QStringLiteral("--export-catalogue"), QStringLiteral("FILE.csv"),
         QStringLiteral("write every catalogued file to FILE.csv"), 1, 1, runExport},
        {QStringLiteral("--catalogue-image"), QStringLiteral("FILE..."),
         QStringLiteral("record diskette images, and those in folders, without mounting them (--verbose, -j N)"), 1, -1,
         runCatalogueImage},
    };
    return list;
}

const QList<CommandSetting>& settings()
{
    static const QList<CommandSetting> list{
        {QStringLiteral("--server"), QStringLiteral("[URI]"),
         QStringLiteral("use the shared catalogue: the settings' CatalogueServer, or URI"),
         [](CommandContext& context, const QString& value) { context.server = value; }, true},
    };
    return list;
}

const CatalogueCommand* commandNamed(const QString& option)
{
    for (const CatalogueCommand& command : commands())
        if (command.option == option)
            return &command;
    return nullptr;
}

const CommandSetting* settingNamed(const QString& option)
{
    for (const CommandSetting& setting : settings())
        if (setting.option == option)
            return &setting;
    return nullptr;
}

// How many arguments the setting at args[at] takes up: itself and its value, or itself alone when its
// value may be left out and the next argument is an option.
qsizetype settingWidth(const CommandSetting& setting, const QStringList& args, qsizetype at)
{
    // For --server --find x the next argument is an option, so the width is 1; for --server URI
    // --find x it is 2. A required value counts as 2 even when args end before it, so the caller
    // must compare the width with what is left.
    if (setting.valueOptional && (at + 1 >= args.size() || args.at(at + 1).startsWith(QLatin1String("--"))))
        return 1;
    return 2;
}

QString usageOf(const CatalogueCommand& command)
{
    return QStringLiteral("Usage: lablix %1 %2\n").arg(command.option, command.operandsText);
}

} // namespace

bool isCatalogueCommand(const QStringList& args)
{
    // Skips the settings as answerCatalogueCommand does. --server alone leaves at = 1 at the end
    // of args and counts as a catalogue command, so that the user is told a command is lacking;
    // empty args leave at = 0 and do not.
    qsizetype at = 0;
    while (at < args.size() && settingNamed(args.at(at)))
        at += settingWidth(*settingNamed(args.at(at)), args, at);
    return at < args.size() ? commandNamed(args.at(at)) != nullptr : at > 0;
}

std::optional<int> answerCatalogueCommand(const QStringList& args, QTextStream& out, QTextStream& err,
                                          const QString& cataloguePath)
{
    if (!isCatalogueCommand(args))
        return std::nullopt;
    CommandContext context{{}, out, err, cataloguePath.isEmpty() ? userCataloguePath() : cataloguePath, std::nullopt};
    qsizetype at = 0;
    while (at < args.size()) {
        const CommandSetting* setting = settingNamed(args.at(at));
        if (!setting)
            break;
        const qsizetype width = settingWidth(*setting, args, at);
        // Reached when a setting that must have a value is the last argument; checked before
        // args.at(at + 1) is read below.
        if (at + width > args.size()) {
            err << "lablix: " << setting->option << " needs " << setting->valueText << '\n';
            return 2;
        }
        setting->apply(context, width == 2 ? args.at(at + 1) : QString());
        at += width;
    }
    // isCatalogueCommand has accepted args, so a null here means that they ended after the
    // settings.
    const CatalogueCommand* command = at < args.size() ? commandNamed(args.at(at)) : nullptr;
    if (!command) {
        err << "lablix: " << args.join(u' ') << ": which catalogue command? Try lablix --help\n";
        return 2;
    }
    // Everything after the command is an operand, options included: in --find report --server the
    // last argument is a search word, so settings must come first.
    context.operands = args.mid(at + 1);
    const qsizetype count = context.operands.size();
    // A maxOperands of -1 turns the upper bound off. Two files after --export-catalogue give a
    // count of 2 against a maximum of 1, and the usage line is the answer.
    if (count < command->minOperands || (command->maxOperands >= 0 && count > command->maxOperands)) {
        err << usageOf(*command);
        return 2;
    }
    return command->run(context);
}

QString catalogueCommandsHelp()
{
    QString text;
    const auto line = [&text](const QString& option, const QString& operands, const QString& help) {
        // The width of -28 pads on the right, which lines up the help texts: "--find WORDS..." has
        // 15 characters and gets 13 blanks. A longer name is not cut but pushes its help text to
        // the right.
        text += QStringLiteral("  %1 %2\n").arg(QStringLiteral("%1 %2").arg(option, operands), -28).arg(help);
    };
    for (const CommandSetting& setting : settings())
        line(setting.option, setting.valueText, setting.help);
    for (const CatalogueCommand& command : commands())
        line(command.option, command.operandsText, command.help);
    return text;
}

QString foundLine(const FoundFile& found)
{
    // Works on its own copy and swaps character for character, so the length stays the same. The
    // two separator categories cover the Unicode line and paragraph separators, which are not
    // control characters.
    const auto field = [](QString text) {
        for (QChar& c : text)
            if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
                c.category() == QChar::Separator_Paragraph)
                c = u' ';
        return text;
    };
    const CataloguedFile& file = found.file;
    // There are seven fields on every line: an invalid date gives an empty field rather than none,
    // so a script can count on the positions.
    return QStringList{
        field(found.disketteTitle), found.serial.isEmpty() ? noSerial : field(found.serial),
        field(file.folder),         field(file.name),
        QString::number(file.size), file.modified.isValid() ? file.modified.toString(dateFormat) : QString(),
        field(file.description)}
        .join(u'\t');
}
