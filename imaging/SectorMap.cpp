/*
 * Converts between one state per sector and the text of a map file, which speaks of byte ranges.
 * mapText() joins neighbouring sectors of equal state into one range; fromMapText() splits ranges
 * back into sectors and settles which status a shared sector gets. Only the states pass through
 * the text: a map read back has its tries and failure marks at zero, so whoever needs them sets
 * them again with setTries() and setFailedOnce().
 */
#include "imaging/SectorMap.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace {

// Pads to at least width digits and never cuts a longer number: 1474560 with width 8 gives
// 0x00168000.
QByteArray hex(qint64 value, int width)
{
    return QByteArrayLiteral("0x") + QByteArray::number(value, 16).toUpper().rightJustified(width, '0');
}

char phaseChar(SectorMap::Phase phase)
{
    switch (phase) {
    case SectorMap::Phase::Copying:
        return '?';
    case SectorMap::Phase::Trimming:
        return '*';
    case SectorMap::Phase::Retrying:
        return '-';
    case SectorMap::Phase::Finished:
        break;
    }
    return '+';
}

bool isBlockStatus(char c)
{
    return c == SectorMap::nonTried || c == SectorMap::nonTrimmed || c == SectorMap::nonScraped ||
           c == SectorMap::bad || c == SectorMap::finished;
}

// How little a status says of a sector's bytes: a sector that two statuses share takes the less read one.
int rank(char c)
{
    switch (c) {
    case SectorMap::finished:
        return 4;
    case SectorMap::bad:
        return 3;
    case SectorMap::nonScraped:
        return 2;
    case SectorMap::nonTrimmed:
        return 1;
    default:
        return 0;
    }
}

// Without the 0x prefix the word is decimal, leading zeros or not. A negative or overflowing
// number is refused.
bool parseNumber(const QByteArray& word, qint64& value)
{
    bool ok = false;
    value = word.startsWith("0x") || word.startsWith("0X") ? word.mid(2).toLongLong(&ok, 16) : word.toLongLong(&ok, 10);
    return ok && value >= 0;
}

} // namespace

// The three arrays have one entry per sector and share its index.
SectorMap::SectorMap(qint64 sectors, int bytesPerSector)
    : m_bytesPerSector(bytesPerSector), m_states(sectors, nonTried), m_tries(sectors, 0), m_failed(sectors, 0)
{
}

QList<qint64> SectorMap::sectorsIn(char state) const
{
    QList<qint64> found;
    for (qint64 i = 0; i < sectors(); ++i) {
        if (m_states.at(i) == state)
            found.append(i);
    }
    return found;
}

QByteArray SectorMap::mapText(const QString& program, qint64 currentSector, Phase phase, int pass) const
{
    QByteArray text;
    text += "# Mapfile. Created by " + program.toUtf8() + "\n";
    text += "# Current time: " + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "\n";
    text += "# current_pos  current_status  current_pass\n";
    text += hex(currentSector * m_bytesPerSector, 8) + "     " + phaseChar(phase) + "               " +
            QByteArray::number(std::max(pass, 1)) + "\n";
    text += "#      pos        size  status\n";
    // With 512-byte sectors the states "++-" give two lines: position 0, size 0x400, '+', then
    // position 0x400, size 0x200, '-'.
    qint64 start = 0;
    while (start < sectors()) {
        qint64 end = start + 1;
        while (end < sectors() && m_states.at(end) == m_states.at(start))
            ++end;
        text += hex(start * m_bytesPerSector, 8) + "  " + hex((end - start) * m_bytesPerSector, 8) + "  " +
                m_states.at(start) + "\n";
        start = end;
    }
    return text;
}

std::optional<SectorMap> SectorMap::fromMapText(const QByteArray& text, qint64 sectors, int bytesPerSector)
{
    SectorMap map(sectors, bytesPerSector);
    // Every sector starts at "finished" so that the least read status covering any of its bytes wins; those
    // no block reaches are set to non-tried at the end.
    QByteArray covered(sectors, 0);
    bool statusSeen = false;
    qint64 nextPos = 0;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> words = line.simplified().split(' ');
        // The first line that is no comment must be the status line. Its position is checked but
        // not kept, and the pass number may be absent.
        if (!statusSeen) {
            qint64 pos = 0;
            if (words.size() < 2 || !parseNumber(words.at(0), pos) || words.at(1).size() != 1)
                return std::nullopt;
            statusSeen = true;
            continue;
        }
        qint64 pos = 0;
        qint64 size = 0;
        if (words.size() < 3 || !parseNumber(words.at(0), pos) || !parseNumber(words.at(1), size) ||
            words.at(2).size() != 1 || !isBlockStatus(words.at(2).at(0)) || pos < nextPos)
            return std::nullopt;
        // Blocks may leave gaps but not overlap: the next one has to start here or later.
        nextPos = pos + size;
        const char status = words.at(2).at(0);
        const qint64 first = pos / bytesPerSector;
        // Rounds up so that a partly covered last sector is visited too: 700 bytes from 0 touch
        // sectors 0 and 1 of 512 bytes, and sector 1 is then not whole.
        const qint64 last = std::min(sectors, (pos + size + bytesPerSector - 1) / bytesPerSector);
        for (qint64 s = first; s < last; ++s) {
            const bool whole = pos <= s * bytesPerSector && (s + 1) * bytesPerSector <= pos + size;
            // A finished block that covers only part of a sector does not make its bytes whole.
            const char taken = status == finished && !whole ? nonTried : status;
            // The first block to reach a sector sets it outright, because the constructor's
            // non-tried has the lowest rank and nothing could replace it. Later blocks can only
            // lower the rank.
            if (!covered.at(s) || rank(taken) < rank(map.m_states.at(s)))
                map.m_states[s] = taken;
            covered[s] = 1;
        }
    }
    if (!statusSeen)
        return std::nullopt;
    // After this no sector is left as non-scraped, so callers find all those awaiting a read alone
    // under nonTrimmed.
    for (qint64 s = 0; s < sectors; ++s) {
        if (!covered.at(s))
            map.m_states[s] = nonTried;
        else if (map.m_states.at(s) == nonScraped)
            map.m_states[s] = nonTrimmed;
    }
    return map;
}
