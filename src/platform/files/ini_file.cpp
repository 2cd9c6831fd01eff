#include "ini_file.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "file_swap.h"
#include "held_temp.h"

namespace {
bool isSectionLine(const QString &t) { return t.startsWith('[') && t.endsWith(']'); }
QString sectionName(const QString &t) { return t.mid(1, t.size() - 2).trimmed(); }

// What this or another reader of the file (an editor, the system's own) may take for the end of a line.
bool hasLineBreak(const QString &t)
{
    return std::any_of(t.begin(), t.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u == '\n' || u == '\r' || u == '\v' || u == '\f' || u == 0x85 || u == 0x2028 || u == 0x2029;
    });
}
}

IniFile::IniFile(const QString &path) : path_(path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // A file there that this user may not read is never written over with what little
        // this object holds.
        if (QFileInfo::exists(path))
            unreadable_ = f.errorString();
        return;
    }
    QByteArray data = f.readAll();
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    // A lone CR ends a line as it does for the system's own reader.
    QString text = QString::fromUtf8(data);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines_ = text.split('\n');
    if (!lines_.isEmpty() && lines_.last().isEmpty())
        lines_.removeLast();
}

int IniFile::findSection(const QString &section) const
{
    for (int i = 0; i < lines_.size(); ++i) {
        const QString t = lines_[i].trimmed();
        if (isSectionLine(t) && sectionName(t).compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int IniFile::findKey(int sectionLine, const QString &key) const
{
    for (int i = sectionLine + 1; i < lines_.size(); ++i) {
        const QString t = lines_[i].trimmed();
        if (isSectionLine(t))
            break;
        if (t.startsWith(';') || t.startsWith('#'))
            continue;
        const int eq = t.indexOf('=');
        if (eq > 0 && t.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const int s = findSection(section);
    if (s < 0)
        return def;
    const int k = findKey(s, key);
    if (k < 0)
        return def;
    const QString &l = lines_[k];
    return l.mid(l.indexOf('=') + 1).trimmed();
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    bool ok = false;
    QString v = readString(section, key);
    int n = v.toInt(&ok);
    if (!ok && (v.startsWith("0x") || v.startsWith("0X")))
        n = v.mid(2).toInt(&ok, 16);
    return ok ? n : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) {
        refused_ = true;
        return false;
    }
    int s = findSection(section);
    if (s < 0) {
        if (!lines_.isEmpty() && !lines_.last().trimmed().isEmpty())
            lines_.append(QString());
        lines_.append('[' + section + ']');
        lines_.append(key + '=' + value);
        return true;
    }
    const int k = findKey(s, key);
    if (k >= 0) {
        lines_[k] = key + '=' + value;
        return true;
    }
    // Insert behind the last non-empty line of the section.
    int at = s + 1;
    for (int i = s + 1; i < lines_.size(); ++i) {
        const QString t = lines_[i].trimmed();
        if (isSectionLine(t))
            break;
        if (!t.isEmpty())
            at = i + 1;
    }
    lines_.insert(at, key + '=' + value);
    return true;
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::sectionExists(const QString &section) const { return findSection(section) >= 0; }

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    const int s = findSection(section);
    if (s < 0)
        return out;
    for (int i = s + 1; i < lines_.size(); ++i) {
        const QString t = lines_[i].trimmed();
        if (isSectionLine(t))
            break;
        const int eq = t.indexOf('=');
        if (eq > 0 && !t.startsWith(';') && !t.startsWith('#'))
            out << t.left(eq).trimmed();
    }
    return out;
}

bool IniFile::save() const
{
    // Written beside the file it stands for (a config.ini that is a link stays one), then put
    // in its place with the file's own permissions, and its owner where the system allows (a
    // file shared with a group stays so, whichever user of the group writes it). The file holds
    // mail, FTP and cloud-disk passwords: the temporary is readable by its owner only from the
    // first byte written and carries a name the start-up clears should the program end before
    // it goes into place.
    error_.clear();
    if (refused_) {
        error_ = QStringLiteral("设置值中含有换行符");
        return false;
    }
    if (!unreadable_.isEmpty()) {
        error_ = QStringLiteral("无法读取“") + path_ + QStringLiteral("”：") + unreadable_;
        return false;
    }
    const QString real = files::resolvedPath(path_);
    // Whatever else the file allowed, the passwords are never for everyone: taken away first
    // where this user may, and never given to the new file.
    const QFileDevice::Permissions others = QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions before = QFile::permissions(real);
    if (before & others)
        QFile::setPermissions(real, before & ~others);
    auto failed = [this, &real](const QString &why) {
        error_ = QStringLiteral("写入“") + real + QStringLiteral("”失败：") + why;
        return false;
    };
    files::RunLock lock; // until the new content is in place or gone
    const QString swap = files::makeSwapFile(real, lock);
    if (swap.isEmpty())
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    QFile f(swap);
    const QByteArray text = (lines_.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.flush()) {
        const QString why = f.errorString();
        f.close();
        QFile::remove(swap);
        return failed(why);
    }
    f.close();
    const QString e = files::replaceFile(swap, real, S_IRWXO);
    if (!e.isEmpty()) {
        QFile::remove(swap);
        return failed(e);
    }
    return true;
}
