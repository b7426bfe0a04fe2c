/*
 * Builds the catalogue's SQLite tables, indexes and triggers, or brings an older file forward, by
 * running a list of SQL steps. The file's header values and schema table are read and judged:
 * foreign, newer and current files are left as they are, and a file that lacks steps goes on to
 * the upgrade. This happens first without a lock and again under the write lock, since the answer
 * can change while waiting for it. The steps, the application id and the new version are committed
 * together, so a failure leaves the file as it was.
 */
#include "catalogue/CatalogueSchema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <optional>

namespace {

// The steps, oldest first. Append; never change one that has shipped.
QList<CatalogueSchemaStep> makeSteps()
{
    // Order counts within a step too: a trigger needs its table to exist, and the third step
    // creates terms_indexed before it fills catalogue_terms, so that the same INSERT fills
    // term_tri as well. The UNION there drops a word found in both word indexes, which the UNIQUE
    // on term would refuse. In the outbox step a diskette's insert makes a row of generation 1,
    // and a change while that row still waits makes it 2.
    QList<CatalogueSchemaStep> steps;

    // The full-text tables keep no copy of the text (content= names the table that has it), so the
    // triggers must hand the 'delete' command the old values exactly as they were indexed; other
    // values would leave the index wrong. For the same reason the update triggers take out the old
    // values before adding the new. A column added to an index has to appear in all three of its
    // table's triggers. ON DELETE CASCADE acts only on a connection with foreign_keys switched on.
    steps.append(
        {QStringLiteral("diskettes and their files, with full-text indexes of both"),
         {
             QStringLiteral("CREATE TABLE diskettes ("
                            " id INTEGER PRIMARY KEY,"
                            " serial TEXT NOT NULL DEFAULT '',"
                            " boot_label TEXT NOT NULL DEFAULT '',"
                            " volume_label TEXT NOT NULL DEFAULT '',"
                            " file_system TEXT NOT NULL DEFAULT '',"
                            // A digest of the sorted folder and file names: how a diskette without a serial is
                            // found again.
                            " files_key TEXT NOT NULL DEFAULT '',"
                            " total_bytes INTEGER,"
                            " free_bytes INTEGER,"
                            " seen TEXT NOT NULL DEFAULT ''," // ISO 8601, UTC
                            " source TEXT NOT NULL DEFAULT '',"
                            " label_title TEXT NOT NULL DEFAULT '',"
                            // The label title, else the volume label, else the boot label: what lists sort by.
                            " title TEXT NOT NULL DEFAULT '',"
                            " note TEXT NOT NULL DEFAULT '',"
                            " image_path TEXT NOT NULL DEFAULT '',"
                            " image_sha256 TEXT NOT NULL DEFAULT '',"
                            " bad_sectors INTEGER,"
                            " file_count INTEGER NOT NULL DEFAULT 0)"),
             QStringLiteral("CREATE INDEX diskettes_identity ON diskettes"
                            " (serial, boot_label, volume_label, file_system, files_key)"),
             QStringLiteral("CREATE INDEX diskettes_title ON diskettes (title COLLATE NOCASE, id)"),
             QStringLiteral("CREATE INDEX diskettes_image ON diskettes (image_sha256) WHERE image_sha256 <> ''"),
             QStringLiteral("CREATE TABLE files ("
                            " id INTEGER PRIMARY KEY,"
                            " diskette_id INTEGER NOT NULL REFERENCES diskettes (id) ON DELETE CASCADE,"
                            " position INTEGER NOT NULL," // in the record's order: folders walked, names sorted
                            " folder TEXT NOT NULL,"
                            " name TEXT NOT NULL,"
                            " size INTEGER NOT NULL,"
                            " modified TEXT NOT NULL DEFAULT ''," // local time, yyyy-MM-ddTHH:mm:ss
                            " description TEXT NOT NULL DEFAULT '')"),
             QStringLiteral("CREATE INDEX files_place ON files (diskette_id, folder, name)"),
             // Substrings through trigrams; the word tables only answer prefixes of one or two
             // characters, so they keep no positions.
             QStringLiteral("CREATE VIRTUAL TABLE file_tri USING fts5 (name, folder, description,"
                            " content='files', content_rowid='id', columnsize=0, tokenize='trigram')"),
             QStringLiteral("CREATE VIRTUAL TABLE file_word USING fts5 (name, folder, description,"
                            " content='files', content_rowid='id', columnsize=0, detail='none', prefix='1 2',"
                            " tokenize='unicode61 remove_diacritics 0')"),
             QStringLiteral("CREATE VIRTUAL TABLE diskette_tri USING fts5 (label_title, boot_label, "
                            "volume_label, note,"
                            " content='diskettes', content_rowid='id', columnsize=0, tokenize='trigram')"),
             QStringLiteral("CREATE VIRTUAL TABLE diskette_word USING fts5 (label_title, boot_label, "
                            "volume_label, note,"
                            " content='diskettes', content_rowid='id', columnsize=0, detail='none', prefix='1 2',"
                            " tokenize='unicode61 remove_diacritics 0')"),
             QStringLiteral("CREATE TRIGGER files_indexed AFTER INSERT ON files BEGIN"
                            " INSERT INTO file_tri (rowid, name, folder, description)"
                            "  VALUES (new.id, new.name, new.folder, new.description);"
                            " INSERT INTO file_word (rowid, name, folder, description)"
                            "  VALUES (new.id, new.name, new.folder, new.description);"
                            " END"),
             QStringLiteral("CREATE TRIGGER files_unindexed AFTER DELETE ON files BEGIN"
                            " INSERT INTO file_tri (file_tri, rowid, name, folder, description)"
                            "  VALUES ('delete', old.id, old.name, old.folder, old.description);"
                            " INSERT INTO file_word (file_word, rowid, name, folder, description)"
                            "  VALUES ('delete', old.id, old.name, old.folder, old.description);"
                            " END"),
             QStringLiteral("CREATE TRIGGER files_reindexed AFTER UPDATE OF name, folder, description ON files BEGIN"
                            " INSERT INTO file_tri (file_tri, rowid, name, folder, description)"
                            "  VALUES ('delete', old.id, old.name, old.folder, old.description);"
                            " INSERT INTO file_word (file_word, rowid, name, folder, description)"
                            "  VALUES ('delete', old.id, old.name, old.folder, old.description);"
                            " INSERT INTO file_tri (rowid, name, folder, description)"
                            "  VALUES (new.id, new.name, new.folder, new.description);"
                            " INSERT INTO file_word (rowid, name, folder, description)"
                            "  VALUES (new.id, new.name, new.folder, new.description);"
                            " END"),
             QStringLiteral("CREATE TRIGGER diskettes_indexed AFTER INSERT ON diskettes BEGIN"
                            " INSERT INTO diskette_tri (rowid, label_title, boot_label, volume_label, note)"
                            "  VALUES (new.id, new.label_title, new.boot_label, new.volume_label, new.note);"
                            " INSERT INTO diskette_word (rowid, label_title, boot_label, volume_label, note)"
                            "  VALUES (new.id, new.label_title, new.boot_label, new.volume_label, new.note);"
                            " END"),
             QStringLiteral(
                 "CREATE TRIGGER diskettes_unindexed AFTER DELETE ON diskettes BEGIN"
                 " INSERT INTO diskette_tri (diskette_tri, rowid, label_title, boot_label, volume_label, note)"
                 "  VALUES ('delete', old.id, old.label_title, old.boot_label, old.volume_label, old.note);"
                 " INSERT INTO diskette_word (diskette_word, rowid, label_title, boot_label, volume_label,"
                 " note)"
                 "  VALUES ('delete', old.id, old.label_title, old.boot_label, old.volume_label, old.note);"
                 " END"),
             QStringLiteral(
                 "CREATE TRIGGER diskettes_reindexed AFTER UPDATE OF label_title, boot_label, volume_label,"
                 " note ON diskettes BEGIN"
                 " INSERT INTO diskette_tri (diskette_tri, rowid, label_title, boot_label, volume_label, note)"
                 "  VALUES ('delete', old.id, old.label_title, old.boot_label, old.volume_label, old.note);"
                 " INSERT INTO diskette_word (diskette_word, rowid, label_title, boot_label, volume_label,"
                 " note)"
                 "  VALUES ('delete', old.id, old.label_title, old.boot_label, old.volume_label, old.note);"
                 " INSERT INTO diskette_tri (rowid, label_title, boot_label, volume_label, note)"
                 "  VALUES (new.id, new.label_title, new.boot_label, new.volume_label, new.note);"
                 " INSERT INTO diskette_word (rowid, label_title, boot_label, volume_label, note)"
                 "  VALUES (new.id, new.label_title, new.boot_label, new.volume_label, new.note);"
                 " END"),
         }});

    // Each diskette recorded or changed waits here, in the same transaction, until the shared catalogue has it
    // (catalogue/ServerOutbox); generation tells a change made while it was being sent from the one sent.
    steps.append({QStringLiteral("the outbox of records for the shared catalogue"),
                  {
                      QStringLiteral("CREATE TABLE server_outbox (diskette_id INTEGER PRIMARY KEY,"
                                     " generation INTEGER NOT NULL DEFAULT 1)"),
                      QStringLiteral("CREATE TRIGGER outbox_recorded AFTER INSERT ON diskettes BEGIN"
                                     " INSERT INTO server_outbox (diskette_id) VALUES (new.id)"
                                     "  ON CONFLICT (diskette_id) DO UPDATE SET generation = generation + 1;"
                                     " END"),
                      QStringLiteral("CREATE TRIGGER outbox_changed AFTER UPDATE ON diskettes BEGIN"
                                     " INSERT INTO server_outbox (diskette_id) VALUES (new.id)"
                                     "  ON CONFLICT (diskette_id) DO UPDATE SET generation = generation + 1;"
                                     " END"),
                      QStringLiteral("CREATE TRIGGER outbox_described AFTER UPDATE ON files BEGIN"
                                     " INSERT INTO server_outbox (diskette_id) VALUES (new.diskette_id)"
                                     "  ON CONFLICT (diskette_id) DO UPDATE SET generation = generation + 1;"
                                     " END"),
                      QStringLiteral("CREATE TRIGGER outbox_removed AFTER DELETE ON diskettes BEGIN"
                                     " DELETE FROM server_outbox WHERE diskette_id = old.id;"
                                     " END"),
                  }});

    // Every word of the two word indexes once, as they hold it. A word of letters and digits lies inside one
    // word of a field wherever it is found, so the words that hold it (found in this short list through its
    // trigram index) are what the word index is asked for: much faster than the trigram index of millions of
    // files whose words share their trigrams. A word stays when its files are gone; it then finds none.
    steps.append(
        {QStringLiteral("the catalogue's words, with a trigram index of them"),
         {
             QStringLiteral("CREATE TABLE catalogue_terms (id INTEGER PRIMARY KEY, term TEXT NOT NULL UNIQUE)"),
             QStringLiteral("CREATE VIRTUAL TABLE term_tri USING fts5 (term, content='catalogue_terms',"
                            " content_rowid='id', columnsize=0, tokenize='trigram')"),
             QStringLiteral("CREATE TRIGGER terms_indexed AFTER INSERT ON catalogue_terms BEGIN"
                            " INSERT INTO term_tri (rowid, term) VALUES (new.id, new.term);"
                            " END"),
             // The words of a catalogue recorded before this step, from the indexes themselves.
             QStringLiteral("CREATE VIRTUAL TABLE temp.file_word_terms USING fts5vocab (main, file_word, 'row')"),
             QStringLiteral(
                 "CREATE VIRTUAL TABLE temp.diskette_word_terms USING fts5vocab (main, diskette_word, 'row')"),
             QStringLiteral("INSERT INTO catalogue_terms (term) SELECT term FROM temp.file_word_terms"
                            " UNION SELECT term FROM temp.diskette_word_terms"),
             QStringLiteral("DROP TABLE temp.file_word_terms"),
             QStringLiteral("DROP TABLE temp.diskette_word_terms"),
         }});

    // Further steps go here, each {what it adds, {statements}}.
    return steps;
}

// Takes the first column of the first row; a failed statement and one without a row both give
// nullopt. error is written only then, so an earlier message survives a later read that works.
std::optional<qint64> pragmaValue(QSqlDatabase& db, const QString& statement, QString& error)
{
    // Destroyed on return, so that no read is still open on the connection when the next statement
    // runs.
    QSqlQuery query(db);
    if (!query.exec(statement) || !query.next()) {
        error = query.lastError().text();
        return std::nullopt;
    }
    return query.value(0).toLongLong();
}

// For statements whose rows nobody needs. error is left alone on success, so a ROLLBACK that works
// keeps the message of the failure before it.
bool run(QSqlDatabase& db, const QString& statement, QString& error)
{
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    error = query.lastError().text();
    return false;
}

// What look reads and judge decides on; a new, empty file has 0 in all three.
struct Found {
    qint64 version = 0;
    qint64 applicationId = 0;
    qint64 objects = 0;
};

std::optional<Found> look(QSqlDatabase& db, QString& error)
{
    const auto version = pragmaValue(db, QStringLiteral("PRAGMA user_version"), error);
    const auto applicationId = pragmaValue(db, QStringLiteral("PRAGMA application_id"), error);
    const auto objects = pragmaValue(db, QStringLiteral("SELECT count(*) FROM sqlite_schema"), error);
    // Checked after all three reads, so if several fail, error holds the last one's message.
    if (!version || !applicationId || !objects)
        return std::nullopt;
    return Found{*version, *applicationId, *objects};
}

// Gives the verdict that ends the upgrade, or nullopt when the file lacks steps and may be given
// them. With three steps in the list, an empty file and a catalogue at version 1 both give
// nullopt, a catalogue at 3 gives Current and one at 4 gives Newer.
std::optional<SchemaUpgrade> judge(const Found& found)
{
    const bool empty = found.version == 0 && found.applicationId == 0 && found.objects == 0;
    // Comes before the version checks, as another program's user_version counts something else:
    // its database at version 3 must not pass for Current. A file with application id 0 and a
    // single table is Foreign too.
    if (!empty && found.applicationId != catalogueApplicationId)
        return SchemaUpgrade::Foreign;
    if (found.version > catalogueSchemaVersion())
        return SchemaUpgrade::Newer;
    if (found.version == catalogueSchemaVersion())
        return SchemaUpgrade::Current;
    return std::nullopt;
}

} // namespace

