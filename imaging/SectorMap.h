#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// What is known of each sector of an image being read, kept as the map file beside the image in the mapfile
// format of GNU ddrescue, so that ddrescue and ddrescuelog can go on with it. A sector's state is one of the
// format's block statuses:
//   '?' non-tried     not read yet
//   '*' non-trimmed   its track failed to read as a whole; not yet read alone
//   '/' non-scraped   (ddrescue's own; read here as not read alone yet, as '*')
//   '-' bad-sector    read alone and failed, every try so far
//   '+' finished      read; its bytes are in the image
class SectorMap {
public:
    static constexpr char nonTried = '?';
    static constexpr char nonTrimmed = '*';
    static constexpr char nonScraped = '/';
    static constexpr char bad = '-';
    static constexpr char finished = '+';

    // What the run was doing when the map was written, the status line's second field in ddrescue's terms.
    enum class Phase { Copying, Trimming, Retrying, Finished };

    SectorMap() = default;
    SectorMap(qint64 sectors, int bytesPerSector);

    qint64 sectors() const { return m_states.size(); }
    int bytesPerSector() const { return m_bytesPerSector; }
    char state(qint64 sector) const { return m_states.at(sector); }
    void setState(qint64 sector, char state) { m_states[sector] = state; }
    /// Reads of the sector on its own so far (this run and those recorded before it).
    int tries(qint64 sector) const { return m_tries.at(sector); }
    void addTry(qint64 sector) { ++m_tries[sector]; }
    void setTries(qint64 sector, int tries) { m_tries[sector] = tries; }
    /// Whether a read of the sector on its own failed (it is read on a retry, if at all).
    bool failedOnce(qint64 sector) const { return m_failed.at(sector) != 0; }
    void setFailedOnce(qint64 sector) { m_failed[sector] = 1; }
    const QByteArray& states() const { return m_states; }
    qint64 count(char state) const { return m_states.count(state); }
    /// The sectors in the state, in order.
    QList<qint64> sectorsIn(char state) const;
    /// Sectors the image has no bytes of that a run may still try: all but finished and bad.
    qint64 untried() const { return sectors() - count(finished) - count(bad); }

    /// The map file's text: comment lines, the status line (position, phase, pass), then one line per run of
    /// sectors in the same state, "0xPOS 0xSIZE S", positions and sizes in bytes.
    QByteArray mapText(const QString& program, qint64 currentSector, Phase phase, int pass) const;
    /// The sectors of a map file's text, for a medium of that many sectors; nothing when it is no map (no
    /// status line, a block line that does not parse, blocks out of order or overlapping). A sector that a
    /// map gives partly finished counts as not read; sectors the map does not reach as non-tried, bytes it
    /// gives beyond them are left out.
    static std::optional<SectorMap> fromMapText(const QByteArray& text, qint64 sectors, int bytesPerSector);

private:
    int m_bytesPerSector = 512;
    QByteArray m_states;
    QList<int> m_tries;
    QByteArray m_failed;
};
