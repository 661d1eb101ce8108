/*
 * Keeps saved submission jobs in the user's native QSettings store: under the root group, one
 * group per server (host and port), one per flow and submit point pair, and one numbered group per
 * job holding its name, path, status, user and an indexed metadata list. Writers get the group
 * name from pointGroup and a free number from nextJobNumber before writeJob; writeStatus and
 * removeJob then change that entry in place. Readers walk the whole tree with readAll, which also
 * finds jobs kept under older, unencoded or deeper names, and jobsOf and belongsTo filter the
 * result by server, user and point. removeJob also prunes the groups it leaves empty, up to the
 * root.
 */
#include "SavedSubmissions.h"

#include "SubmitStatus.h"
#include "SubmittedFile.h"

#include <QSettings>

#include <algorithm>

namespace {

const QString organization = QStringLiteral("Marvolt Software");
const QString application = QStringLiteral("VORNEXclient");
const QString rootGroup = QStringLiteral("Submittions");

const QString jobNameKey = QStringLiteral("job name");
const QString isFileKey = QStringLiteral("isFile");
const QString pathKey = QStringLiteral("path");
const QString statusKey = QStringLiteral("job status");
const QString userKey = QStringLiteral("user");
const QString metadataGroup = QStringLiteral("Metadata");
const QString dataFormatKey = QStringLiteral("DataFormat");
const QString dataTypeKey = QStringLiteral("DataType");
const QString descriptionKey = QStringLiteral("Description");
const QString labelKey = QStringLiteral("Label");
const QString rememberKey = QStringLiteral("RememberLastValue");
const QString valueKey = QStringLiteral("Value");
const QString requiredKey = QStringLiteral("ValueIsRequired");
const QString keyKey = QStringLiteral("_key");

QSettings store()
{
    // Every function opens its own handle on the same per-user store, so no group opened by one
    // call carries over to another.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, organization, application);
}

// Child groups that are job numbers, in numeric order.
QList<int> jobNumbers(QSettings &settings)
{
    QList<int> numbers;
    // Only base-ten, non-negative integer names count: children "0", "2", "Metadata" and "-1" give
    // [0, 2].
    const QStringList groups = settings.childGroups();
    for (const QString &group : groups) {
        bool ok = false;
        const int number = group.toInt(&ok, 10);
        if (ok && number >= 0)
            numbers.append(number);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Group names as the store keeps them: no empty parts between slashes.
QString normalized(const QString &group)
{
    // For example "a//b/" becomes "a/b", so names built from different pieces can be compared as
    // strings.
    return group.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

// A part of a group name that splits back: the characters that cut group
// names or their pairs are percent-encoded, '%' first.
QString encoded(const QString &part)
{
    QString text = part;
    // '%' goes first so the escapes added after it are not encoded again: "a/b%" becomes
    // "a%2Fb%25", where escaping '%' last would turn "%2F" into "%252F".
    text.replace(QLatin1Char('%'), QLatin1String("%25"));
    text.replace(QLatin1Char(':'), QLatin1String("%3A"));
    text.replace(QLatin1Char('/'), QLatin1String("%2F"));
    text.replace(QLatin1Char('\\'), QLatin1String("%5C"));
    return text;
}

QString pairName(const QString &first, const QString &second)
{
    // Joins the two parts with ':', which encoded() escapes inside each part, so the colon always
    // marks the split.
    return first + QLatin1Char(':') + second;
}

// The names a server's group may have: the current one, and those of
// earlier runs (the host as typed, a scheme too, nothing encoded).
QStringList connectionNames(const QString &host, int port)
{
    const QString number = QString::number(port);
    // The first entry is always the current, encoded name, which pointGroup relies on. For host
    // "srv" and port 8080 this gives "srv:8080", then "http:/srv:8080" and "https:/srv:8080" after
    // normalizing; the plain form equals the first entry and is not added twice.
    QStringList names { pairName(encoded(host), number) };
    for (const QString &form :
        { host, QStringLiteral("http://") + host, QStringLiteral("https://") + host }) {
        const QString name = normalized(pairName(form, number));
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

QStringList pointNames(const QString &flowId, const QString &pointId)
{
    // The encoded pair comes first; the raw pair is added only when encoding changed something.
    QStringList names { pairName(encoded(flowId), encoded(pointId)) };
    const QString old = normalized(pairName(flowId, pointId));
    if (!names.contains(old))
        names.append(old);
    return names;
}

bool isEmptyGroup(QSettings &settings, const QString &group)
{
    settings.beginGroup(group);
    // A group with neither child groups nor keys counts as empty, and so does one that does not
    // exist.
    const bool empty = settings.childGroups().isEmpty() && settings.childKeys().isEmpty();
    settings.endGroup();
    return empty;
}

SavedSubmissions::SavedJob readJob(QSettings &settings)
{
    SavedSubmissions::SavedJob job;
    job.user = settings.value(userKey).toString();
    job.jobName = settings.value(jobNameKey).toString();
    job.isFile = settings.value(isFileKey).toBool();
    job.path = settings.value(pathKey).toString();
    // A missing status reads as Waiting, and one saved as PreparingData is read back as
    // WaitingConnection.
    job.status = settings.value(statusKey, SubmitStatus::Waiting).toInt();
    if (job.status == SubmitStatus::PreparingData)
        job.status = SubmitStatus::WaitingConnection;
    settings.beginGroup(metadataGroup);
    const QStringList fields = settings.childGroups();
    QList<int> order;
    // Fields are read in numeric index order, not the store's string order, in which "10" would
    // come before "2"; a name that is not a number reads as index 0.
    for (const QString &field : fields)
        order.append(field.toInt());
    std::sort(order.begin(), order.end());
    for (const int index : std::as_const(order)) {
        settings.beginGroup(QString::number(index));
        MetadataToFill field;
        field.label = settings.value(labelKey).toString();
        field.description = settings.value(descriptionKey).toString();
        field.dataType = settings.value(dataTypeKey).toString();
        field.dataFormat = settings.value(dataFormatKey).toString();
        field.rememberLastValue = settings.value(rememberKey).toBool();
        field.value = settings.value(valueKey).toString();
        field.valueIsRequired = settings.value(requiredKey).toBool();
        field.key = settings.value(keyKey).toString();
        job.metadata.append(field);
        settings.endGroup();
    }
    settings.endGroup();
    return job;
}

// Earlier runs split a name with '/' (a scheme, an id) into more levels: the
// jobs are found at any depth below the server and point levels.
constexpr int kMaxDepth = 8;

void collectJobs(
    QSettings &settings, const QString &group, int depth, QList<SavedSubmissions::SavedJob> &jobs)
{
    // Depth 0 is the root and 1 the server level, so only from depth 2 on is a numeric child with
    // a path key taken as a job; every other child is searched below, and the group path passed
    // down records where each job was found.
    const QStringList children = settings.childGroups();
    QList<int> numbers;
    QStringList deeper;
    for (const QString &child : children) {
        bool ok = false;
        const int number = child.toInt(&ok, 10);
        if (ok && number >= 0 && depth >= 2 && settings.contains(child + QLatin1Char('/') + pathKey))
            numbers.append(number);
        else
            deeper.append(child);
    }
    std::sort(numbers.begin(), numbers.end());
    for (const int number : std::as_const(numbers)) {
        settings.beginGroup(QString::number(number));
        SavedSubmissions::SavedJob job = readJob(settings);
        settings.endGroup();
        job.group = group;
        job.number = number;
        // An entry with no name or no path is left in the store but not returned.
        if (!job.jobName.isEmpty() && !job.path.isEmpty())
            jobs.append(job);
    }
    // At the deepest level jobs are still read, but no child group is searched.
    if (depth >= kMaxDepth)
        return;
    for (const QString &child : std::as_const(deeper)) {
        settings.beginGroup(child);
        collectJobs(settings, group + QLatin1Char('/') + child, depth + 1, jobs);
        settings.endGroup();
    }
}

} // namespace

namespace SavedSubmissions {

bool SavedJob::belongsTo(const QString &host, int port, const QString &connectionUser, const QString &flowId,
    const QString &pointId) const
{
    // A job saved with no user matches every connection user.
    if (!user.isEmpty() && user != connectionUser)
        return false;
    // The job's group is compared, normalized, against every pairing of current and older server
    // and point names, so four server names and two point names give up to eight candidates.
    const QString mine = normalized(group);
    for (const QString &server : connectionNames(host, port)) {
        for (const QString &point : pointNames(flowId, pointId)) {
            if (normalized(rootGroup + QLatin1Char('/') + server + QLatin1Char('/') + point) == mine)
                return true;
        }
    }
    return false;
}

QString pointGroup(const QString &host, int port, const QString &flowId, const QString &pointId)
{
    // New entries always go under the encoded names, whatever older runs used.
    return rootGroup + QLatin1Char('/') + connectionNames(host, port).first() + QLatin1Char('/')
        + pointNames(flowId, pointId).first();
}

int nextJobNumber(const QString &pointGroup)
{
    QSettings settings = store();
    settings.beginGroup(pointGroup);
    const QList<int> numbers = jobNumbers(settings);
    // One past the highest number, or 0 for an empty or missing group; numbers freed by removal
    // below the highest are not reused, so [0, 3] gives 4.
    return numbers.isEmpty() ? 0 : numbers.last() + 1;
}

void writeJob(const QString &pointGroup, int number, const SubmittedFile &job, const QString &user)
{
    QSettings settings = store();
    settings.beginGroup(pointGroup);
    const QString group = QString::number(number);
    // A rewrite replaces the whole entry, metadata included.
    settings.remove(group);
    settings.beginGroup(group);
    settings.setValue(jobNameKey, job.getJobName());
    settings.setValue(isFileKey, job.isFile());
    settings.setValue(pathKey, job.getPath());
    settings.setValue(statusKey, job.getStatus());
    settings.setValue(userKey, user);
    // Fields are numbered from 0 in list order, which readJob's numeric sort brings back
    // unchanged.
    settings.beginGroup(metadataGroup);
    const QList<MetadataToFill> metadata = job.getMetadata();
    for (int i = 0; i < metadata.size(); ++i) {
        const MetadataToFill &field = metadata.at(i);
        settings.beginGroup(QString::number(i));
        settings.setValue(dataFormatKey, field.dataFormat);
        settings.setValue(dataTypeKey, field.dataType);
        settings.setValue(descriptionKey, field.description);
        settings.setValue(labelKey, field.label);
        settings.setValue(rememberKey, field.rememberLastValue);
        settings.setValue(valueKey, field.value);
        settings.setValue(requiredKey, field.valueIsRequired);
        settings.setValue(keyKey, field.key);
        settings.endGroup();
    }
    settings.endGroup();
    settings.endGroup();
    settings.endGroup();
}

void writeStatus(const QString &pointGroup, int number, int status)
{
    QSettings settings = store();
    settings.beginGroup(pointGroup);
    // Only the status key is written; the rest of the entry is left as it is.
    settings.setValue(QString::number(number) + QLatin1Char('/') + statusKey, status);
}

void removeJob(const QString &pointGroup, int number)
{
    QSettings settings = store();
    // Normalized first, so that cutting at the last '/' always climbs exactly one real level.
    QString group = normalized(pointGroup);
    settings.beginGroup(group);
    settings.remove(QString::number(number));
    settings.endGroup();
    // Leave no empty point or server groups behind, however deep.
    while (group.startsWith(rootGroup + QLatin1Char('/')) && isEmptyGroup(settings, group)) {
        // The loop stops at the root, since it needs the root plus '/' as a prefix: removing
        // "root/s:1/f:p" also drops "root/s:1" if that is empty, and then stops.
        settings.remove(group);
        group.truncate(group.lastIndexOf(QLatin1Char('/')));
    }
}

QList<SavedJob> jobsOf(const QString &host, int port, const QString &user)
{
    QStringList prefixes;
    // Each prefix ends with '/', so the server "srv:80" does not take in the groups of "srv:8080".
    for (const QString &server : connectionNames(host, port))
        prefixes.append(normalized(rootGroup + QLatin1Char('/') + server) + QLatin1Char('/'));
    QList<SavedJob> found;
    const QList<SavedJob> jobs = readAll();
    for (const SavedJob &job : jobs) {
        if (!job.user.isEmpty() && job.user != user)
            continue;
        const QString group = normalized(job.group) + QLatin1Char('/');
        for (const QString &prefix : std::as_const(prefixes)) {
            if (group.startsWith(prefix)) {
                found.append(job);
                break;
            }
        }
    }
    return found;
}

void removeConnection(const QString &host, int port, const QString &user)
{
    // Only jobs that jobsOf returns go, that is those of this user or of no user; other users'
    // jobs under the same server stay.
    for (const SavedJob &job : jobsOf(host, port, user))
        removeJob(job.group, job.number);
}

QList<SavedJob> readAll()
{
    QList<SavedJob> jobs;
    QSettings settings = store();
    settings.beginGroup(rootGroup);
    // Starts at depth 0 with the root group as the path, so each job's group carries the root
    // prefix that belongsTo and jobsOf compare against.
    collectJobs(settings, rootGroup, 0, jobs);
    settings.endGroup();
    return jobs;
}

} // namespace SavedSubmissions