const QList<CatalogueSchemaStep>& catalogueSchemaSteps()
{
    // Built on the first call and shared from then on. C++ lets one thread build it while others
    // wait, which matters because each drive's worker opens the catalogue on its own thread.
    static const QList<CatalogueSchemaStep> steps = makeSteps();
    return steps;
}

int catalogueSchemaVersion()
{
    // Follows the list, so appending a step raises the version by itself; the three steps above
    // make it 3.
    return int(catalogueSchemaSteps().size());
}

// The connection must be open with no transaction begun, as BEGIN IMMEDIATE fails inside one.
// error is meant to be read only after Failed: it is not cleared for the other results.
SchemaUpgrade upgradeCatalogueSchema(QSqlDatabase& db, QString& error)
{
    // Most opens find the file current and need no write lock.
    const auto first = look(db, error);
    if (!first)
        return SchemaUpgrade::Failed;
    if (const auto verdict = judge(*first))
        return *verdict;

    // Another program may be making or upgrading the same file: the write lock first, then look again.
    if (!run(db, QStringLiteral("BEGIN IMMEDIATE"), error))
        return SchemaUpgrade::Failed;
    // Two programs that start on the same new file can both see version 0 above. The first to get
    // the lock runs the steps; the second gets it after that commit, now reads 3 and must not
    // create the tables again.
    const auto found = look(db, error);
    if (!found) {
        run(db, QStringLiteral("ROLLBACK"), error);
        return SchemaUpgrade::Failed;
    }
    if (const auto verdict = judge(*found)) {
        // Nothing has been written yet; this ends the transaction and lets go of the write lock.
        run(db, QStringLiteral("ROLLBACK"), error);
        return *verdict;
    }
    const QList<CatalogueSchemaStep>& steps = catalogueSchemaSteps();
    // SQLite keeps application_id and user_version in the file's header, so a ROLLBACK undoes them
    // together with the tables. An older catalogue is given the id it already has.
    bool ok = run(db, QStringLiteral("PRAGMA application_id = %1").arg(catalogueApplicationId), error);
    // The version is the count of steps run, and so also the index of the first one lacking: a
    // file at 1 runs steps.at(1) and steps.at(2), a new one starts at steps.at(0). After a failure
    // ok keeps any further statement from running.
    for (qsizetype step = found->version; ok && step < steps.size(); ++step)
        for (const QString& statement : steps.at(step).statements)
            if (ok)
                ok = run(db, statement, error);
    // The version is written only once the last step has worked. COMMIT counts towards ok because
    // it can fail itself, for example on a full disk, and then the file has not been upgraded.
    ok = ok && run(db, QStringLiteral("PRAGMA user_version = %1").arg(steps.size()), error) &&
         run(db, QStringLiteral("COMMIT"), error);
    if (!ok) {
        // A separate text, since error already says what stopped the upgrade. This ROLLBACK may
        // fail without harm: on some errors, such as a full disk, SQLite may have ended the
        // transaction itself.
        QString ignored;
        run(db, QStringLiteral("ROLLBACK"), ignored);
        return SchemaUpgrade::Failed;
    }
    return SchemaUpgrade::Current;
}
