#pragma once
// INI file reader/writer that keeps the file as it is: order of sections and keys, comments
// and unknown lines survive a write. Values are plain text (no list or escape handling).
// Lines that are not "key=value", "[section]" or comments are kept but never read as keys.
#include <QString>
#include <QStringList>

class IniFile
{
public:
    explicit IniFile(const QString &path);   // reads the file when it exists (UTF-8)
    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    int readInteger(const QString &section, const QString &key, int def = 0) const;
    bool readBool(const QString &section, const QString &key, bool def = false) const;
    // A section, key or value holding a line break is refused (false, nothing changes): no text,
    // however it came, adds a line to the file. A refused write fails the next save() too, so no
    // caller reports settings kept of which one was not.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool sectionExists(const QString &section) const;
    QStringList keys(const QString &section) const;
    // Atomic replace keeping the file's permissions, except any for everyone, and its owner
    // where the system allows (another user of its group makes it its own); a new file gets the
    // access its folder grants its group. A link keeps pointing to the file, which is replaced.
    // False when it cannot be written, a write was refused or the file there could not be read
    // (the file stays as it was); error()
    // then says why, naming the file.
    bool save() const;
    QString error() const { return error_; }
    QString path() const { return path_; }

private:
    int findSection(const QString &section) const;  // line index of the header, -1 if none
    int findKey(int sectionLine, const QString &key) const;
    QString path_;
    QStringList lines_;
    bool refused_ = false;
    QString unreadable_; // why a file that is there could not be read: it is never replaced
    mutable QString error_;
};
