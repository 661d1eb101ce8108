#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <memory>

class QTemporaryFile;

namespace Client {

// Where an export is written. As a rule a temporary file beside the target
// that replaces it once complete. Where no file can be made beside it (a
// folder the user may not write in), the target itself is written after
// its earlier content was copied to the temporary folder (or, failing that,
// to memory when it is small); a failed or cancelled export puts that
// content back.
class ExportFile
{
    Q_DECLARE_TR_FUNCTIONS(Client::ExportFile)

public:
    explicit ExportFile(const QString &path);
    ~ExportFile();
    ExportFile(const ExportFile &) = delete;
    ExportFile &operator=(const ExportFile &) = delete;

    // False with errorString() when the file cannot be written; the target
    // is untouched then.
    bool open();
    QIODevice *device();
    bool isInPlace() const { return m_inPlace; }

    // True once the whole file stands at the path. Otherwise the target
    // holds what it held before, unless isCut().
    bool commit();
    // Drops what was written: the target keeps its earlier content.
    void discard();

    // Why it failed, in the system's words.
    QString errorString() const { return m_error; }
    // The earlier content could not be put back after a failed write in
    // place: the target holds a cut export, keptCopy() (when not empty) the
    // earlier content.
    bool isCut() const { return m_cut; }
    QString keptCopy() const { return m_keptCopy; }

private:
    bool openInPlace(const QString &reasonBeside);
    bool keepEarlier();
    void putBack();
    void failWith(const QFileDevice &file);

    QString m_path;
    QSaveFile m_beside;
    QFile m_target;
    std::unique_ptr<QTemporaryFile> m_earlier;
    QByteArray m_earlierBytes;
    bool m_inPlace = false;
    bool m_cut = false;
    QString m_error;
    QString m_keptCopy;
};

} // namespace Client
