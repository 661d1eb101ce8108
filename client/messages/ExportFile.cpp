#include "ExportFile.h"

#include "ClientNames.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <unistd.h>

namespace Client {

namespace {

constexpr qint64 kCopyChunk = 1 << 20;
// Kept in memory when the temporary folder cannot take it.
constexpr qint64 kKeptInMemory = 64 << 20;

// Copies what is left of `from` into `to`; the device that failed, or null.
QIODevice *copyRest(QIODevice &from, QIODevice &to)
{
    QByteArray chunk(kCopyChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = from.read(chunk.data(), chunk.size());
        if (n < 0)
            return &from;
        if (n == 0)
            return nullptr;
        // A short write leaves no error behind: the next one, on a disk
        // that filled up, fails with the system's reason.
        for (qint64 done = 0; done < n;) {
            const qint64 written = to.write(chunk.constData() + done, n - done);
            if (written <= 0)
                return &to;
            done += written;
        }
    }
}

// A full disk may only show when the written data reach it, as on a
// network share: what the system still had to write is written now.
bool syncToDisk(QFileDevice &file, QString *reason)
{
    if (!file.flush()) {
        *reason = file.errorString();
        return false;
    }
    // A device that cannot be synced has nothing left to write.
    if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != EROFS) {
        *reason = qt_error_string(errno);
        return false;
    }
    return true;
}

} // namespace

ExportFile::ExportFile(const QString &path)
    : m_path(path)
    , m_beside(path)
{ }

ExportFile::~ExportFile()
{
    if (m_beside.isOpen() || m_target.isOpen())
        discard();
}

bool ExportFile::open()
{
    if (m_beside.open(QIODevice::WriteOnly))
        return true;
    return openInPlace(m_beside.errorString());
}

QIODevice *ExportFile::device()
{
    return m_inPlace ? static_cast<QIODevice *>(&m_target) : &m_beside;
}

bool ExportFile::openInPlace(const QString &reasonBeside)
{
    // A file that cannot be made beside it could not be made at its name
    // either; only one that exists can be written in place.
    if (!QFileInfo(m_path).isFile()) {
        m_error = reasonBeside;
        return false;
    }
    m_target.setFileName(m_path);
    // Not cut on opening: its content is kept first.
    if (!m_target.open(QIODevice::ReadWrite)) {
        m_error = m_target.errorString();
        return false;
    }
    if (!keepEarlier() || !m_target.resize(0) || !m_target.seek(0)) {
        if (m_error.isEmpty())
            m_error = m_target.errorString();
        m_target.close();
        m_earlier.reset();
        return false;
    }
    m_inPlace = true;
    return true;
}

bool ExportFile::keepEarlier()
{
    m_earlier = std::make_unique<QTemporaryFile>(QDir::tempPath() + QLatin1Char('/')
        + ClientNames::applicationName() + QStringLiteral("-export-XXXXXX.xml"));
    QString reason;
    const QIODevice *failed = m_earlier->open() ? copyRest(m_target, *m_earlier) : m_earlier.get();
    if (!failed && syncToDisk(*m_earlier, &reason))
        return true;
    if (failed)
        reason = failed->errorString();
    m_earlier.reset();
    if (m_target.size() <= kKeptInMemory && m_target.seek(0)) {
        m_earlierBytes = m_target.readAll();
        if (m_earlierBytes.size() == m_target.size())
            return true;
        reason = m_target.errorString();
    }
    m_error = tr("No file can be made in its folder, and its earlier content could not be kept elsewhere: %1")
                  .arg(reason);
    return false;
}

bool ExportFile::commit()
{
    if (!m_beside.isOpen() && !m_target.isOpen())
        return false;
    // A failed write leaves the file in a bare error state; writing out
    // what is still buffered then fails again, with the system's reason.
    QFileDevice &file = m_inPlace ? static_cast<QFileDevice &>(m_target) : m_beside;
    const bool wroteAll = file.error() == QFileDevice::NoError;
    QString reason;
    if (syncToDisk(file, &reason) && wroteAll) {
        if (m_inPlace) {
            m_target.close();
            m_earlier.reset();
            return true;
        }
        if (m_beside.commit())
            return true;
        reason = m_beside.errorString();
    }
    m_error = !reason.isEmpty() ? reason : tr("Not all of it could be written.");
    if (m_inPlace)
        putBack();
    else
        m_beside.cancelWriting();
    return false;
}

void ExportFile::discard()
{
    if (!m_inPlace) {
        m_beside.cancelWriting();
        // Not committed: the temporary file goes with the object.
        return;
    }
    if (m_target.isOpen())
        putBack();
}

void ExportFile::putBack()
{
    // Closed first: what the failed write left unwritten is given up, and
    // whatever it still writes is cut off by the truncation below.
    m_target.close();
    QFile restored(m_path);
    QString reason;
    bool back = restored.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (m_earlier)
        back = back && m_earlier->seek(0) && !copyRest(*m_earlier, restored);
    else
        back = back && restored.write(m_earlierBytes) == m_earlierBytes.size();
    back = back && syncToDisk(restored, &reason);
    restored.close();
    m_earlierBytes.clear();
    if (back) {
        m_earlier.reset();
        return;
    }
    m_cut = true;
    if (m_earlier) {
        m_earlier->setAutoRemove(false);
        m_keptCopy = m_earlier->fileName();
        m_earlier.reset();
    }
}

} // namespace Client
