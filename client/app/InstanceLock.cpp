/*
 * Takes exclusive, non-blocking flock locks on a list of absolute file paths, each inside a 0700
 * folder owned by the effective user, and keeps the descriptors open so the locks last until
 * release or process end. take() passes every entry through lockOne, and the first entry found
 * busy makes it drop every lock taken so far. Beside each lock it takes, a holder file records
 * host name and process id; heldOnOtherHost reads those files for the entries it could not take.
 * The lock files themselves carry a wake-up channel name: publishChannel writes it into held ones,
 * and publishedChannels reads it from the others, keeping only sockets of this user's.
 */
#include "InstanceLock.h"

#include "ClientNames.h"
#include "DataFolder.h"
#include "ShellSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Made 0700, or found as a 0700 folder of ours: in the shared temporary
// folder another user could have put something at that name.
bool privateFolder(const QString &path)
{
    // mkpath makes the parents with the default mode; only the last folder is made or checked
    // private.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QByteArray encoded = QFile::encodeName(path);
    // EEXIST is let through, so an existing folder goes on to the type and owner checks below.
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    // lstat does not follow links, so a symbolic link at the name fails S_ISDIR and is refused.
    if (::lstat(encoded.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // Only the owner's bits are kept, so 0755 or 0777 becomes 0700.
    return (st.st_mode & 077) == 0 || ::chmod(encoded.constData(), st.st_mode & 0700) == 0;
}

// Upper bound on what publishedChannels reads from a lock file as a channel name.
const qint64 kMaxChannelBytes = 4096;

} // namespace

// Each path starts unlocked (fd -1); nothing is opened before take().
InstanceLock::InstanceLock(const QStringList &paths)
{
    for (const QString &path : paths)
        m_entries.append({ path, -1 });
}

InstanceLock::~InstanceLock()
{
    releaseAll();
}

QString InstanceLock::dataFolderLockPath()
{
    // The lock sits in the data folder's parent, beside the data folder.
    const QString folder = Client::DataFolder::location(Client::appDataFolder());
    return QFileInfo(folder).absolutePath() + QLatin1Char('/') + ClientNames::applicationName()
        + QStringLiteral(".lock");
}

QString InstanceLock::tempFolderLockPath()
{
    // The user id gives each user a folder of their own under the shared temporary path;
    // privateFolder still checks its owner, since the name is predictable.
    return QDir::tempPath() + QStringLiteral("/vornex-") + QString::number(::geteuid()) + QLatin1Char('/')
        + ClientNames::applicationName() + QStringLiteral(".lock");
}

QStringList InstanceLock::defaultPaths()
{
    return { dataFolderLockPath(), tempFolderLockPath() };
}

InstanceLock::State InstanceLock::lockOne(Entry &entry)
{
    // An entry already held counts as taken, so take() can be called again without opening it
    // twice.
    if (entry.fd >= 0)
        return State::Taken;
    if (entry.path.isEmpty() || QDir::isRelativePath(entry.path))
        return State::Unavailable;
    if (!privateFolder(QFileInfo(entry.path).absolutePath()))
        return State::Unavailable;
    // O_NOFOLLOW fails the open when the last component is a symbolic link; 0600 applies only when
    // the file is created.
    const int fd
        = ::open(QFile::encodeName(entry.path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return State::Unavailable;
    int rc;
    // Retried only when a signal interrupts it; LOCK_NB makes a held lock fail at once with
    // EWOULDBLOCK instead of waiting.
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) { }
    if (rc != 0) {
        // errno is read before close, which may change it; only a busy lock gives HeldElsewhere.
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? State::HeldElsewhere : State::Unavailable;
    }
    // The descriptor stays open, as closing it would drop the lock.
    entry.fd = fd;
    // Private like the lock file.
    const int holder = ::open(QFile::encodeName(holderPath(entry.path)).constData(),
        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A holder file that cannot be opened still leaves the lock taken.
    if (holder >= 0) {
        // Written as "host pid", e.g. "box1 4321"; heldOnOtherHost keeps the part before the first
        // space.
        const QByteArray text
            = QSysInfo::machineHostName().toUtf8() + ' ' + QByteArray::number(qint64(::getpid()));
        if (::write(holder, text.constData(), size_t(text.size())) < 0)
            qWarning("The lock holder file could not be written.");
        ::close(holder);
    }
    return State::Taken;
}

QString InstanceLock::holderPath(const QString &lockPath)
{
    return lockPath + QStringLiteral(".holder");
}

QString InstanceLock::heldOnOtherHost() const
{
    // Only what reads as a host name is shown: the file may be anything a
    // crash or another program left.
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9.-]{0,252}$"));
    // Only entries not held are read: the holder files of held ones name this process.
    for (const Entry &entry : m_entries) {
        if (entry.fd >= 0)
            continue;
        // O_NONBLOCK keeps the open from hanging on a FIFO at that name; fstat then refuses
        // anything but a regular file.
        const int holder = ::open(QFile::encodeName(holderPath(entry.path)).constData(),
            O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (holder < 0)
            continue;
        struct stat st;
        QByteArray text(256, Qt::Uninitialized);
        // A failed read or a file that is not regular gives -1, which qMax turns into an empty
        // text.
        const ssize_t n = ::fstat(holder, &st) == 0 && S_ISREG(st.st_mode)
            ? ::read(holder, text.data(), size_t(text.size()))
            : -1;
        ::close(holder);
        const QString host
            = QString::fromLatin1(text.left(int(qMax<ssize_t>(0, n)))).section(QLatin1Char(' '), 0, 0);
        // A host equal to this machine's name is skipped, since a holder here is not on another
        // machine.
        if (hostName.match(host).hasMatch() && host != QSysInfo::machineHostName())
            return host;
    }
    return QString();
}

void InstanceLock::releaseAll()
{
    for (Entry &entry : m_entries) {
        if (entry.fd >= 0)
            ::close(entry.fd);
        // Reset for every entry, so holds() reports false afterwards.
        entry.fd = -1;
    }
}

InstanceLock::State InstanceLock::take()
{
    bool all = true;
    for (Entry &entry : m_entries) {
        const State state = lockOne(entry);
        // One busy lock ends the walk and releases those taken before it, so a losing start holds
        // none.
        if (state == State::HeldElsewhere) {
            releaseAll();
            return State::HeldElsewhere;
        }
        // An Unavailable entry does not stop the walk; the result is Taken only when every entry
        // was taken and the list is not empty.
        all = all && state == State::Taken;
    }
    return all && !m_entries.isEmpty() ? State::Taken : State::Unavailable;
}

bool InstanceLock::holds(const QString &path) const
{
    for (const Entry &entry : m_entries) {
        // The first entry with that path decides.
        if (entry.path == path)
            return entry.fd >= 0;
    }
    return false;
}

QStringList InstanceLock::paths() const
{
    QStringList paths;
    for (const Entry &entry : m_entries)
        paths.append(entry.path);
    return paths;
}

void InstanceLock::publishChannel(const QString &serverName)
{
    const QByteArray bytes = QFile::encodeName(serverName);
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.fd < 0)
            continue;
        // Truncating first keeps a shorter name from leaving the tail of a longer earlier one;
        // fsync runs only when both steps worked.
        if (::ftruncate(entry.fd, 0) == 0
            && ::pwrite(entry.fd, bytes.constData(), size_t(bytes.size()), 0) >= 0)
            ::fsync(entry.fd);
    }
}

QStringList InstanceLock::publishedChannels() const
{
    QStringList channels;
    for (const Entry &entry : m_entries) {
        // Held entries are skipped: they carry this process's own channel.
        if (entry.fd >= 0)
            continue;
        QFile file(entry.path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // flock is advisory, so a file locked by another process can still be read here.
        const QString channel = QFile::decodeName(file.read(kMaxChannelBytes));
        struct stat st;
        // Only a socket of this user's: the file sits in a private folder,
        // but what it names is checked before anything is sent there.
        if (channel.isEmpty() || QDir::isRelativePath(channel) || channels.contains(channel)
            || ::lstat(QFile::encodeName(channel).constData(), &st) != 0 || !S_ISSOCK(st.st_mode)
            || st.st_uid != ::geteuid())
            continue;
        // Duplicates were skipped above, so a channel named in both lock files is tried once.
        channels.append(channel);
    }
    return channels;
}
